#include "scenes/environment.h"

#include <cmath>
#include <string>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "scenes/build_helpers.h"
#include "scenes/city_map.h"

namespace bl::scenes {

namespace {

struct Palette {
  Color ground, road, marking, sidewalk, treeLeaves, trunk;
  Color buildings[4];
  Environment env;
};

Palette PaletteFor(EnvironmentKind kind) {
  Palette p;
  p.road = {0.22f, 0.22f, 0.24f, 1};
  p.marking = {0.95f, 0.95f, 0.9f, 1};
  p.sidewalk = {0.62f, 0.6f, 0.58f, 1};
  p.trunk = {0.35f, 0.24f, 0.15f, 1};
  Environment& e = p.env;
  switch (kind) {
    case EnvironmentKind::Night:
      e.name = "Night";
      e.skyTop = {0.02f, 0.03f, 0.08f, 1};
      e.skyHorizon = {0.08f, 0.1f, 0.2f, 1};
      e.fog = {0.05f, 0.06f, 0.12f, 1};
      e.fogStart = 60;
      e.fogEnd = 320;
      e.sun = {0.5f, 0.55f, 0.8f, 1};
      e.sunIntensity = 0.25f;
      e.ambient = {0.12f, 0.13f, 0.2f, 1};
      p.ground = {0.1f, 0.16f, 0.1f, 1};
      p.treeLeaves = {0.08f, 0.25f, 0.1f, 1};
      p.buildings[0] = {0.3f, 0.3f, 0.38f, 1};
      p.buildings[1] = {0.25f, 0.22f, 0.3f, 1};
      p.buildings[2] = {0.35f, 0.3f, 0.28f, 1};
      p.buildings[3] = {0.2f, 0.25f, 0.3f, 1};
      break;
    case EnvironmentKind::Autumn:
      e.name = "Autumn";
      e.skyTop = {0.35f, 0.45f, 0.7f, 1};
      e.skyHorizon = {0.9f, 0.75f, 0.55f, 1};
      e.fog = {0.85f, 0.72f, 0.55f, 1};
      e.sun = {1.0f, 0.85f, 0.65f, 1};
      e.sunIntensity = 0.9f;
      e.ambient = {0.4f, 0.35f, 0.3f, 1};
      p.ground = {0.45f, 0.35f, 0.15f, 1};
      p.treeLeaves = {0.85f, 0.4f, 0.08f, 1};
      p.buildings[0] = {0.7f, 0.5f, 0.4f, 1};
      p.buildings[1] = {0.6f, 0.55f, 0.45f, 1};
      p.buildings[2] = {0.55f, 0.35f, 0.3f, 1};
      p.buildings[3] = {0.75f, 0.65f, 0.5f, 1};
      break;
    case EnvironmentKind::Snow:
      e.name = "Snow";
      e.skyTop = {0.6f, 0.68f, 0.8f, 1};
      e.skyHorizon = {0.88f, 0.9f, 0.95f, 1};
      e.fog = {0.88f, 0.9f, 0.95f, 1};
      e.fogStart = 40;
      e.fogEnd = 260;
      e.sun = {0.9f, 0.93f, 1.0f, 1};
      e.sunIntensity = 0.7f;
      e.ambient = {0.5f, 0.52f, 0.58f, 1};
      e.snowing = true;
      p.ground = {0.92f, 0.94f, 0.97f, 1};
      p.road = {0.42f, 0.43f, 0.46f, 1};
      p.sidewalk = {0.85f, 0.86f, 0.9f, 1};
      p.treeLeaves = {0.8f, 0.86f, 0.85f, 1};
      p.buildings[0] = {0.6f, 0.62f, 0.68f, 1};
      p.buildings[1] = {0.7f, 0.55f, 0.5f, 1};
      p.buildings[2] = {0.55f, 0.6f, 0.65f, 1};
      p.buildings[3] = {0.75f, 0.72f, 0.7f, 1};
      break;
    case EnvironmentKind::Day:
      e.name = "Day";
      e.skyTop = {0.25f, 0.5f, 0.9f, 1};
      e.skyHorizon = {0.7f, 0.82f, 0.95f, 1};
      e.fog = {0.7f, 0.82f, 0.95f, 1};
      e.sun = {1, 0.97f, 0.9f, 1};
      e.sunIntensity = 1.0f;
      e.ambient = {0.4f, 0.42f, 0.45f, 1};
      p.ground = {0.3f, 0.55f, 0.25f, 1};
      p.treeLeaves = {0.2f, 0.55f, 0.2f, 1};
      p.buildings[0] = {0.8f, 0.78f, 0.7f, 1};
      p.buildings[1] = {0.65f, 0.7f, 0.78f, 1};
      p.buildings[2] = {0.78f, 0.6f, 0.5f, 1};
      p.buildings[3] = {0.7f, 0.7f, 0.7f, 1};
      break;
  }
  return p;
}

GameObject& Box(Scene& scene, GameObject* parent, std::string name, Vec3 centre, Vec3 size,
                const MaterialRef& m, bool solid) {
  GameObject& o = Place(scene, std::move(name), parent, centre);
  Shape(o, MeshShape::Box, size, m);
  if (solid) o.AddComponent<BoxCollider>().size = size;
  return o;
}

// Small deterministic noise so every city looks lived-in without randomness between runs.
float Hash01(int a, int b, int c) {
  uint32_t h = static_cast<uint32_t>(a * 73856093) ^ static_cast<uint32_t>(b * 19349663) ^
               static_cast<uint32_t>(c * 83492791);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xffff) / 65535.0f;
}

}  // namespace

