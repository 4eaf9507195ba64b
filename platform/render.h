#pragma once
// What is drawn: materials (shared, so a texture offset scrolls every user), mesh renderers,
// cameras, lights, particle effects and the engine's graphics settings. Headless keeps the
// state; the desktop renderer draws it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"

namespace bl {

struct Material {
  std::string name;
  Color color = Color::White();
  std::string texture;  // procedural texture name ("asphalt", "bricks", "stripes", ...) or empty
  Vec2 mainTextureOffset{};
  Vec2 mainTextureScale{1, 1};
  std::map<std::string, float, std::less<>> floats;
  float emission = 0;  // self-lit amount (lamps, windows at night)

  void SetFloat(std::string_view key, float v) { floats[std::string(key)] = v; }
  float GetFloat(std::string_view key, float fallback = 0) const {
    auto it = floats.find(key);
    return it == floats.end() ? fallback : it->second;
  }
};
using MaterialRef = std::shared_ptr<Material>;

inline MaterialRef MakeMaterial(std::string name, Color color, std::string texture = {}) {
  auto m = std::make_shared<Material>();
  m->name = std::move(name);
  m->color = color;
  m->texture = std::move(texture);
  return m;
}

enum class MeshShape { Box, Cylinder, Sphere, Plane, Cone, Wedge, Arrow, Model };

class MeshRenderer : public Component {
 public:
  MeshShape shape = MeshShape::Box;
  Vec3 size{1, 1, 1};  // local extents of the shape (box: full size)
  std::string model;   // named procedural model when shape == Model ("bus", "truck", ...)
  std::vector<MaterialRef> materials;
  bool castShadows = true;

  MaterialRef material() const { return materials.empty() ? nullptr : materials.front(); }
  void SetMaterial(MaterialRef m) {
    if (materials.empty())
      materials.push_back(std::move(m));
    else
      materials.front() = std::move(m);
  }
};

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000;
  int depth = 0;  // of the live cameras the deepest is drawn
  Color clearColor{0.4f, 0.6f, 0.9f, 1};
};

enum class LightType { Directional, Point, Spot };

class Light : public Component {
 public:
  LightType type = LightType::Point;
  Color color = Color::White();
  float intensity = 1;
  float range = 10;
  float spotAngle = 45;
};

// Particle-style effect drawn by the desktop (fireworks, snow, sparks).
class ParticleEffect : public Component {
 public:
  std::string kind;  // "fireworks", "snow", "sparks", "smoke"
  float rate = 1;
  Vec3 areaSize{1, 1, 1};
  double startedAt() const { return startedAt_; }
  void OnEnable() override;

 private:
  double startedAt_ = 0;
};

// A sky and fog per environment, read by the renderer.
struct Environment {
  std::string name;  // "Night", "Autumn", "Snow", "Day", "Menu"
  Color skyTop{0.3f, 0.5f, 0.9f, 1};
  Color skyHorizon{0.7f, 0.8f, 0.95f, 1};
  Color fog{0.7f, 0.8f, 0.95f, 1};
  float fogStart = 80, fogEnd = 400;
  Color sun = Color::White();
  float sunIntensity = 1;
  Vec3 sunDirection{-0.4f, -1.0f, -0.3f};
  Color ambient{0.35f, 0.35f, 0.4f, 1};
  bool snowing = false;
};

class Graphics {
 public:
  int qualityLevel() const { return quality_; }
  void SetQualityLevel(int q) { quality_ = q; }
  int targetFrameRate() const { return targetFps_; }
  void SetTargetFrameRate(int fps) { targetFps_ = fps; }
  int vSyncCount() const { return vsync_; }
  void SetVSyncCount(int n) { vsync_ = n; }
  // -1 = never dim the screen.
  int sleepTimeout() const { return sleep_; }
  void SetSleepTimeout(int s) { sleep_ = s; }
  bool isMobilePlatform() const { return mobile_; }
  void SetMobilePlatform(bool m) { mobile_ = m; }

  // The sky material (its "_Rotation" float turns the sky) and the current environment look.
  MaterialRef skyMaterial = MakeMaterial("Sky", Color::White());
  Environment environment;
  int screenWidth = 1920;
  int screenHeight = 1080;

 private:
  int quality_ = 0;
  int targetFps_ = -1;
  int vsync_ = 1;
  int sleep_ = -2;  // system setting
  bool mobile_ = false;
};

constexpr int kSleepTimeoutNever = -1;

}  // namespace bl
