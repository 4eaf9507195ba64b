// Sky pass: after the opaque geometry, at the far plane, so only uncovered pixels run the sky
// shader (gradient, sun, clouds; stars and moon at night).
#include "desktop/render_passes.h"
#include "desktop/shaders.h"

namespace bl::desktop {

bool SkyPass::Init(std::string& error) {
  program_.reset(BuildProgram(kSkyVertexShader, kSkyFragmentShader, error));
  if (!program_) return false;
  auto L = [&](const char* n) { return glGetUniformLocation(program_.get(), n); };
  loc_ = {L("uInvViewProj"), L("uCamPos"), L("uTop"),      L("uHorizon"),
          L("uFogColor"),    L("uSunDir"), L("uSunColor"), L("uNight"),
          L("uRotation"),    L("uClouds"), L("uSkyTex")};
  return true;
}

void SkyPass::Draw(FrameView& f, RenderResources& res, LitShading& lit, RenderStats& st) {
  const Environment& env = *f.env;
  Mat4 skyView = ViewFrom({0, 0, 0}, f.right, f.up, f.fwd);
  Mat4 invSky;
  Invert(Mul(f.proj, skyView), invSky);
  const Material* skyMaterial = f.engine->graphics().skyMaterial.get();
  float skyRotation = skyMaterial ? skyMaterial->GetFloat("_Rotation") : 0.0f;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glUseProgram(program_.get());
  glUniformMatrix4fv(loc_.invViewProj, 1, GL_FALSE, invSky.m);
  glUniform3f(loc_.top, env.skyTop.r, env.skyTop.g, env.skyTop.b);
  glUniform3f(loc_.horizon, env.skyHorizon.r, env.skyHorizon.g, env.skyHorizon.b);
  glUniform3f(loc_.fog, env.fog.r, env.fog.g, env.fog.b);
  glUniform3f(loc_.sunDir, f.sunDir.x, f.sunDir.y, f.sunDir.z);
  glUniform3f(loc_.sunColor, f.sunColor.r, f.sunColor.g, f.sunColor.b);
  glUniform1f(loc_.night, f.night ? 1.0f : 0.0f);
  glUniform1f(loc_.rotation, skyRotation * kDegToRad);
  glUniform1f(loc_.clouds, f.night || !f.quality.clouds ? 0.0f : (f.snowEnv ? 0.8f : 0.5f));
  if (!skyTexture_) skyTexture_ = res.TextureFor("sky", f.engine->log());
  glUniform1i(loc_.tex, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, res.textures[skyTexture_].id.get());
  glBindVertexArray(res.emptyVao.get());
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++st.drawCalls;
  glBindVertexArray(res.vao.get());
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  lit.Unbind();  // the sky's program is bound now
}

}  // namespace bl::desktop
