#pragma once
// The passes of a frame, in the order the renderer runs them, one unit each:
//   shadow       (pass_shadow.cpp)       the sun's depth map of the shadow casters
//   upscale      (pass_upscale.cpp)      Begin: the target the 3D view is drawn into (the
//                                        window, or an offscreen one for multisampling or a
//                                        reduced render scale), cleared to the fog colour
//   opaque       (pass_opaque.cpp)       lit geometry, sorted by mesh and texture
//   light pools  (pass_light_pools.cpp)  lamp light on the road where lamps are lit per vertex
//   sky          (pass_sky.cpp)          the sky at the far plane, where nothing covers it
//   transparent  (pass_transparent.cpp)  see-through geometry, back to front
//   particles    (pass_particles.cpp)    snow, leaves, fireworks, sparks, smoke
//   upscale      Present: the offscreen view blitted (scaled) to the window
//   UI           (ui_draw.cpp)           the UI tree, drawn by the desktop app after the 3D view
// Each pass owns its programs and GL objects, reads the frame (render_frame.h) and adds its
// draw calls to the frame's stats.
#include <string>
#include <vector>

#include "desktop/gl_objects.h"
#include "desktop/render_frame.h"

namespace bl::desktop {

class ShadowPass {
 public:
  bool Init(std::string& error);
  // Sets frame.shadowVP and frame.shadowTexture (0 without shadows).
  void Draw(FrameView& frame, RenderResources& res, RenderStats& st);

 private:
  void EnsureMap(int size, bool linear);
  GlProgram program_;
  GLint viewProj_ = -1;
  GlFramebuffer fbo_;
  GlTexture texture_;
  int size_ = 0;
  bool linear_ = false;
};

class UpscalePass {
 public:
  bool Init(std::string& error);
  // Binds and clears the 3D view's target at frame.rw × frame.rh.
  void Begin(FrameView& frame, int width, int height, RenderStats& st);
  // Copies an offscreen view to the window.
  void Present(const FrameView& frame, int width, int height);

 private:
  GLuint EnsureTarget(int w, int h, int samples, bool offscreen);
  GlFramebuffer fbo_;
  GlRenderbuffer color_, depth_;
  GlTexture colorTexture_;  // a reduced view is a texture, drawn scaled by a plain program
  GlProgram program_;
  GlVertexArray vao_;
  int w_ = 0, h_ = 0, samples_ = 0;
  GLuint target_ = 0;
};

class OpaquePass {
 public:
  void Draw(FrameView& frame, RenderResources& res, LitShading& lit, RenderStats& st);
};

class SkyPass {
 public:
  bool Init(std::string& error);
  void Draw(FrameView& frame, RenderResources& res, LitShading& lit, RenderStats& st);

 private:
  struct DomeProgram {
    GlProgram program;
    struct {
      GLint viewProj, top, horizon, fog, sunDir, sunColor, glow, rotation, tex, cloudEdge;
    } loc{};
  };
  enum Dome { kPlain, kStars, kClouds, kDomes };
  DomeProgram domes_[kDomes];
  GlVertexArray domeVao_, discVao_;
  GlBuffer domeVbo_, domeIbo_, discVbo_, discIbo_;
  GLsizei domeIndices_ = 0, discIndices_ = 0;
  GlProgram disc_;
  struct {
    GLint viewProj, centre, radii, color;
  } discLoc_{};
  uint32_t skyTexture_ = 0;
};

class LightPoolPass {
 public:
  bool Init(std::string& error);
  void Draw(FrameView& frame, RenderStats& st);

 private:
  struct PoolVertex {
    float x, y, z, u, v, r, g, b, shape;
  };
  GlProgram program_;
  GlVertexArray vao_;
  GlBuffer vbo_;
  GLint viewProj_ = -1, camPos_ = -1, fog_ = -1;
  std::vector<PoolVertex> vertices_;
};

class TransparentPass {
 public:
  void Draw(FrameView& frame, RenderResources& res, LitShading& lit, RenderStats& st);
};

class ParticlesPass {
 public:
  bool Init(std::string& error);
  void Draw(FrameView& frame, RenderResources& res, RenderStats& st);

 private:
  GlProgram program_;
  struct {
    GLint viewProj, camPos, time, kind, origin, area, count, pointScale, fogColor, fog, seed;
  } loc_{};
};

}  // namespace bl::desktop
