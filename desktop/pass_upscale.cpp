// Upscale pass: the 3D view is drawn into the window at full size without multisampling, else
// into an offscreen target that is blitted (scaled up at a reduced render scale) afterwards.
#include <algorithm>

#include "desktop/render_passes.h"

namespace bl::desktop {

GLuint UpscalePass::EnsureTarget(int w, int h, int samples, bool offscreen) {
  if (!offscreen) return 0;
  if (fbo_ && w_ == w && h_ == h && samples_ == samples) return fbo_.get();
  fbo_.reset();
  color_.reset();
  depth_.reset();
  w_ = w;
  h_ = h;
  samples_ = samples;
  color_ = NewRenderbuffer();
  glBindRenderbuffer(GL_RENDERBUFFER, color_.get());
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
  depth_ = NewRenderbuffer();
  glBindRenderbuffer(GL_RENDERBUFFER, depth_.get());
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
  fbo_ = NewFramebuffer();
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_.get());
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_.get());
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            depth_.get());
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    fbo_.reset();
    color_.reset();
    depth_.reset();
  }
  return fbo_.get();
}

void UpscalePass::Begin(FrameView& f, int width, int height, RenderStats& st) {
  // Multisampled views stay at full size.
  const bool reduced = f.renderScale < 1;
  target_ = EnsureTarget(f.rw, f.rh, reduced ? 0 : f.quality.msaaSamples,
                         reduced || f.quality.msaaSamples > 0);
  glBindFramebuffer(GL_FRAMEBUFFER, target_);
  glViewport(0, 0, f.rw, f.rh);
  st.renderScale = target_ ? static_cast<float>(f.rw) / std::max(1, width) : 1.0f;
  glClearColor(f.env->fog.r, f.env->fog.g, f.env->fog.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void UpscalePass::Present(const FrameView& f, int width, int height) {
  if (!target_) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  bool same = f.rw == width && f.rh == height;
  glBlitFramebuffer(0, 0, f.rw, f.rh, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                    same ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace bl::desktop
