/*
 * Builds one whole district from a palette and a loaded map: ground, water, edge walls, roads,
 * buildings, lights and street furniture. PaletteFor supplies the colours and sky, LoadDistrictMap
 * the layout, and the helpers Box and Strip turn centres or end points into shapes with an
 * optional collider. Whatever must follow the slopes goes through GroundBreaks, which cuts a line
 * where the ground's profile bends, so each piece lies on a straight stretch. After the build the
 * map lives on in SignalHeads, which recolours the traffic lamps while the game runs.
 */
#include "scenes/environment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "presentation/horizon.h"
#include "runtime/asset_dir.h"
#include "scenes/build_helpers.h"
#include "scenes/city_map.h"
#include "scenes/district_map.h"

namespace bl::scenes {

namespace {

// Colours for one kind of district. The first group becomes shared materials, the four building
// colours are dealt out to the plots in turn, and env is handed to the graphics as it stands.
struct Palette {
  Color ground, road, marking, sidewalk, treeLeaves, trunk;
  Color buildings[4];
  Environment env;
};

// The building model for a plot, by its kind and height (models are stretched to the plot).
std::string PlotModel(const MapPlot& p, int n) {
  if (p.kind == "house") return "building_house_1";
  if (p.kind == "depot" || p.kind == "station") return "building_depot";
  // Towers and offices switch to the larger model at different heights: at 34 an office already
  // gets building_office_1, while a tower still gets building_office_2.
  if (p.kind == "tower") return p.h > 36 ? "building_office_1" : "building_office_2";
  if (p.kind == "office") return p.h > 32 ? "building_office_1" : "building_office_2";
  // A shop of 15 or higher falls through to the flats models, so 20 gives building_flats_1. The
  // plot loop in BuildEnvironmentScene then adds separate shopfronts to it. Below 15, odd and even
  // plot numbers alternate between the two shop models.
  if (p.kind == "shop" && p.h < 15) return n % 2 ? "building_shop_2" : "building_shop_1";
  return p.h < 25 ? "building_flats_1" : "building_flats_2";
}

// Road, marking, sidewalk and trunk are set first as common values, and Snow then replaces road
// and sidewalk. Autumn and Day set no fog distances, so they keep the defaults of Environment. The
// switch has no default branch: a new kind needs its own case, or its ground, leaves and building
// colours stay unset here.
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

// The collider gets the same size as the drawn box, so what is seen and what is hit agree. The
// position is the middle of the box: a height of 1 centred at -0.5 has its top at 0, which is how
// the level ground is placed.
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
  // Keeps the low 16 bits and divides by their largest value, so the result runs from 0 to 1 with
  // both ends possible. Callers subtract 0.5 to get an offset to either side.
  return static_cast<float>(h & 0xffff) / 65535.0f;
}

// A flat box from a to b (world points, b may lie higher), `width` across, its top `lift` above
// the line between them.
GameObject& Strip(Scene& scene, GameObject* parent, std::string name, Vec3 a, Vec3 b, float width,
                  float thickness, float lift, const MaterialRef& m, bool solid) {
  Vec3 d = b - a;
  const float len = d.Magnitude();
  Vec3 flat{d.x, 0, d.z};
  // The box's long side is its local z, turned along the line, so a and b must be different points
  // for there to be a direction.
  const Quat rot = Quat::LookRotation(d.Normalized(), Vec3::Up());
  // Lowers the middle by half the thickness so that lift describes the top. For a road, thickness
  // 0.05 and lift 0.02 put the middle at -0.005, the top at 0.02 and the underside at -0.03, just
  // sunk into the ground.
  const Vec3 centre = (a + b) * 0.5f + Vec3{0, lift - thickness / 2, 0};
  GameObject& o = Place(scene, std::move(name), parent, centre, rot);
  (void)flat;
  Shape(o, MeshShape::Box, {width, thickness, len}, m);
  if (solid) o.AddComponent<BoxCollider>().size = {width, thickness, len};
  return o;
}

// Turns the direction a quarter turn in the ground plane and drops its height: travel along +z
// gives +x. The traffic lights rely on this side being the right of the way in.
Vec3 RightOfFlat(Vec3 d) {
  Vec3 r{d.z, 0, -d.x};
  return r.Normalized();
}

// The points from a to b where the ground's slope changes, a and b included.
std::vector<Vec3> GroundBreaks(const DistrictMap& map, Vec3 a, Vec3 b, bool bridge) {
  std::vector<Vec3> pts{a};
  if (!bridge) {
    // In the profile, x holds a z coordinate and y the ground's height there. With a.z = 0 and b.z
    // = 100, a break at 25 gives t = 0.25 and a point a quarter of the way along. A line of
    // constant z has lo equal to hi, so every break is skipped and the division by zero is never
    // reached.
    for (const Vec2& p : map.profile) {
      const float lo = std::min(a.z, b.z), hi = std::max(a.z, b.z);
      if (p.x <= lo || p.x >= hi) continue;
      const float t = (p.x - a.z) / (b.z - a.z);
      pts.push_back({a.x + (b.x - a.x) * t, p.y, p.x});
    }
    // The profile's order need not match the direction from a to b, so the breaks are sorted by
    // distance from a. The sort starts after a, and b is added last, which keeps both ends in
    // place.
    std::sort(pts.begin() + 1, pts.end(),
              [&](Vec3 u, Vec3 v) { return Distance(u, a) < Distance(v, a); });
  }
  pts.push_back(b);
  return pts;
}

// The lamps of the traffic lights, lit as the junction's signal for their approach says.
class SignalHeads : public Component {
 public:
  // One lamp and the way in that it serves. The approach points towards the junction. While set is
  // false the lamp has not yet been given a material by OnUpdate, so the first pass writes one
  // even if the signal equals the initial value of shown.
  struct Head {
    Ref<MeshRenderer> lamp;
    int node = 0;
    Vec3 approach;
    Signal shown = Signal::Green;
    bool set = false;
  };
  std::shared_ptr<const DistrictMap> map;
  std::vector<Head> heads;
  MaterialRef red, amber, green;

