#include "desktop/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include "desktop/render_frame.h"
#include "desktop/render_gather.h"
#include "desktop/render_passes.h"
#include "platform/physics.h"

namespace bl::desktop {

QualitySettings QualityFor(int q, bool softwareRasteriser) {
  QualitySettings s;
  s.maxLights = 4;
  if (q <= 0) return s;
  if (q == 1) {
    s.shadowMapSize = 1024;
    s.shadowRangeM = 70;
    s.drawDistanceM = 260;
    s.detailDistanceM = 110;
    s.vehicleDetailM = 60;
    s.maxLights = 6;
    s.snowParticles = 1200;
    s.clouds = true;
    return s;
  }
  s.shadowMapSize = 2048;
  s.shadowRangeM = 120;
  s.shadowPcf4 = true;
  s.drawDistanceM = 450;
  s.detailDistanceM = 180;
  s.vehicleDetailM = 90;
  s.maxLights = 8;
  s.vertexLit = false;
  s.msaaSamples = softwareRasteriser ? 0 : 4;
  s.adaptiveScale = false;
  s.snowParticles = 2500;
  s.clouds = true;
  s.specular = true;
  return s;
}

std::optional<unsigned> RasteriserThreadsToSet(const char* playerSetting, unsigned processors) {
  if (playerSetting && *playerSetting) return std::nullopt;
  if (processors <= kMaxRasteriserThreads) return std::nullopt;
  return kMaxRasteriserThreads;
}

// Each district's own light (the look guide): the sky's ambient as the scene gives it, lifted
// where a city would be brighter than its sky (night streets under sodium lamps, snow that
// throws light back up), and a ground bounce of the district's colour.
namespace {

void EnvironmentLight(const Environment& env, Color& sky, Color& ground) {
  auto lift = [](Color c, Color floor) {
    return Color{std::max(c.r, floor.r), std::max(c.g, floor.g), std::max(c.b, floor.b), 1};
  };
  auto scale = [](Color c, float k) { return Color{c.r * k, c.g * k, c.b * k, 1}; };
  sky = env.ambient;
  if (env.name == "Night") {
    sky = lift(scale(env.ambient, 1.6f), {0.2f, 0.22f, 0.32f, 1});
    ground = {0.3f, 0.21f, 0.11f, 1};  // sodium light off the street
  } else if (env.name == "Autumn") {
    ground = {0.36f, 0.26f, 0.15f, 1};  // leaf litter in low sun
  } else if (env.name == "Snow") {
    sky = lift(env.ambient, {0.5f, 0.56f, 0.66f, 1});  // soft light, blue shadows
    ground = {0.62f, 0.66f, 0.72f, 1};
  } else if (env.name == "Day") {
    ground = {0.27f, 0.28f, 0.25f, 1};
  } else {
    ground = scale(env.ambient, 0.65f);
  }
}

}  // namespace

struct Renderer::Impl {
  RenderResources res;
  LitShading lit;
  SceneGather gather;
  FrameView frame;
  ShadowPass shadowPass;
  UpscalePass upscalePass;
  OpaquePass opaquePass;
  LightPoolPass lightPoolPass;
  SkyPass skyPass;
  TransparentPass transparentPass;
  ParticlesPass particlesPass;

  // Render scale kept by the frame-time feedback (software rasterisers only).
  bool softwareGl = false;
  bool profiling = false;
  float renderScale = 1;
  float fixedScale = 0;
  double drawMsAverage = 0;
  double lastScaleChange = 0;

