// Sky pass: after the opaque geometry, at the far plane, so only uncovered pixels are shaded:
// a dome lit per vertex (gradient, glow, fog; stars or clouds from a texture), then the sun's or
// the moon's disc.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/render_passes.h"
#include "desktop/shaders.h"

namespace bl::desktop {

namespace {

constexpr int kDomeSegments = 48;
constexpr int kDiscSegments = 24;
// Heights (the direction's y) of the dome's rings: close together where the gradient and the
// horizon's fog change fastest. Below the horizon the sky is the fog's colour, which the view
// is cleared to: a software rasteriser pays for every pixel a draw covers, hidden or not.
constexpr float kRingHeights[] = {0.0f,  0.02f, 0.05f, 0.085f, 0.125f, 0.1667f,
                                  0.21f, 0.25f, 0.3f,  0.37f,  0.45f,  0.55f,
                                  0.66f, 0.77f, 0.87f, 0.94f,  0.985f, 1.0f};

void UploadMesh(GlVertexArray& vao, GlBuffer& vbo, GlBuffer& ibo, const std::vector<float>& v,
                const std::vector<uint32_t>& idx) {
  vao = NewVertexArray();
  vbo = NewBuffer();
  ibo = NewBuffer();
  glBindVertexArray(vao.get());
  glBindBuffer(GL_ARRAY_BUFFER, vbo.get());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo.get());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 4), idx.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
  glBindVertexArray(0);
}

// Rings of `segments` vertices joined by quads (a ring of one point closes a pole).
void RingStrip(std::vector<uint32_t>& idx, uint32_t lower, uint32_t upper, int segments) {
  for (int i = 0; i < segments; ++i) {
    const uint32_t a = lower + i, b = lower + (i + 1) % segments;
    const uint32_t c = upper + i, d = upper + (i + 1) % segments;
    idx.insert(idx.end(), {a, c, b, b, c, d});
  }
}

}  // namespace

bool SkyPass::Init(std::string& error) {
  const char* defines[kDomes] = {"", "#define STARS 1\n", "#define CLOUDS 1\n"};
  for (int d = 0; d < kDomes; ++d) {
    const std::string head = std::string("#version 330 core\n") + defines[d];
    const std::string vs = head + kSkyDomeVertexBody, fs = head + kSkyDomeFragmentBody;
    DomeProgram& p = domes_[d];
    p.program.reset(BuildProgram(vs.c_str(), fs.c_str(), error));
    if (!p.program) return false;
    auto L = [&](const char* n) { return glGetUniformLocation(p.program.get(), n); };
    p.loc = {L("uViewProj"), L("uTop"),  L("uHorizon"),  L("uFogColor"), L("uSunDir"),
             L("uSunColor"), L("uGlow"), L("uRotation"), L("uSkyTex"),   L("uCloudEdge")};
  }
  disc_.reset(BuildProgram(kSkyDiscVertexShader, kSkyDiscFragmentShader, error));
  if (!disc_) return false;
  auto L = [&](const char* n) { return glGetUniformLocation(disc_.get(), n); };
  discLoc_ = {L("uViewProj"), L("uCentre"), L("uRadii"), L("uColor")};

  // Every ring has the same number of vertices, the poles' all at one point, so the quads
  // between rings need no special case.
  std::vector<float> v;
  std::vector<uint32_t> idx;
  const int rings = static_cast<int>(std::size(kRingHeights));
  for (int r = 0; r < rings; ++r) {
    const float y = kRingHeights[r], flat = std::sqrt(std::max(0.0f, 1 - y * y));
    for (int i = 0; i < kDomeSegments; ++i) {
      const float a = 2 * kPi * i / kDomeSegments;
      v.insert(v.end(), {flat * std::sin(a), y, flat * std::cos(a)});
    }
    if (r > 0) RingStrip(idx, (r - 1) * kDomeSegments, r * kDomeSegments, kDomeSegments);
  }
  UploadMesh(domeVao_, domeVbo_, domeIbo_, v, idx);
  domeIndices_ = static_cast<GLsizei>(idx.size());

  v = {0, 0, 0};
  idx.clear();
  for (int ring = 1; ring <= 2; ++ring)
    for (int i = 0; i < kDiscSegments; ++i) {
      const float a = 2 * kPi * i / kDiscSegments;
      v.insert(v.end(), {std::cos(a), std::sin(a), static_cast<float>(ring)});
    }
  for (int i = 0; i < kDiscSegments; ++i)
    idx.insert(idx.end(), {0u, 1u + (i + 1) % kDiscSegments, 1u + i});
  RingStrip(idx, 1, 1 + kDiscSegments, kDiscSegments);
  UploadMesh(discVao_, discVbo_, discIbo_, v, idx);
  discIndices_ = static_cast<GLsizei>(idx.size());
  return true;
}