  void OnUpdate() override {
    if (!map) return;
    // The steady window starts out empty, from 0 to 0, so the first update makes a full pass. A
    // clock that has gone back before steadyFrom_, or a changed number of heads, also forces one.
    const double t = engine().time().time();
    // Until the first junction's next change every lamp already shows its signal.
    if (t >= steadyFrom_ && t < steadyUntil_ && heads.size() == steadyHeads_) return;
    // A node's heads stand together; each of its two phases is worked out once.
    int node = -1;
    Signal phase[2] = {};
    bool known[2] = {};
    for (Head& h : heads) {
      if (h.node != node) {
        node = h.node;
        known[0] = known[1] = false;
      }
      // Heads with the same index share one SignalAt result, so a crossing with four ways in needs
      // two calls instead of four. The cache is dropped when the node changes, so scattered heads
      // would still show the right signal, only with repeated work.
      const int k = ApproachAlongZ(h.approach);
      if (!known[k]) {
        phase[k] = SignalAt(*map, h.node, h.approach, t);
        known[k] = true;
      }
      const Signal now = phase[k];
      if (h.set && now == h.shown) continue;
      if (MeshRenderer* m = h.lamp.get())
        m->SetMaterial(now == Signal::Red ? red : now == Signal::Amber ? amber : green);
      h.shown = now;
      h.set = true;
    }
    steadyFrom_ = t;
    // Starts at infinity and shrinks to the earliest change among the nodes: 12 and 9 give 9, and
    // the next full pass comes then. With no heads it stays infinite, and updates return early
    // until a head is added.
    steadyUntil_ = std::numeric_limits<double>::infinity();
    steadyHeads_ = heads.size();
    for (size_t i = 0; i < heads.size(); ++i)
      if (i == 0 || heads[i].node != heads[i - 1].node)
        steadyUntil_ = std::min(steadyUntil_, SignalSteadyUntil(heads[i].node, t));
  }

