// Opaque pass: lit geometry, in runs of one mesh and texture (huge things last).
#include <algorithm>
#include <iterator>

#include "desktop/render_passes.h"

namespace bl::desktop {

// Sets the depth and culling state, copies the frame's sun, fog and lamp values into one struct
// for LitShading::BeginFrame, and only then hands the whole opaque list to DrawRuns, since the
// shader features are chosen per frame and not per item.
void OpaquePass::Draw(FrameView& f, RenderResources& res, LitShading& lit, RenderStats& st) {
  glBindVertexArray(res.vao.get());
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the view flips handedness (world is left-handed, GL right-handed)
  glActiveTexture(GL_TEXTURE1);
  // Texture 0 means no shadow map this frame; the same test below then leaves out kLitShadow.
  glBindTexture(GL_TEXTURE_2D, f.shadowTexture);
  LitShading::FrameUniforms u;
  u.viewProj = f.viewProj;
  u.shadowVP = f.shadowVP;
  u.sunDir = f.sunDir;
  u.sunColor = f.sunColor;
  u.ambient = f.ambient;
  u.groundAmbient = f.groundAmbient;
  u.camPos = f.camPos;
  u.fog = f.env->fog;
  u.fogStart = f.env->fogStart;
  // Keeps the fog's end at least 1 past its start: a start of 50 and an end of 40 give 51.
  u.fogEnd = std::max(f.env->fogStart + 1, f.fogEnd);
  std::copy(std::begin(f.lightPos), std::end(f.lightPos), u.lightPos);
  std::copy(std::begin(f.lightColor), std::end(f.lightColor), u.lightColor);
  std::copy(std::begin(f.lightDir), std::end(f.lightDir), u.lightDir);
  u.night = f.night ? 1.0f : 0.0f;
  lit.BeginFrame(u, (f.shadowTexture ? kLitShadow : 0) | (f.lightCount > 0 ? kLitLights : 0) |
                        (f.quality.specular ? kLitSpecular : 0) | (f.snowEnv ? kLitSnow : 0) |
                        (f.quality.vertexLit ? kLitVertexLit : 0));
  LitShading::DrawRuns(res, &lit, f.opaque.data(), f.opaque.size(), 0, st);
}

}  // namespace bl::desktop
