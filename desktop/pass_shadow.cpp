// Shadow pass: the casters' depth from the sun, over a box around a point ahead of the camera.
#include <cmath>

#include "desktop/render_passes.h"
#include "desktop/shaders.h"

namespace bl::desktop {

// Renders the casters into a depth texture that the lit passes compare against. Init builds the
// program once; each Draw has EnsureMap bring the texture in line with the quality settings, then
// publishes the texture and its matrix in the FrameView. Draw must therefore run before the opaque
// pass reads those two fields.
bool ShadowPass::Init(std::string& error) {
  program_.reset(BuildProgram(kDepthVertexShader, kDepthFragmentShader, error));
  if (!program_) return false;
  viewProj_ = glGetUniformLocation(program_.get(), "uViewProj");
  return true;
}

// Makes the map fit the settings while doing as little as it can: nothing if all is the same, new
// filters if only `linear` differs, a new texture and framebuffer if the size differs. Size 0
// leaves both empty.
void ShadowPass::EnsureMap(int size, bool linear) {
  if (texture_ && size == size_ && linear == linear_) return;
  if (texture_ && size == size_) {
    linear_ = linear;
    glBindTexture(GL_TEXTURE_2D, texture_.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    return;
  }
  linear_ = linear;
  texture_.reset();
  fbo_.reset();
  size_ = size;
  if (size == 0) return;
  texture_ = NewTexture();  // filter set below
  glBindTexture(GL_TEXTURE_2D, texture_.get());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
  // Outside the map a lookup reads the border depth of 1, the farthest there is, so things beyond
  // the box count as lit.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  const float border[4] = {1, 1, 1, 1};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  // Makes a lookup return the result of the depth comparison; with linear filtering, GL may blend
  // the results of neighbouring texels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  fbo_ = NewFramebuffer();
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_.get());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_.get(), 0);
  // There is no colour attachment, so colour drawing and reading are turned off for this
  // framebuffer.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void ShadowPass::Draw(FrameView& f, RenderResources& res, RenderStats& st) {
  f.shadowVP = Mat4{};
  EnsureMap(f.quality.shadowMapSize, f.quality.shadowPcf4);
  f.shadowTexture = f.shadowsOn ? texture_.get() : 0;
  if (!f.shadowsOn || !fbo_) return;
  float range = f.quality.shadowRangeM;
  Vec3 lf = f.sunDir;
  Vec3 lr = Cross(Vec3::Up(), lf);
  // With the sun straight overhead the cross product is almost zero and has no usable direction,
  // so a fixed axis stands in.
  if (lr.SqrMagnitude() < 1e-6f) lr = Vec3::Right();
  lr = lr.Normalized();
  Vec3 lu = Cross(lf, lr).Normalized();
  // Snap the focus to whole texels so shadows do not shimmer as the camera moves.
  float texel = 2 * range / f.quality.shadowMapSize;
  Vec3 focus = f.shadowFocus;
  // With a range of 64 and a map of 1024 a texel is 0.125, so 10.3 snaps to 10.25. The distance
  // along the light stays unsnapped, as it does not shift the texel grid.
  float fx = std::floor(Dot(focus, lr) / texel) * texel,
        fy = std::floor(Dot(focus, lu) / texel) * texel, fz = Dot(focus, lf);
  Vec3 snapped = lr * fx + lu * fy + lf * fz;
  // Two ranges back with the far plane at four puts the focus mid-depth, so casters well towards
  // the sun still fall inside.
  Vec3 eye = snapped - lf * (range * 2);
  Mat4 lview = ViewFrom(eye, lr, lu, lf);
  Mat4 lproj = Ortho(range, range, 0.5f, range * 4);
  f.shadowVP = Mul(lproj, lview);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_.get());
  glViewport(0, 0, size_, size_);
  // A depth clear obeys the depth mask, so passes that turn depth writes off must turn them on
  // again.
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Only faces towards the sun: half the fill of a closed solid.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth away from the sun, so lit faces do not shadow themselves through
  // rounding.
  glPolygonOffset(2.0f, 4.0f);
  glUseProgram(program_.get());
  glUniformMatrix4fv(viewProj_, 1, GL_FALSE, f.shadowVP.m);
  // Counted apart so that only the draw calls reach the frame's figures, not the shadow triangles.
  RenderStats shadowStats;
  LitShading::DrawRuns(res, nullptr, f.shadow.data(), f.shadow.size(), f.shadowBase, shadowStats);
  st.drawCalls += shadowStats.drawCalls;
  glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace bl::desktop