std::string_view EnvironmentName(EnvironmentKind kind) {
  switch (kind) {
    case EnvironmentKind::Night:
      return "Night";
    case EnvironmentKind::Autumn:
      return "Autumn";
    case EnvironmentKind::Snow:
      return "Snow";
    case EnvironmentKind::Day:
      return "Day";
  }
  return "Day";
}

void BuildEnvironmentScene(Scene& scene, EnvironmentKind kind) {
  Palette pal = PaletteFor(kind);
  const bool night = kind == EnvironmentKind::Night;
  GameObject& root = scene.CreateObject("City");
  Engine& engine = root.engine();
  engine.graphics().environment = pal.env;

  auto ground =
      MakeMaterial("Ground", pal.ground, kind == EnvironmentKind::Snow ? "snow" : "grass");
  auto road = MakeMaterial("Road", pal.road, "asphalt");
  auto marking = MakeMaterial("Marking", pal.marking);
  auto sidewalk = MakeMaterial("Sidewalk", pal.sidewalk, "tiles");
  auto leaves = MakeMaterial("Leaves", pal.treeLeaves);
  auto trunk = MakeMaterial("Trunk", pal.trunk);
  MaterialRef buildings[4];
  for (int i = 0; i < 4; ++i) {
    buildings[i] = MakeMaterial("Building" + std::to_string(i), pal.buildings[i], "windows");
    buildings[i]->emission = night ? 0.6f : 0.0f;
  }
  auto lamp = MakeMaterial("Lamp", {1, 0.9f, 0.6f, 1});
  lamp->emission = night ? 1.0f : 0.1f;
  auto pole = MakeMaterial("Pole", {0.3f, 0.3f, 0.32f, 1});

  // Sun.
  {
    GameObject& sun = scene.CreateObject("Sun", &root);
    sun.transform().SetRotation(Quat::LookRotation(pal.env.sunDirection));
    auto& l = sun.AddComponent<Light>();
    l.type = LightType::Directional;
    l.color = pal.env.sun;
    l.intensity = pal.env.sunIntensity;
  }

  const float extent = (kGridMax + 0.5f) * kBlockM;
  // The ground carries everything; its top is at y = 0.
  Box(scene, &root, "Ground", {0, -0.5f, 0}, {extent * 2 + 200, 1, extent * 2 + 200}, ground, true);

  GameObject& streets = scene.CreateObject("Streets", &root);
  const float span = (kGridMax - kGridMin) * kBlockM;
  for (int i = kGridMin; i <= kGridMax; ++i) {
    float c = i * kBlockM;
    // Along z at x = c, and along x at z = c. Roads are drawn only: the ground carries the wheels.
    Box(scene, &streets, "RoadZ", {c, 0.01f, 0}, {kRoadWidthM, 0.02f, span + kRoadWidthM}, road,
        false);
    Box(scene, &streets, "RoadX", {0, 0.012f, c}, {span + kRoadWidthM, 0.02f, kRoadWidthM}, road,
        false);
    // Sidewalks and centre-line dashes run from one crossing to the next, leaving the crossings
    // clear (a sidewalk across a crossing paved the road the other street's traffic drives).
    const float between = kBlockM - kRoadWidthM;
    auto dashes = MakeMaterial("CentreLine", pal.marking, "dashes");
    dashes->mainTextureScale = {1, between / 6};
    for (int j = kGridMin; j < kGridMax; ++j) {
      const float mid = (j + 0.5f) * kBlockM;
      for (int side = -1; side <= 1; side += 2) {
        const float off = side * (kRoadWidthM / 2 + kSidewalkWidthM / 2);
        Box(scene, &streets, "Sidewalk", {c + off, 0.06f, mid}, {kSidewalkWidthM, 0.12f, between},
            sidewalk, false);
        Box(scene, &streets, "Sidewalk", {mid, 0.061f, c + off}, {between, 0.12f, kSidewalkWidthM},
            sidewalk, false);
      }
      Box(scene, &streets, "CentreLineZ", {c, 0.025f, mid}, {0.25f, 0.01f, between}, dashes, false);
      Box(scene, &streets, "CentreLineX", {mid, 0.026f, c}, {between, 0.01f, 0.25f}, dashes, false);
    }
  }

  // Blocks: buildings set back from the streets, trees on the sidewalk edge, lamps at corners.
  GameObject& blocks = scene.CreateObject("Blocks", &root);
  const float setback = kRoadWidthM / 2 + kSidewalkWidthM + 5;
  for (int bx = kGridMin; bx < kGridMax; ++bx) {
    for (int bz = kGridMin; bz < kGridMax; ++bz) {
      float x0 = bx * kBlockM + setback, x1 = (bx + 1) * kBlockM - setback;
      float z0 = bz * kBlockM + setback, z1 = (bz + 1) * kBlockM - setback;
      float w = x1 - x0, d = z1 - z0;
      // Two to four buildings per block.
      int n = 2 + static_cast<int>(Hash01(bx, bz, 1) * 2.99f);
      for (int k = 0; k < n; ++k) {
        float fx = (k % 2 == 0) ? 0.27f : 0.73f;
        float fz = (k < 2) ? 0.27f : 0.73f;
        if (n == 2) fz = 0.5f;
        float h = 10 + Hash01(bx, bz, k + 7) * (night ? 40 : 30);
        float bw = w * (n == 2 ? 0.42f : 0.4f), bd = d * (n == 2 ? 0.9f : 0.4f);
        Box(scene, &blocks, "Building", {x0 + w * fx, h / 2, z0 + d * fz}, {bw, h, bd},
            buildings[(bx * 7 + bz * 3 + k) & 3], true);
      }
      // Trees along the inner edge of the sidewalks.
      for (int t = 0; t < 4; ++t) {
        float along = 0.2f + 0.2f * t;
        Vec3 spots[2] = {{x0 + w * along, 0, z0 - 3.5f}, {x0 - 3.5f, 0, z0 + d * along}};
        for (const Vec3& pos : spots) {
          GameObject& tree = Place(scene, "Tree", &blocks, pos,
                                   Quat::AngleAxis(Hash01(bx, bz, t) * 360, Vec3::Up()));
          Model(tree, "tree", {leaves, trunk}, {3, 6 + Hash01(bz, bx, t) * 3, 3});
        }
      }
    }
  }
  // Street lights at every crossing.
  GameObject& lamps = scene.CreateObject("StreetLights", &root);
  for (int i = kGridMin; i <= kGridMax; ++i) {
    for (int j = kGridMin; j <= kGridMax; ++j) {
      GameObject& l =
          Place(scene, "StreetLight", &lamps,
                {i * kBlockM + kRoadWidthM / 2 + 1, 0, j * kBlockM + kRoadWidthM / 2 + 1});
      Model(l, "streetlight", {pole, lamp}, {0.3f, 7, 0.3f});
      if (night) {
        GameObject& bulb = Place(scene, "Lamp", &l, {-1.2f, 6.8f, -1.2f});
        auto& light = bulb.AddComponent<Light>();
        light.type = LightType::Point;
        light.color = {1, 0.85f, 0.55f, 1};
        light.intensity = 1.5f;
        light.range = 22;
      }
    }
  }
  if (kind == EnvironmentKind::Snow) {
    GameObject& snow = scene.CreateObject("Snowfall", &root);
    auto& fx = snow.AddComponent<ParticleEffect>();
    fx.kind = "snow";
    fx.rate = 400;
    fx.areaSize = {80, 30, 80};
  }
}

}  // namespace bl::scenes
