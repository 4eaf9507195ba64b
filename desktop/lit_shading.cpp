// The lit programs of the opaque and transparent passes, and the instanced draw of sorted runs.
#include <string>

#include "desktop/render_frame.h"
#include "desktop/shaders.h"

namespace bl::desktop {

// Builds three variants up front, so that an error in them surfaces here: no features, all
// features, and all but vertex lighting, which selects the other fragment body. The rest compile
// on first use.
bool LitShading::Init(std::string& error) {
  for (uint32_t features : {0u, kLitVariants - 1, (kLitVariants - 1) & ~kLitVertexLit}) {
    // The result is ignored because ProgramFor may answer with variant 0; the slot itself tells
    // whether this variant was built.
    ProgramFor(features);
    if (!programs_[features].program) {
      error = lastShaderError_;
      return false;
    }
  }
  return true;
}

// Compiles a variant on its first request and returns the stored one afterwards. A variant that
// fails is replaced by variant 0; null comes back only when that fails too.
LitShading::Program* LitShading::ProgramFor(uint32_t features) {
  Program& p = programs_[features & (kLitVariants - 1)];
  if (!p.tried) {
    // Set before the build, so a failing variant is compiled and logged once, not at each draw.
    p.tried = true;
    std::string defines = "#version 330 core\n";
    // The position in this list is the bit number, so the order must match the kLit constants:
    // features 5 (bits 0 and 2) defines TEXTURED and GLOWMASK.
    const char* names[] = {"TEXTURED", "CUTOUT",   "GLOWMASK", "SHADOW",
                           "LIGHTS",   "SPECULAR", "SNOW",     "VERTEXLIT"};
    for (int bit = 0; bit < 8; ++bit)
      if (features & (1u << bit)) defines += std::string("#define ") + names[bit] + " 1\n";
    const std::string vs = defines + kLitVertexShaderBody;
    const std::string fs =
        defines + (features & kLitVertexLit ? kLitVertexLitFragmentBody : kLitFragmentShaderBody);
    std::string error;
    p.program.reset(BuildProgram(vs.c_str(), fs.c_str(), error));
    if (!p.program) {
      lastShaderError_ = error;
      if (log_) log_->Error("desktop: lit shader " + std::to_string(features) + ": " + error);
      return features ? ProgramFor(0) : nullptr;
    }
    auto L = [&](const char* n) { return glGetUniformLocation(p.program.get(), n); };
    // Filled by position, so the order must follow the fields of Locations. A uniform the linker
    // dropped gives -1, which glUniform calls ignore.
    p.locs = {L("uViewProj"), L("uShadowVP"),     L("uTileM"),    L("uUvSpan"),     L("uTex"),
              L("uShadow"),   L("uSunDir"),       L("uSunColor"), L("uAmbient"),    L("uCamPos"),
              L("uFogColor"), L("uFog"),          L("uLightPos"), L("uLightColor"), L("uLightDir"),
              L("uNight"),    L("uGroundAmbient")};
  }
  return p.program ? &p : (features ? ProgramFor(0) : nullptr);
}

// The new frame number makes the uniforms of each program stale, and clearing lit_ forces the next
// Use to bind again, whatever program was bound in between.
void LitShading::BeginFrame(const FrameUniforms& uniforms, uint32_t frameFeatures) {
  frameUniforms_ = uniforms;
  frameFeatures_ = frameFeatures;
  ++frameNumber_;
  lit_ = nullptr;
}

void LitShading::Use(uint32_t features) {
  Program* p = ProgramFor(features);
  if (!p) return;
  if (p != lit_) {
    lit_ = p;
    glUseProgram(p->program.get());
  }
  // Uniform values stay with their program object, so one upload per program and frame is enough,
  // however often the draws switch variants.
  if (p->uniformsFrame == frameNumber_) return;
  p->uniformsFrame = frameNumber_;
  const FrameUniforms& u = frameUniforms_;
  const Locations& L = p->locs;
  glUniformMatrix4fv(L.viewProj, 1, GL_FALSE, u.viewProj.m);
  glUniformMatrix4fv(L.shadowVP, 1, GL_FALSE, u.shadowVP.m);
  glUniform1i(L.tex, 0);
  glUniform1i(L.shadow, 1);
  glUniform3f(L.sunDir, u.sunDir.x, u.sunDir.y, u.sunDir.z);
  glUniform3f(L.sunColor, u.sunColor.r, u.sunColor.g, u.sunColor.b);
  glUniform3f(L.ambient, u.ambient.r, u.ambient.g, u.ambient.b);
  glUniform3f(L.groundAmbient, u.groundAmbient.r, u.groundAmbient.g, u.groundAmbient.b);
  glUniform3f(L.camPos, u.camPos.x, u.camPos.y, u.camPos.z);
  glUniform3f(L.fogColor, u.fog.r, u.fog.g, u.fog.b);
  glUniform2f(L.fog, u.fogStart, u.fogEnd);
  glUniform4fv(L.lightPos, kMaxLightsGpu, u.lightPos);
  glUniform4fv(L.lightColor, kMaxLightsGpu, u.lightColor);
  glUniform4fv(L.lightDir, kMaxLightsGpu, u.lightDir);
  glUniform1f(L.night, u.night);
}

// Draws each stretch of equal keys as one instanced call. items[k] must match instance base + k:
// with keys A A B and base 10, A draws two instances from 10 and B one from 12. With null shading
// no program or texture is set, so the caller's bound program is used.
void LitShading::DrawRuns(RenderResources& res, LitShading* shading, const Item* items, size_t n,
                          size_t base, RenderStats& st) {
  size_t i = 0;
  while (i < n) {
    size_t j = i + 1;
    while (j < n && items[j].key == items[i].key) ++j;
    uint32_t meshId = KeyMesh(items[i].key), tex = KeyTexture(items[i].key);
    const GpuMesh& gm = res.meshes[meshId];
    if (shading) {
      const GpuTexture& gt = res.textures[tex];
      uint32_t features = shading->frameFeatures_;
      if (gt.id) {
        features |= kLitTextured;
        if (gt.alpha == TextureAlpha::Cutout) features |= kLitCutout;
        if (gt.alpha == TextureAlpha::GlowMask) features |= kLitGlowMask;
      }
      shading->Use(features);
      if (!shading->lit_) return;
      glUniform1f(shading->lit_->locs.tileM, gt.tileM);
      glUniform2f(shading->lit_->locs.uvSpan, gm.uvSpan.x, gm.uvSpan.y);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, gt.id.get());
    }
    res.BindInstances(base + i);
    // The index offset is in bytes, 4 per 32-bit index; baseVertex is added to each index, so
    // meshes can share one vertex buffer.
    glDrawElementsInstancedBaseVertex(
        GL_TRIANGLES, gm.indexCount, GL_UNSIGNED_INT,
        reinterpret_cast<void*>(static_cast<size_t>(gm.firstIndex) * 4),
        static_cast<GLsizei>(j - i), gm.baseVertex);
    ++st.drawCalls;
    st.instances += static_cast<int>(j - i);
    st.triangles += static_cast<size_t>(gm.indexCount / 3) * (j - i);
    i = j;
  }
}

}  // namespace bl::desktop