 private:
  double steadyFrom_ = 0, steadyUntil_ = 0;  // no lamp changes between these game times
  size_t steadyHeads_ = 0;
};

}  // namespace

// The name is also what BuildEnvironmentScene passes to DistrictMapPath, so changing one here
// changes which map is looked up as well.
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

// Sets the sky and the sun before it loads the map, so a district whose map fails to load still
// has light and a flat solid ground. Everything after the load reads the map and may assume that
// it is there.
void BuildEnvironmentScene(Scene& scene, EnvironmentKind kind) {
  Palette pal = PaletteFor(kind);
  const bool night = kind == EnvironmentKind::Night;
  const bool snow = kind == EnvironmentKind::Snow;
  GameObject& root = scene.CreateObject("City");
  Engine& engine = root.engine();
  engine.graphics().environment = pal.env;

  auto ground = MakeMaterial("Ground", pal.ground, snow ? "snow" : "grass");
  auto road = MakeMaterial("Road", pal.road, "asphalt");
  auto sidewalk = MakeMaterial("Sidewalk", pal.sidewalk, "tiles");
  auto leaves = MakeMaterial("Leaves", pal.treeLeaves);
  auto trunk = MakeMaterial("Trunk", pal.trunk);
  auto dashes = MakeMaterial("CentreLine", pal.marking, "dashes");
  auto railing = MakeMaterial("Railing", {0.55f, 0.57f, 0.6f, 1}, "concrete");
  auto water = MakeMaterial("Water", {0.12f, 0.32f, 0.55f, 1});
  auto lawn = MakeMaterial("Park", {0.35f, 0.5f, 0.2f, 1}, "grass");
  auto shopfront = MakeMaterial("Shopfront", {1, 0.85f, 0.55f, 1});
  shopfront->emission = night ? 1.0f : 0.15f;
  MaterialRef buildings[4];
  for (int i = 0; i < 4; ++i) {
    buildings[i] = MakeMaterial("Building" + std::to_string(i), pal.buildings[i], "windows");
    buildings[i]->emission = night ? 0.6f : 0.0f;
  }
  auto lamp = MakeMaterial("Lamp", {1, 0.9f, 0.6f, 1});
  lamp->emission = night ? 1.0f : 0.1f;
  auto pole = MakeMaterial("Pole", {0.3f, 0.3f, 0.32f, 1});
  // A second name for the pole material: in the traffic light loop a local object called pole
  // hides the first one.
  const MaterialRef& pole_ = pole;

  // Sun.
  {
    GameObject& sun = scene.CreateObject("Sun", &root);
    sun.transform().SetRotation(Quat::LookRotation(pal.env.sunDirection));
    auto& l = sun.AddComponent<Light>();
    l.type = LightType::Directional;
    l.color = pal.env.sun;
    l.intensity = pal.env.sunIntensity;
  }

  const std::string env(EnvironmentName(kind));
  MapLoadResult loaded = LoadDistrictMap(DistrictMapPath(rt::AssetDir(), env));
  if (!loaded.map) {
    // Nothing to drive on but the ground itself; the levels of this district are left out.
    engine.log().Error(loaded.error);
    Box(scene, &root, "Ground", {0, -0.5f, 0}, {1200, 1, 1200}, ground, true);
    return;
  }
  // Moves the map into shared ownership because SignalHeads needs it after this function has
  // returned. From here on loaded.map has been moved from, and only shared or the reference map
  // may be used.
  auto shared = std::make_shared<const DistrictMap>(std::move(*loaded.map));
  const DistrictMap& map = *shared;
  // Ground and water run 200 beyond the district's limits on each side, while the edge walls stand
  // on the limits themselves.
  const float margin = 200;
  const float x0 = map.minX - margin, x1 = map.maxX + margin;
  const float z0 = map.minZ - margin, z1 = map.maxZ + margin;

  // The ground: a box where it is level, else one mesh over the whole profile.
  if (map.profile.empty()) {
    Box(scene, &root, "Ground", {(x0 + x1) / 2, -0.5f, (z0 + z1) / 2}, {x1 - x0, 1, z1 - z0},
        ground, true);
  } else {
    GameObject& g = scene.CreateObject("Ground", &root);
    auto& mesh = g.AddComponent<MeshCollider>();
    // Collects the z values of the mesh rows: the two outer ends and the profile points strictly
    // between them. They are not sorted here, so the profile has to be in rising z order.
    std::vector<float> zs{z0};
    for (const Vec2& p : map.profile)
      if (p.x > z0 && p.x < z1) zs.push_back(p.x);
    zs.push_back(z1);
    for (size_t k = 0; k < zs.size(); ++k) {
      const float h = map.GroundAt(0, zs[k]);
      mesh.vertices.push_back({x0, h, zs[k]});
      mesh.vertices.push_back({x1, h, zs[k]});
      if (k == 0) continue;
      // Each row adds a left and a right vertex, so stretch k starts at vertex 2 * (k - 1). For k
      // = 2 that is 2, giving the triangles 2, 4, 3 and 3, 4, 5, both wound the same way. The slab
      // drawn with them has no collider, since the mesh already carries it.
      const auto a = static_cast<uint32_t>(2 * (k - 1));
      mesh.indices.insert(mesh.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
      // Drawn as one tilted slab per stretch of slope.
      Strip(scene, &g, "GroundSlope", {(x0 + x1) / 2, map.GroundAt(0, zs[k - 1]), zs[k - 1]},
            {(x0 + x1) / 2, h, zs[k]}, x1 - x0, 0.5f, 0, ground, false);
    }
  }
  if (map.waterBelowZ) {
    const float edge = *map.waterBelowZ;
    Box(scene, &root, "Water", {(x0 + x1) / 2, 0.02f, (edge + z0) / 2}, {x1 - x0, 0.05f, edge - z0},
        water, false);
  }
  // Low water in every ravine the profile cuts below the level ground.
  for (size_t k = 1; k + 1 < map.profile.size(); ++k) {
    const Vec2 p = map.profile[k];
    // A ravine floor is two neighbouring profile points of exactly equal height, more than 4 below
    // the first point. With the first at 0 and a floor of -6 from z = 100 to 140, the water is
    // centred at z = 120, 40 long, at a height of -5.7.
    if (p.y < map.profile.front().y - 4 && map.profile[k + 1].y == p.y) {
      const float zc = (p.x + map.profile[k + 1].x) / 2, len = map.profile[k + 1].x - p.x;
      Box(scene, &root, "River", {(x0 + x1) / 2, p.y + 0.3f, zc}, {x1 - x0, 0.05f, len}, water,
          false);
    }
  }

  // The closed edge: walls all round the district.
  {
    GameObject& walls = scene.CreateObject("DistrictEdge", &root);
    const float h = 3, t = 1.5f;
    const float cx = (map.minX + map.maxX) / 2, cz = (map.minZ + map.maxZ) / 2;
    const float w = map.maxX - map.minX, d = map.maxZ - map.minZ;
    const float yn = map.GroundAt(0, map.maxZ), ys = map.GroundAt(0, map.minZ);
    Box(scene, &walls, "EdgeWall", {cx, ys + h / 2, map.minZ}, {w, h, t}, railing, true);
    Box(scene, &walls, "EdgeWall", {cx, yn + h / 2, map.maxZ}, {w, h, t}, railing, true);
    for (float x : {map.minX, map.maxX}) {
      // Along the slope: one wall piece per stretch of the ground.
      std::vector<Vec3> pts = GroundBreaks(map, {x, ys, map.minZ}, {x, yn, map.maxZ}, false);
      // A thickness of h + 1 with lift h puts the top 3 above the ground line and the foot 1 below
      // it, so no gap opens under a wall on a slope.
      for (size_t k = 1; k < pts.size(); ++k)
        Strip(scene, &walls, "EdgeWall", pts[k - 1], pts[k], t, h + 1, h, railing, true);
    }
    (void)cz;
    (void)d;
  }

  // Streets: asphalt along every road (lengthened by half its width at both ends so crossings
  // are paved), pavement on both sides between the crossings, a dashed centre line on two-way
  // roads; bridges are solid decks with railings.
  GameObject& streets = scene.CreateObject("Streets", &root);
  for (const MapRoad& r : map.roads) {
    const MapNode &na = map.nodes[r.from], &nb = map.nodes[r.to];
    Vec3 a{na.x, na.y, na.z}, b{nb.x, nb.y, nb.z};
    Vec3 dir = b - a;
    // Length and direction are taken flat, so points made with dir keep the height of the node
    // they start from. Ground roads look their heights up again afterwards, while a bridge
    // interpolates along b - a to keep the slope between its nodes.
    dir.y = 0;
    const float len = dir.Magnitude();
    dir = dir.Normalized();
    const Vec3 right = RightOfFlat(dir);
    const float half = r.widthM / 2;
    if (r.bridge) {
      // The deck and its railings start clear of the crossings at its ends, which stay on the
      // ground.
      const float clearM = std::min(14.0f, len / 4);
      const Vec3 da = a + (b - a) * (clearM / len), db = b - (b - a) * (clearM / len);
      for (const auto& [p0, p1] : {std::pair{a - dir * half, da}, std::pair{db, b + dir * half}})
        Strip(scene, &streets, "Road", p0, p1, r.widthM, 0.05f, 0.02f, road, false);
      Strip(scene, &streets, "Bridge", da, db, r.widthM + 2, 1.0f, 0, road, true);
      for (int side = -1; side <= 1; side += 2) {
        // The deck reaches 1 beyond the asphalt on each side, and a railing 0.4 wide centred 0.6
        // out stands within that strip. Its thickness of 1.6 with lift 1.2 sinks its foot 0.4 into
        // the deck.
        const Vec3 off = right * (side * (half + 0.6f));
        Strip(scene, &streets, "BridgeRailing", da + off, db + off, 0.4f, 1.6f, 1.2f, railing,
              true);
      }
      // Pillars stand every 50 from 40 on and stop 20 short of the far node: a bridge of 150 gets
      // them at 40 and 90. Each one fills the height from the ground to the road line.
      for (float t = 40; t < len - 20; t += 50) {
        const Vec3 at = a + (b - a) * (t / len);
        const float foot = map.GroundAt(at.x, at.z);
        Box(scene, &streets, "BridgePillar", {at.x, (foot + at.y) / 2, at.z}, {3, at.y - foot, 3},
            railing, false);
      }
      continue;
    }
    std::vector<Vec3> pts = GroundBreaks(map, a - dir * half, b + dir * half, false);
    // The ends were pushed out past the nodes at the nodes' own height, so all points are put back
    // on the ground before the strips are laid.
    for (Vec3& p : pts) p.y = map.GroundAt(p.x, p.z);
    for (size_t k = 1; k < pts.size(); ++k)
      Strip(scene, &streets, "Road", pts[k - 1], pts[k], r.widthM, 0.05f, 0.02f, road, false);
    if (r.lot) continue;
    // Pavement from crossing to crossing: each side stops where it would reach onto another
    // road's asphalt.
    {
      for (int side = -1; side <= 1; side += 2) {
        const Vec3 off = right * (side * (half + kSidewalkWidthM / 2));
        // True when a pavement centred on p would stay at least 0.3 clear of every other road's
        // asphalt. It measures the flat distance to the nearest point of the other road's centre
        // line, lengthened by half its width at both ends like the asphalt itself. A road 8 wide
        // therefore needs 4 + kSidewalkWidthM / 2 + 0.3.
        auto clear = [&](Vec3 p) {
          for (const MapRoad& o : map.roads) {
            if (&o == &r) continue;
            const MapNode &oa = map.nodes[o.from], &ob = map.nodes[o.to];
            Vec3 od{ob.x - oa.x, 0, ob.z - oa.z};
            const float olen = od.Magnitude();
            od = od.Normalized();
            const Vec3 rel{p.x - oa.x, 0, p.z - oa.z};
            const float t = std::clamp(Dot(rel, od), -o.widthM / 2, olen + o.widthM / 2);
            if (Distance(rel, od * t) < o.widthM / 2 + kSidewalkWidthM / 2 + 0.3f) return false;
          }
          return true;
        };
        // Both ends move inwards in steps of 0.5 until the pavement is clear. If no point is
        // clear, from reaches len and the remaining length falls under 4, so that side gets no
        // pavement.
        float from = 0, to = len;
        while (from < len && !clear(a + dir * from + off)) from += 0.5f;
        while (to > from && !clear(a + dir * to + off)) to -= 0.5f;
        if (to - from < 4) continue;
        const Vec3 pa = a + dir * from, pb = a + dir * to;
        std::vector<Vec3> sp = GroundBreaks(map, pa + off, pb + off, false);
        for (Vec3& p : sp) p.y = map.GroundAt(p.x, p.z);
        for (size_t k = 1; k < sp.size(); ++k)
          Strip(scene, &streets, "Sidewalk", sp[k - 1], sp[k], kSidewalkWidthM, 0.14f, 0.12f,
                sidewalk, false);
      }
    }
    {
      // The centre line keeps 10 away from both nodes and is drawn only if more than 4 is left: a
      // road of 24 gets none, one of 30 gets a line of 10.
      const float clearM = 10;
      const Vec3 pa = a + dir * clearM, pb = b - dir * clearM;
      if (!r.oneway && len > 2 * clearM + 4) {
        std::vector<Vec3> cp = GroundBreaks(map, pa, pb, false);
        for (Vec3& p : cp) p.y = map.GroundAt(p.x, p.z);
        for (size_t k = 1; k < cp.size(); ++k) {
          GameObject& line = Strip(scene, &streets, "CentreLine", cp[k - 1], cp[k], 0.25f, 0.02f,
                                   0.04f, dashes, false);
          (void)line;
        }
      }
    }
  }
  dashes->mainTextureScale = {1, 12};
  for (const MapArea& a : map.areas) {
    const float y = map.GroundAt(a.x, a.z);
    Box(scene, &streets, "Yard", {a.x, y + 0.015f, a.z}, {a.w, 0.03f, a.d}, road, false);
    if (a.kind == "station") {
      // Marked bays across the yard.
      auto paint = MakeMaterial("BayLine", pal.marking);
      // Lines start 4 inside the yard's edge and repeat every 5, so a yard 28 wide gets five. They
      // cover the half towards higher z, and their underside at 0.03 rests on the top of the yard
      // slab.
      for (float x = a.x - a.w / 2 + 4; x <= a.x + a.w / 2 - 4; x += 5)
        Box(scene, &streets, "BayLine", {x, y + 0.035f, a.z + a.d / 4}, {0.2f, 0.01f, a.d / 2},
            paint, false);
    }
  }

  // Plots: buildings by kind (the desktop may place a model of that name), solid, so they close
  // the blocks; snow on the roofs in the hill town, lit shopfronts downtown.
  GameObject& blocks = scene.CreateObject("Blocks", &root);
  // Counts every plot, parks included, and picks models, colours and tree positions. Adding or
  // removing a plot in the map therefore changes the look of those that follow it.
  int n = 0;
  for (const MapPlot& p : map.plots) {
    const float y = map.GroundAt(p.x, p.z);
    const Quat rot = Quat::AngleAxis(p.yawDeg, Vec3::Up());
    if (p.kind == "park") {
      GameObject& park = Place(scene, "Park", &blocks, {p.x, y + 0.03f, p.z}, rot);
      Shape(park, MeshShape::Box, {p.w, 0.06f, p.d}, lawn);
      for (int t = 0; t < 12; ++t) {
        // Offsets of up to half the plot, scaled by 0.9, keep the trunks within 45% of its width
        // and depth from the middle.
        const float u = Hash01(n, t, 3) - 0.5f, v = Hash01(t, n, 5) - 0.5f;
        GameObject& tree =
            Place(scene, "Tree", &blocks, {p.x + u * p.w * 0.9f, y, p.z + v * p.d * 0.9f});
        static const char* kTrees[] = {"tree", "tree_birch", "tree", "pine"};
        // Plain trees fill two of the four slots, so a park's 12 trees are always 6 plain, 3 birch
        // and 3 pine. Heights run from 6 to 9.
        Model(tree, kTrees[(t + n) % 4], {leaves, trunk}, {3, 6 + 3 * Hash01(t, t, n), 3});
      }
      ++n;
      continue;
    }
    const float base = y - 2;  // sunk a little, for the slopes
    // The extra 2 in height makes up for the sunken base, so the roof still ends p.h above the
    // ground. With y = 5 and p.h = 10 the box runs from 3 to 15, centred at 9.
    GameObject& b = Place(scene, "Plot_" + p.kind, &blocks, {p.x, base + (p.h + 2) / 2, p.z}, rot);
    b.AddComponent<BoxCollider>().size = {p.w, p.h + 2, p.d};
    // The building model stands on the plot's ground, stretched to the plot; shops put a row of
    // shopfronts on the faces along the streets (the plot's front and back).
    const std::string model = PlotModel(p, n);
    GameObject& house = PlaceWorld(scene, "Building", &b, {p.x, base, p.z}, rot);
    Model(house, model, {buildings[n & 3]}, {p.w, p.h + 2, p.d});
    // A prefix test: shops that already got a shop model take no extra fronts.
    if (p.kind == "shop" && model.rfind("building_shop_", 0) != 0) {
      for (int side = -1; side <= 1; side += 2) {
        // The offset is turned with the plot and lies 0.05 outside the wall, so the front is not
        // buried in it. The back one is turned by 180 degrees to face outwards.
        const Vec3 face = rot * Vec3{0, 0, side * (p.d / 2 + 0.05f)};
        GameObject& front = PlaceWorld(scene, "Shopfront", &b, {p.x + face.x, y, p.z + face.z},
                                       rot * Quat::AngleAxis(side > 0 ? 0.0f : 180.0f, Vec3::Up()));
        Model(front, "building_shopfront", {shopfront}, {p.w, 4.5f, 1.6f});
      }
    }
    ++n;
  }

  // The far skyline and hills, kept around the camera inside the fog: no edge of the world
  // shows past the last block. (The ring is 1500 m across as modelled: drawn some 400 m, low.)
  {
    GameObject& ring = Place(scene, "Horizon", &root, {0, -2, 0});
    Model(ring, "horizon", {}, {490, 34, 490});
    ring.AddComponent<HorizonFollow>();
  }

  // Traffic lights at the lit junctions: a pole at the right of each way in, its lamp showing
  // that way's signal.
  {
    GameObject& signals = scene.CreateObject("TrafficLights", &root);
    auto& heads = signals.AddComponent<SignalHeads>();
    heads.map = shared;
    auto lit = [](const char* name, Color c) {
      auto m = MakeMaterial(name, c);
      m->emission = 1;
      return m;
    };
    heads.red = lit("SignalRed", {0.95f, 0.1f, 0.08f, 1});
    heads.amber = lit("SignalAmber", {1, 0.65f, 0.05f, 1});
    heads.green = lit("SignalGreen", {0.1f, 0.9f, 0.3f, 1});
    // Going node by node puts the heads of one junction next to each other in the list, which
    // SignalHeads uses to work out each signal once.
    for (size_t i = 0; i < map.nodes.size(); ++i) {
      const MapNode& n = map.nodes[i];
      if (!n.lights) continue;
      for (const MapRoad& r : map.roads) {
        int other = r.from == static_cast<int>(i) ? r.to
                    : r.to == static_cast<int>(i) ? r.from
                                                  : -1;
        if (other < 0) continue;
        if (r.oneway && r.from == static_cast<int>(i)) continue;  // no way in along it
        const MapNode& o = map.nodes[other];
        Vec3 in{n.x - o.x, 0, n.z - o.z};
        in = in.Normalized();
        const Vec3 right = RightOfFlat(in);
        // Stands back from the junction and to the right of the asphalt. For a road 8 wide
        // entering a node at the origin along +z, this gives x = 5 and z = -7.
        const Vec3 at = Vec3{n.x, n.y, n.z} - in * (r.widthM / 2 + 3) + right * (r.widthM / 2 + 1);
        GameObject& pole = Place(scene, "SignalPole", &signals, at + Vec3{0, 2, 0});
        Shape(pole, MeshShape::Box, {0.2f, 4, 0.2f}, pole_);
        // Turned against the way in, so that the lamp faces the drivers who approach it.
        GameObject& lamp =
            Place(scene, "SignalLamp", &signals, at + Vec3{0, 4.2f, 0}, Quat::LookRotation(-in));
        heads.heads.push_back({&Shape(lamp, MeshShape::Box, {0.5f, 0.5f, 0.3f}, heads.green),
                               static_cast<int>(i), in});
      }
    }
  }

  // Street lights at the nodes.
  GameObject& lamps = scene.CreateObject("StreetLights", &root);
  int k = 0;
  for (const MapNode& node : map.nodes) {
    // Nodes 0, 2, 4 and so on get a street light. The furniture loop steps by 4 with the same
    // offset from the node, so each bench and bin stands by one; a change to either step must keep
    // them matched.
    if (k++ % 2) continue;
    GameObject& l = Place(scene, "StreetLight", &lamps, {node.x + 9, node.y, node.z + 9});
    Model(l, "streetlight", {pole, lamp}, {0.3f, 7, 0.3f});
    // Only the night district gets real point lights; in the others the lamp material's faint glow
    // is all there is.
    if (night) {
      GameObject& bulb = Place(scene, "Lamp", &l, {-1.2f, 6.8f, -1.2f});
      auto& light = bulb.AddComponent<Light>();
      light.type = LightType::Point;
      light.color = {1, 0.85f, 0.55f, 1};
      light.intensity = 1.5f;
      light.range = 22;
    }
  }
  // Street furniture: a bench and a bin by some of the street lights.
  {
    GameObject& furniture = scene.CreateObject("StreetFurniture", &root);
    for (size_t i = 0; i < map.nodes.size(); i += 4) {
      const MapNode& node = map.nodes[i];
      Model(Place(scene, "Bench", &furniture, {node.x + 9, node.y, node.z + 13},
                  Quat::AngleAxis(-90, Vec3::Up())),
            "bench", {});
      Model(Place(scene, "Bin", &furniture, {node.x + 9.6f, node.y, node.z + 10.6f}), "bin", {});
    }
  }
  if (snow) {
    GameObject& fall = scene.CreateObject("Snowfall", &root);
    auto& fx = fall.AddComponent<ParticleEffect>();
    fx.kind = "snow";
    fx.rate = 400;
    fx.areaSize = {80, 30, 80};
  }
}

}  // namespace bl::scenes
