#pragma once
// Draws the 3D state of the runtime from the engine's main camera (the deepest live Camera):
//   - every live MeshRenderer: primitives scaled to `size` (textures: textures.h) and named
//     models (models.h); materials[0] alpha below 1 draws a primitive see-through
//   - the environment (Graphics::environment): sky gradient with sun, clouds, or stars and moon
//     for "Night" (turned by the sky material's "_Rotation", degrees), linear fog, ambient; a
//     live directional Light sets the sun's direction (its forward) and colour × intensity
//   - the nearest point and spot Lights whose reach is in view (range, spotAngle as the full
//     cone angle)
//   - ParticleEffects by kind: "snow" (also whenever the environment is snowing), "fireworks"
//     (shells over areaSize, rate = shells at once), "sparks", "smoke"; falling leaves in the
//     "Autumn" environment
// Lamps of models glow at night ("Night" environment) and with VehicleController::lightsOn.
//
// Graphics quality:
//   0  no shadows, draw distance 160 m, 4 lights lit per vertex, light snow, plain sky
//   1  1024² shadow map over 70 m around the view, draw distance 260 m, 6 lights per vertex,
//      clouds
//   2  2048² shadow map over 120 m with filtered edges, draw distance 450 m, 8 lights per
//      pixel, 4× multisampling (none on a software rasteriser, where it more than doubles the
//      processor time of a frame), sun highlights
// Objects beyond the fog's end are not drawn at any quality. See ReportDrawTime for the render
// scale on software rasterisers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/gl_api.h"
#include "desktop/models.h"
#include "desktop/textures.h"
#include "platform/engine.h"

namespace bl::desktop {

struct QualitySettings {
  int shadowMapSize = 0;    // 0: no shadows
  float shadowRangeM = 0;   // half-size of the shadow box
  bool shadowPcf4 = false;  // filtered (2×2) shadow edges
  float drawDistanceM = 160;
  float detailDistanceM = 70;  // beyond it, buildings are drawn as their far blocks
  float vehicleDetailM = 40;   // beyond it, vehicles are drawn as their merged far meshes
  int maxLights = 4;
  int msaaSamples = 0;
  int snowParticles = 600;
  bool clouds = false;
  bool specular = false;
  bool vertexLit = true;      // sun, ambient and lamps summed per vertex (else per pixel)
  bool adaptiveScale = true;  // on a software rasteriser, draw at a lower scale when slow
};
QualitySettings QualityFor(int qualityLevel, bool softwareRasteriser = false);

// A software rasteriser wakes every one of its threads for each frame. Beyond about a dozen the
// frame is no shorter (its main thread sets up every triangle first) while each thread costs its
// wake-up (night level at 1280x720, medians of five: 15 threads 7.6 ms and 43.6 ms of processor
// a frame, 12 threads 7.7 ms and 40.1 ms, 10 threads 8.2 ms and 39.0 ms).
inline constexpr unsigned kMaxRasteriserThreads = 12;
// The thread count to give the software rasteriser (Mesa's LP_NUM_THREADS) before the first GL
// context: none when the player set one (`playerSetting`, null or empty when not) or when its
// own default, one a processor, is within the cap.
std::optional<unsigned> RasteriserThreadsToSet(const char* playerSetting, unsigned processors);

struct RenderStats {
  int drawCalls = 0;
  int instances = 0;
  size_t triangles = 0;
  int culled = 0;
  int lights = 0;
  int shadowCasters = 0;
  float renderScale = 1;  // of the 3D view against the window
  // Pass times, with profiling on (milliseconds, each pass waited for).
  double shadowMs = 0, opaqueMs = 0, skyAndTransparentMs = 0, particlesAndBlitMs = 0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Needs a current GL 3.3 context. False (with `error`) when the shaders do not build.
  bool Init(std::string& error);
  // Draws one frame into the default framebuffer of size width × height.
  void Render(Engine& engine, int width, int height);
  const RenderStats& stats() const { return stats_; }

  // Frame-time feedback: on a software rasteriser at quality 0 and 1 the 3D view is drawn at a
  // lower resolution (down to 60 %, scaled up to the window) while drawing takes longer than
  // `budgetMs` (what the frame rate leaves after the game frame), and back at full resolution
  // when it is predicted to fit again. The UI is always drawn at the window's own resolution.
  void ReportDrawTime(double drawMs, double realTimeS, double budgetMs = 12.5);
  bool softwareRasteriser() const;
  // Waits for and times each pass (slower; for the frame report).
  void SetProfiling(bool on);
  // Pins the 3D view's scale (0: chosen from the draw time, where the quality allows).
  void SetFixedScale(float scale);
  float renderScale() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  RenderStats stats_;
};

}  // namespace bl::desktop