void SkyPass::Draw(FrameView& f, RenderResources& res, LitShading& lit, RenderStats& st) {
  const Environment& env = *f.env;
  const Mat4 skyViewProj = Mul(f.proj, ViewFrom({0, 0, 0}, f.right, f.up, f.fwd));
  const Material* skyMaterial = f.engine->graphics().skyMaterial.get();
  const float turn = (skyMaterial ? skyMaterial->GetFloat("_Rotation") : 0.0f) * kDegToRad;
  const float clouds = f.night || !f.quality.clouds ? 0.0f : (f.snowEnv ? 0.8f : 0.5f);
  const DomeProgram& p = domes_[f.night ? kStars : clouds > 0 ? kClouds : kPlain];

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  // At the far plane: drawn only where the depth buffer is still clear.
  glDepthRange(1, 1);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glUseProgram(p.program.get());
  glUniformMatrix4fv(p.loc.viewProj, 1, GL_FALSE, skyViewProj.m);
  glUniform3f(p.loc.top, env.skyTop.r, env.skyTop.g, env.skyTop.b);
  glUniform3f(p.loc.horizon, env.skyHorizon.r, env.skyHorizon.g, env.skyHorizon.b);
  glUniform3f(p.loc.fog, env.fog.r, env.fog.g, env.fog.b);
  glUniform3f(p.loc.sunDir, f.sunDir.x, f.sunDir.y, f.sunDir.z);
  glUniform3f(p.loc.sunColor, f.sunColor.r, f.sunColor.g, f.sunColor.b);
  glUniform1f(p.loc.glow, f.night ? 0.0f : 1.0f);
  glUniform2f(p.loc.rotation, std::cos(turn), std::sin(turn));
  glUniform2f(p.loc.cloudEdge, 1 - clouds, 1.15f - clouds * 0.5f);
  if (f.night || clouds > 0) {
    if (!skyTexture_) skyTexture_ = res.TextureFor("sky", f.engine->log());
    glUniform1i(p.loc.tex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, res.textures[skyTexture_].id.get());
  }
  glBindVertexArray(domeVao_.get());
  glDrawElements(GL_TRIANGLES, domeIndices_, GL_UNSIGNED_INT, nullptr);
  ++st.drawCalls;
  st.triangles += static_cast<size_t>(domeIndices_ / 3);

  // The disc: 2.3° (the moon 1.4°) with a rim fading out to 3.1° (2°), added over the dome.
  const Vec3 centre = Vec3{-f.sunDir.x, -f.sunDir.y, -f.sunDir.z}.Normalized();
  const float edge = f.night ? 1.40f : 2.29f, rim = f.night ? 1.98f : 3.14f;
  glUseProgram(disc_.get());
  glUniformMatrix4fv(discLoc_.viewProj, 1, GL_FALSE, skyViewProj.m);
  glUniform3f(discLoc_.centre, centre.x, centre.y, centre.z);
  glUniform2f(discLoc_.radii, std::tan(edge * kDegToRad), std::tan(rim * kDegToRad));
  if (f.night)
    glUniform3f(discLoc_.color, 0.9f, 0.92f, 1.0f);
  else
    glUniform3f(discLoc_.color, f.sunColor.r * 2, f.sunColor.g * 2, f.sunColor.b * 2);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glBindVertexArray(discVao_.get());
  glDrawElements(GL_TRIANGLES, discIndices_, GL_UNSIGNED_INT, nullptr);
  ++st.drawCalls;
  glDisable(GL_BLEND);
  glDepthRange(0, 1);
  glBindVertexArray(res.vao.get());
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  lit.Unbind();  // the sky's program is bound now
}

}  // namespace bl::desktop
