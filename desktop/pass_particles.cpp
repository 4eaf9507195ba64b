// Particles pass: point sprites of each effect, plus the snow of a snowing environment without a
// snow effect of its own and the leaves of the autumn one.
#include <algorithm>
#include <cmath>

#include "desktop/render_passes.h"
#include "desktop/shaders.h"

namespace bl::desktop {

// Draws each effect as points without a vertex buffer: the shader gets only a kind, an origin, an
// area, a time, a count and a seed. Init must succeed first, as it looks up the uniforms Draw
// sets. Draw first adds the weather effects to the frame's own list, then picks count, clock and
// blending by kind for each entry.
bool ParticlesPass::Init(std::string& error) {
  program_.reset(BuildProgram(kParticleVertexShader, kParticleFragmentShader, error));
  if (!program_) return false;
  auto L = [&](const char* n) { return glGetUniformLocation(program_.get(), n); };
  // Filled by position, so the order of these names must match the order of the members of loc_.
  loc_ = {L("uViewProj"), L("uCamPos"),     L("uTime"),     L("uKind"), L("uOrigin"), L("uArea"),
          L("uCount"),    L("uPointScale"), L("uFogColor"), L("uFog"),  L("uSeed")};
  return true;
}

void ParticlesPass::Draw(FrameView& f, RenderResources& res, RenderStats& st) {
  const Environment& env = *f.env;
  bool haveSnow = false;
  for (const GatheredParticles& p : f.particles) haveSnow |= p.kind == 0;
  // Centred on the camera, so the snowfall goes along with the view.
  if (env.snowing && !haveSnow) f.particles.push_back({0, f.camPos, {80, 30, 80}, 400, 0});
  if (env.name == "Autumn") f.particles.push_back({4, f.camPos, {70, 25, 70}, 0, 0});
  if (f.particles.empty()) return;
  glEnable(GL_PROGRAM_POINT_SIZE);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glUseProgram(program_.get());
  // No attributes are read, but a core profile still needs a vertex array bound to draw.
  glBindVertexArray(res.emptyVao.get());
  glUniformMatrix4fv(loc_.viewProj, 1, GL_FALSE, f.viewProj.m);
  glUniform3f(loc_.camPos, f.camPos.x, f.camPos.y, f.camPos.z);
  glUniform3f(loc_.fogColor, env.fog.r, env.fog.g, env.fog.b);
  glUniform2f(loc_.fog, env.fogStart, std::max(env.fogStart + 1, f.fogEnd));
  // Pixels that one unit covers at distance 1: a view 1080 high with a 60° field of view gives
  // 1080 / (2 × 0.577), about 935.
  glUniform1f(loc_.pointScale, f.rh / (2 * std::tan(f.fov * kDegToRad * 0.5f)));
  double gameTime = f.engine->time().time();
  int seed = 0;
  for (const GatheredParticles& p : f.particles) {
    int count = 0;
    float t = 0;
    switch (p.kind) {
      case 4:  // autumn leaves, a fifth as many as snowflakes
        count = f.quality.snowParticles / 5;
        // Wrapped at 10000 while still a double, as a float would lose the fine steps of a large
        // time.
        t = static_cast<float>(std::fmod(f.timeS, 10000.0));
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case 0:
        count = f.quality.snowParticles;
        t = static_cast<float>(std::fmod(f.timeS, 10000.0));
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case 1:
        // The rate is cut to a whole number from 1 to 8, so 3.7 gives 192 points and a rate of 0
        // still gives 64.
        count = 64 * std::clamp(static_cast<int>(p.rate), 1, 8);
        // Age of the effect on the game's clock; subtracting as doubles keeps it exact before the
        // cast.
        t = static_cast<float>(gameTime - p.startedAt);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
      case 2:
        count = 48;
        t = static_cast<float>(gameTime - p.startedAt);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
      default:
        count = 40;
        t = static_cast<float>(gameTime - p.startedAt);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
    // An effect without an area gets a box of 10 each way.
    Vec3 area = p.area.SqrMagnitude() > 0 ? p.area : Vec3{10, 10, 10};
    glUniform1f(loc_.time, t);
    glUniform1i(loc_.kind, p.kind);
    glUniform3f(loc_.origin, p.pos.x, p.pos.y, p.pos.z);
    glUniform3f(loc_.area, area.x, area.y, area.z);
    glUniform1i(loc_.count, count);
    // The seed is the place in the list, so two effects of one kind in the same frame get
    // different seeds.
    glUniform1i(loc_.seed, seed++);
    glDrawArrays(GL_POINTS, 0, count);
    ++st.drawCalls;
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

}  // namespace bl::desktop
