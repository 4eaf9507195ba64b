// Upscale pass: the 3D view is drawn into the window at full size without multisampling, else
// into an offscreen target that is blitted (scaled up at a reduced render scale) afterwards.
#include <algorithm>

#include "desktop/render_passes.h"

namespace bl::desktop {

namespace {

// A scaled blit goes through the rasteriser's general path; a textured triangle with nothing
// else to do is its cheapest draw.
constexpr const char* kUpscaleVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

constexpr const char* kUpscaleFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uView;
out vec4 fragColor;
void main() { fragColor = texture(uView, vUv); }
)";

}  // namespace

// The vertex shader makes its corners from gl_VertexID, so the vertex array stays empty; it exists
// because a core profile cannot draw without one.
bool UpscalePass::Init(std::string& error) {
  program_.reset(BuildProgram(kUpscaleVertex, kUpscaleFragment, error));
  if (!program_) return false;
  vao_ = NewVertexArray();
  return true;
}

// Returns the framebuffer to draw the view into, where 0 is the window. An offscreen target is
// kept until its size or sample count changes; asking for the window leaves the old one in place
// for later.
GLuint UpscalePass::EnsureTarget(int w, int h, int samples, bool offscreen) {
  if (!offscreen) return 0;
  if (fbo_ && w_ == w && h_ == h && samples_ == samples) return fbo_.get();
  fbo_.reset();
  color_.reset();
  colorTexture_.reset();
  depth_.reset();
  w_ = w;
  h_ = h;
  samples_ = samples;
  // A multisampled view goes into a renderbuffer, which Present resolves with a blit. A
  // single-sampled one goes into a texture, which Present can sample. Just one of the two is ever
  // set, and Present chooses its path by that.
  if (samples > 0) {
    color_ = NewRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, color_.get());
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
  } else {
    colorTexture_ = NewTexture();
    glBindTexture(GL_TEXTURE_2D, colorTexture_.get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  depth_ = NewRenderbuffer();
  glBindRenderbuffer(GL_RENDERBUFFER, depth_.get());
  // Depth needs the same sample count as the colour or the framebuffer is incomplete; a count of 0
  // gives ordinary single-sampled storage.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
  fbo_ = NewFramebuffer();
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_.get());
  if (samples > 0)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_.get());
  else
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_.get(),
                           0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            depth_.get());
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // On failure everything is released, so the return below gives 0 and drawing falls back to the
  // window. With fbo_ empty, the next offscreen request tries again.
  if (!ok) {
    fbo_.reset();
    color_.reset();
    colorTexture_.reset();
    depth_.reset();
  }
  return fbo_.get();
}

void UpscalePass::Begin(FrameView& f, int width, int height, RenderStats& st) {
  // Multisampled views stay at full size.
  const bool reduced = f.renderScale < 1;
  // With 4 samples set, a scale of 0.75 gives a single-sampled texture and a scale of 1 a 4-sample
  // renderbuffer. A scale of 1 without samples draws straight into the window.
  target_ = EnsureTarget(f.rw, f.rh, reduced ? 0 : f.quality.msaaSamples,
                         reduced || f.quality.msaaSamples > 0);
  glBindFramebuffer(GL_FRAMEBUFFER, target_);
  glViewport(0, 0, f.rw, f.rh);
  // Reports the width ratio, so 960 of 1280 gives 0.75; the max avoids dividing by a zero width.
  st.renderScale = target_ ? static_cast<float>(f.rw) / std::max(1, width) : 1.0f;
  // The fog's colour is what shows below the horizon, where the sky dome has no geometry.
  glClearColor(f.env->fog.r, f.env->fog.g, f.env->fog.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void UpscalePass::Present(const FrameView& f, int width, int height) {
  // Tests target_ and not the texture, which may be left over from an earlier frame drawn
  // offscreen.
  if (!target_) return;
  if (colorTexture_) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    // Every pixel is written: no depth to test (a software rasteriser reads it per pixel).
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glUseProgram(program_.get());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, colorTexture_.get());
    glBindVertexArray(vao_.get());
    // One triangle with corners (-1,-1), (3,-1) and (-1,3) covers the whole window, and its
    // texture coordinates run from 0 to 1 across the visible part.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    return;
  }
  // The blit merges the samples into the window; GL wants equal source and destination sizes for
  // that, which is why Begin drops multisampling at a reduced scale.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  bool same = f.rw == width && f.rh == height;
  glBlitFramebuffer(0, 0, f.rw, f.rh, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                    same ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace bl::desktop
