// Transparent pass: see-through geometry over the opaque and the sky, back to front.
#include "desktop/render_passes.h"

namespace bl::desktop {

void TransparentPass::Draw(FrameView& f, RenderResources& res, LitShading& lit, RenderStats& st) {
  if (f.transparent.empty()) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  // One draw per item keeps the order right.
  for (size_t i = 0; i < f.transparent.size(); ++i)
    LitShading::DrawRuns(res, &lit, &f.transparent[i], 1, f.transparentBase + i, st);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

}  // namespace bl::desktop
