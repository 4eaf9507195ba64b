// Light pools: where lamps light the scene per vertex, a large road quad shows none of their
// light, so each lamp in view lays a pool (round under a street light, a beam ahead of a
// headlight) that brightens the pixels already drawn there.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "desktop/render_passes.h"
#include "desktop/shaders.h"

namespace bl::desktop {

namespace {
constexpr size_t kMaxPools = 48;
}

bool LightPoolPass::Init(std::string& error) {
  program_.reset(BuildProgram(kPoolVertexShader, kPoolFragmentShader, error));
  if (!program_) return false;
  viewProj_ = glGetUniformLocation(program_.get(), "uViewProj");
  camPos_ = glGetUniformLocation(program_.get(), "uCamPos");
  fog_ = glGetUniformLocation(program_.get(), "uFog");
  vao_ = NewVertexArray();
  vbo_ = NewBuffer();
  glBindVertexArray(vao_.get());
  glBindBuffer(GL_ARRAY_BUFFER, vbo_.get());
  const GLsizei stride = sizeof(PoolVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(PoolVertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<void*>(offsetof(PoolVertex, r)));
  glBindVertexArray(0);
  return true;
}

void LightPoolPass::Draw(FrameView& f, RenderStats& st) {
  // Lamps lit per pixel already light the road themselves.
  if (!f.quality.vertexLit || f.lights.empty()) return;
  vertices_.clear();
  size_t pools = 0;
  // The nearest first (ChooseLights sorted the chosen ones; the rest follow in any order).
  for (const GatheredLight& l : f.lights) {
    if (pools == kMaxPools) break;
    const float height = l.pos.y - l.groundY;
    if (height < 0.2f || height > 30) continue;
    const float y = l.groundY + 0.06f;
    const float k = 0.55f;  // a lamp's colour times this is the light a pool adds
    const float r = l.color.r * k, g = l.color.g * k, b = l.color.b * k;
    auto quad = [&](Vec3 a, Vec3 bb, Vec3 c, Vec3 d, Vec2 ua, Vec2 ub, Vec2 uc, Vec2 ud,
                    float shape) {
      const Vec3 p[6] = {a, bb, c, a, c, d};
      const Vec2 u[6] = {ua, ub, uc, ua, uc, ud};
      for (int i = 0; i < 6; ++i)
        vertices_.push_back({p[i].x, p[i].y, p[i].z, u[i].x, u[i].y, r, g, b, shape});
    };
    if (!l.spot) {
      const float rad = std::clamp(height * 1.9f, 3.0f, l.range * 0.75f);
      const Vec3 c{l.pos.x, y, l.pos.z};
      quad(c + Vec3{-rad, 0, -rad}, c + Vec3{rad, 0, -rad}, c + Vec3{rad, 0, rad},
           c + Vec3{-rad, 0, rad}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}, 0);
    } else {
      Vec3 along{l.dir.x, 0, l.dir.z};
      if (along.SqrMagnitude() < 1e-4f) continue;  // pointing straight down or up
      along = along.Normalized();
      const Vec3 side = Cross(Vec3::Up(), along).Normalized();
      const float reach = std::min(l.range, 45.0f);
      const Vec3 near{l.pos.x, y, l.pos.z};
      const Vec3 far = near + along * reach;
      const float w0 = 0.9f, w1 = reach * 0.28f;
      quad(near - side * w0, near + side * w0, far + side * w1, far - side * w1, {-1, 0}, {1, 0},
           {1, 1}, {-1, 1}, 1);
    }
    ++pools;
  }
  if (vertices_.empty()) return;
  glUseProgram(program_.get());
  glBindVertexArray(vao_.get());
  glBindBuffer(GL_ARRAY_BUFFER, vbo_.get());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(PoolVertex)),
               vertices_.data(), GL_STREAM_DRAW);
  glUniformMatrix4fv(viewProj_, 1, GL_FALSE, f.viewProj.m);
  glUniform3f(camPos_, f.camPos.x, f.camPos.y, f.camPos.z);
  glUniform2f(fog_, f.env->fogStart, std::max(f.env->fogStart + 1, f.fogEnd));
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -4);
  glEnable(GL_BLEND);
  glBlendFunc(GL_DST_COLOR, GL_ONE);  // what is there × (1 + the pool's light)
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
  ++st.drawCalls;
  st.triangles += vertices_.size() / 3;
  glDisable(GL_BLEND);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glBindVertexArray(0);
}

}  // namespace bl::desktop