  // Camera, sun and shadow focus of the frame; the nearest lights once gathered.
  void SetView(Engine& engine, int width, int height);
  void ChooseLights(RenderStats& st);
  // Sorts the draw lists and uploads their instances in draw order.
  void SortAndUpload(RenderStats& st);
  struct Run {
    bool huge;
    float nearest;
    uint32_t begin, end;
  };
  std::vector<Run> runs;
  std::vector<Item> sorted;
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() = default;

bool Renderer::Init(std::string& error) {
  Impl& s = *impl_;
  if (!s.lit.Init(error) || !s.shadowPass.Init(error) || !s.skyPass.Init(error) ||
      !s.lightPoolPass.Init(error) || !s.upscalePass.Init(error) || !s.particlesPass.Init(error))
    return false;
  s.res.Init();
  const char* gl = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string name = gl ? gl : "";
  s.softwareGl = name.find("llvmpipe") != std::string::npos ||
                 name.find("softpipe") != std::string::npos ||
                 name.find("swrast") != std::string::npos;
  return true;
}

bool Renderer::softwareRasteriser() const { return impl_->softwareGl; }
void Renderer::SetProfiling(bool on) { impl_->profiling = on; }
void Renderer::SetFixedScale(float scale) { impl_->fixedScale = scale; }
float Renderer::renderScale() const { return impl_->renderScale; }

void Renderer::ReportDrawTime(double drawMs, double realTimeS, double budgetMs) {
  Impl& s = *impl_;
  // The first second builds shaders and textures: no guide to the steady cost.
  if (!s.softwareGl || realTimeS < 1.0) return;
  s.drawMsAverage =
      s.drawMsAverage == 0 ? drawMs : s.drawMsAverage + (drawMs - s.drawMsAverage) * 0.1;
  if (realTimeS - s.lastScaleChange < 0.5) return;
  // Keep drawing within the budget. The cost goes with the pixel count (the square of the
  // scale); step up only when the larger scale is predicted to fit with room to spare, so the
  // scale does not see-saw.
  auto rescale = [&](float next) {
    float k = next / s.renderScale;
    s.drawMsAverage *= k * k;
    s.renderScale = next;
    s.lastScaleChange = realTimeS;
  };
  if (s.drawMsAverage > budgetMs && s.renderScale > 0.6f) {
    rescale(std::max(0.6f, s.renderScale - 0.1f));
  } else if (s.renderScale < 1) {
    float next = std::min(1.0f, s.renderScale + 0.05f);
    float k = next / s.renderScale;
    if (s.drawMsAverage * k * k < budgetMs * 0.88) rescale(next);
  }
}

void Renderer::Impl::SetView(Engine& engine, int width, int height) {
  FrameView& f = frame;
  Graphics& gfx = engine.graphics();
  const Environment& env = gfx.environment;
  f.engine = &engine;
  f.env = &env;
  lit.SetLog(&engine.log());
  f.quality = QualityFor(gfx.qualityLevel(), softwareGl);
  f.timeS = engine.time().realtimeSinceStartup();
  f.night = env.name == "Night";
  f.snowEnv = env.snowing || env.name == "Snow";

  Camera* cam = engine.mainCamera();
  Vec3 camPos{0, 10, -20}, fwd{0, -0.3f, 1}, right{1, 0, 0}, up{0, 1, 0};
  float fov = 60, nearC = 0.3f, farC = 1000;
  if (cam) {
    // A camera on a vehicle (a cab view) moves with the drawn vehicle.
    const Pose view = DrawnPose(cam->gameObject());
    camPos = view.position;
    fwd = view.rotation * Vec3::Forward();
    right = view.rotation * Vec3::Right();
    up = view.rotation * Vec3::Up();
    fov = std::clamp(cam->fieldOfView, 5.0f, 170.0f);
    nearC = std::max(0.01f, cam->nearClip);
    farC = std::max(nearC + 1, cam->farClip);
  } else {
    fwd = fwd.Normalized();
    up = Cross(fwd, right).Normalized();
  }
  f.fogEnd = env.fogEnd > env.fogStart ? env.fogEnd : farC;
  f.drawDistance = std::min({f.quality.drawDistanceM, farC, f.fogEnd});
  farC = std::min(farC, f.drawDistance + 50);
  const float aspect = height > 0 ? static_cast<float>(width) / height : 1.0f;
  f.camPos = camPos;
  f.fwd = fwd;
  f.right = right;
  f.up = up;
  f.fov = fov;
  f.nearC = nearC;
  f.farC = farC;
  f.view = ViewFrom(camPos, right, up, fwd);
  f.proj = Perspective(fov, aspect, nearC, farC);
  f.viewProj = Mul(f.proj, f.view);
  FrustumPlanes(f.viewProj, f.planes);

  // Sun.
  f.haveDirectional = false;
  f.sunDir = env.sunDirection.Normalized();
  f.sunColor = {env.sun.r * env.sunIntensity, env.sun.g * env.sunIntensity,
                env.sun.b * env.sunIntensity, 1};

  EnvironmentLight(env, f.ambient, f.groundAmbient);

  // Shadow box around a point ahead of the camera.
  f.shadowsOn = f.quality.shadowMapSize > 0;
  f.shadowFocus = camPos + Vec3{fwd.x, 0, fwd.z}.Normalized() * (f.quality.shadowRangeM * 0.5f);
  f.shadowFocus.y = 0;
}

void Renderer::Impl::ChooseLights(RenderStats& st) {
  FrameView& f = frame;
  if (f.haveDirectional) {
    f.sunDir = f.directionalDir.Normalized();
    f.sunColor = f.directionalColor;
  }
  if (f.sunDir.SqrMagnitude() < 1e-6f) f.sunDir = {0, -1, 0};

  // Lights nearest the camera.
  f.lightCount = std::min<int>(static_cast<int>(f.lights.size()),
                               std::min(f.quality.maxLights, kMaxLightsGpu));
  std::partial_sort(
      f.lights.begin(), f.lights.begin() + f.lightCount, f.lights.end(),
      [](const GatheredLight& a, const GatheredLight& b) { return a.dist2 < b.dist2; });
  std::fill(std::begin(f.lightPos), std::end(f.lightPos), 0.0f);
  std::fill(std::begin(f.lightColor), std::end(f.lightColor), 0.0f);
  std::fill(std::begin(f.lightDir), std::end(f.lightDir), 0.0f);
  for (int i = 0; i < f.lightCount; ++i) {
    const GatheredLight& l = f.lights[i];
    Vec3 dir = l.dir.Normalized();
    SetRow(f.lightPos + i * 4, l.pos.x, l.pos.y, l.pos.z, 1.0f / l.range);
    SetRow(f.lightColor + i * 4, l.color.r, l.color.g, l.color.b, l.spot ? 1.0f : 0.0f);
    SetRow(f.lightDir + i * 4, dir.x, dir.y, dir.z, l.cosCutoff);
  }
  st.lights = f.lightCount;
}

void SetReachingLights(InstanceGpu& g, Vec3 centre, float radius, const float* lightPos,
                       int lightCount) {
  uint32_t count = 0, packed = 0;
  for (int i = 0; i < std::min(lightCount, kMaxLightsGpu); ++i) {
    const float* l = lightPos + i * 4;
    const Vec3 d{centre.x - l[0], centre.y - l[1], centre.z - l[2]};
    const float reach = radius + 1 / l[3];
    if (d.SqrMagnitude() > reach * reach) continue;
    packed |= static_cast<uint32_t>(i) << (3 * count++);
  }
  g.lights[0] = count;
  g.lights[1] = packed;
}

void Renderer::Impl::SortAndUpload(RenderStats& st) {
  FrameView& f = frame;
  // Opaque: by key (fewest state changes, huge things last), near to far within a key;
  // transparent back to front.
  std::sort(f.opaque.begin(), f.opaque.end(), [](const Item& a, const Item& b) {
    return a.key != b.key ? a.key < b.key : a.dist < b.dist;
  });
  // Runs nearest first, so the depth test spares a software rasteriser the shading of what
  // nearer runs already cover (huge things still last).
  runs.clear();
  for (size_t i = 0; i < f.opaque.size();) {
    size_t j = i + 1;
    while (j < f.opaque.size() && f.opaque[j].key == f.opaque[i].key) ++j;
    const Item& first = f.opaque[i];
    runs.push_back({(first.key & kKeyHuge) != 0, std::max(0.0f, first.dist - first.radius),
                    static_cast<uint32_t>(i), static_cast<uint32_t>(j)});
    i = j;
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
    return a.huge != b.huge ? b.huge : a.nearest < b.nearest;
  });
  sorted.clear();
  for (const Run& r : runs)
    sorted.insert(sorted.end(), f.opaque.begin() + r.begin, f.opaque.begin() + r.end);
  f.opaque.swap(sorted);
  std::sort(f.transparent.begin(), f.transparent.end(),
            [](const Item& a, const Item& b) { return a.dist > b.dist; });
  std::sort(f.shadow.begin(), f.shadow.end(),
            [](const Item& a, const Item& b) { return a.key < b.key; });
  f.upload.clear();
  auto lit = [&](const Item& it) {
    f.upload.push_back(f.instances[it.instance]);
    SetReachingLights(f.upload.back(), it.centre, it.radius, f.lightPos, f.lightCount);
  };
  for (const Item& it : f.opaque) lit(it);
  f.transparentBase = f.upload.size();
  for (const Item& it : f.transparent) lit(it);
  f.shadowBase = f.upload.size();
  for (const Item& it : f.shadow) f.upload.push_back(f.instances[it.instance]);
  st.culled = f.culled;
  st.shadowCasters = static_cast<int>(f.shadow.size());
  res.UploadInstances(f.upload);
}

void Renderer::Render(Engine& engine, int width, int height) {
  Impl& s = *impl_;
  FrameView& f = s.frame;
  RenderStats st;
  s.res.PrepareNextTexture(engine.log());
  s.SetView(engine, width, height);
  s.gather.Gather(engine, f, s.res);
  s.ChooseLights(st);
  s.SortAndUpload(st);

  // With profiling on, each pass is waited for and timed (the frame report's breakdown).
  using ProfileClock = std::chrono::steady_clock;
  auto mark = [&](double* into) {
    static thread_local ProfileClock::time_point last;
    if (!s.profiling) return;
    glFinish();
    ProfileClock::time_point now = ProfileClock::now();
    if (into) *into = std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
  };
  mark(nullptr);
  s.shadowPass.Draw(f, s.res, st);

  // The 3D view at the render scale (multisampled views stay at full size).
  f.renderScale = s.fixedScale > 0 ? s.fixedScale : f.quality.adaptiveScale ? s.renderScale : 1.0f;
  f.rw = std::max(1, static_cast<int>(std::lround(width * f.renderScale)));
  f.rh = std::max(1, static_cast<int>(std::lround(height * f.renderScale)));
  mark(&st.shadowMs);
  s.upscalePass.Begin(f, width, height, st);
  s.opaquePass.Draw(f, s.res, s.lit, st);
  s.lightPoolPass.Draw(f, st);
  mark(&st.opaqueMs);
  s.skyPass.Draw(f, s.res, s.lit, st);
  s.transparentPass.Draw(f, s.res, s.lit, st);
  mark(&st.skyAndTransparentMs);
  s.particlesPass.Draw(f, s.res, st);
  glBindVertexArray(0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  s.upscalePass.Present(f, width, height);
  mark(&st.particlesAndBlitMs);
  stats_ = st;
}

}  // namespace bl::desktop
