/*
 * Assembles the whole bus game scene in one pass and wires its parts to the level manager. The
 * order matters: the manager comes first because sounds, HUD and buses are stored in it or built
 * from it, the cameras and HUD precede the buses that are handed them, and the buses and district
 * maps precede the levels that use both. Objects that travel with the bus are gathered in one list
 * and given to the rig. A map or level that fails to load is logged and the build carries on.
 */
#include "scenes/bus_game_scene.h"

#include <string>
#include <vector>

#include "levels/directional_arrow.h"
#include "levels/game_managar.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "presentation/passenger_cams.h"
#include "runtime/asset_dir.h"
#include "scenes/build_helpers.h"
#include "scenes/bus_level_builder.h"
#include "scenes/bus_rig.h"
#include "scenes/bus_vehicle_builder.h"
#include "scenes/city_map.h"
#include "scenes/district_map.h"
#include "scenes/drivable_area.h"
#include "scenes/environment.h"
#include "scenes/ghost.h"
#include "scenes/hud_builder.h"
#include "scenes/level_data.h"
#include "scenes/replay_buttons.h"
#include "scenes/sound_rig.h"

namespace bl::scenes {

namespace {

// Sound objects found by name, with their clips (assets/sounds).
struct NamedSound {
  const char* object;
  const char* clip;
  float lengthS;
};
// The object names are lookup keys, so a spelling corrected here alone would break the lookup.
constexpr NamedSound kSounds[] = {
    {"Bus_Collision", "collision", 0.5f},
    {"Pessenger_entring", "Pessenger_entring", 2.2f},
    {"Goto_Destination", "Goto_Destination", 2.6f},
    {"Dropping_Pessengers", "Dropping_Pessengers", 2.6f},
    {"GoForNextJob", "GoForNextJob", 2.2f},
    {"GaurdGreetings", "greetings", 2.4f},
};

void BuildSounds(Scene& s, Game_Managar& gm) {
  GameObject& audio = s.CreateObject("Sounds");
  for (const NamedSound& n : kSounds) {
    auto& src = s.CreateObject(n.object, &audio).AddComponent<AudioSource>();
    src.clip = AudioClip{n.clip, n.lengthS};
  }
  // Footsteps sound while their source is switched on.
  auto& steps = s.CreateObject("Footsteps", &audio).AddComponent<AudioSource>();
  steps.clip = AudioClip{"footsteps", 1.0f};
  steps.loop = true;
  steps.playOnEnable = true;
  // Off from the start; since playOnEnable is set, enabling the source is enough to begin the
  // loop.
  steps.SetEnabled(false);

  auto& music = s.CreateObject("MusicSound", &audio).AddComponent<AudioSource>();
  music.clip = AudioClip{"music_level", 19.2f};
  music.loop = true;
  music.playOnEnable = true;
  music.volume = 0.6f;
  // The pause panel's sliders drive these two: they set the levels of music and effects.
  music.group = AudioGroup::Music;
  music.leadsGroup = true;
  gm.MusicSound = &music;
  auto& click = s.CreateObject("ButtonClick", &audio).AddComponent<AudioSource>();
  click.leadsGroup = true;
  gm.ButtonClick = &click;
  gm.NextBtnClip = AudioClip{"click", 0.05f};
  gm.BackBtnClip = AudioClip{"click", 0.05f};
  gm.LevelBtnClip = AudioClip{"coins", 0.45f};
  gm.BusHorns = {AudioClip{"horn", 0.9f}, AudioClip{"horn2", 1.2f}};
}

// Sets up one cut-scene camera in the bus's frame and adds it, with its viewpoints, to the riders.
// The target must already be placed, because the first look direction is worked out from its local
// position; camera and target both sit at the scene root, so their local positions share a frame.
PassengerCutsceneCam& CutsceneCam(Scene& s, PassengerCutsceneCam& cam, Vec3 startLocal,
                                  std::vector<Vec3> views, GameObject& target,
                                  std::vector<Ref<GameObject>>& riders) {
  GameObject& o = cam.gameObject();
  o.transform().SetLocalPosition(startLocal);
  o.transform().SetLocalRotation(Looking(startLocal, target.transform().localPosition()));
  // The viewpoints are root objects and not children of the camera, so the camera can move towards
  // them without dragging them along.
  for (size_t i = 0; i < views.size(); ++i)
    cam.waypoints.push_back(&Place(s, o.name() + "View" + std::to_string(i), nullptr, views[i]));
  for (const auto& w : cam.waypoints) riders.push_back(w);
  cam.Target = &target;
  cam.animSpeedd = 1.4f;
  cam.minStopDistance = 0.3f;
  riders.push_back(&o);
  return cam;
}

// Snow heaps along the verges of the hill town's streets, shown in the snow levels only.
GameObject& BuildSnowObj(Scene& s, const DistrictMap* map) {
  // Without a map the group is still returned, only empty, so the manager's SnowObj is set either
  // way.
  GameObject& snow = s.CreateObject("SnowObj");
  auto white = MakeMaterial("SnowHeap", {0.95f, 0.96f, 0.99f, 1}, "snow");
  if (map) {
    for (const MapRoad& r : map->roads) {
      if (r.bridge || r.lot) continue;
      const MapNode &a = map->nodes[r.from], &b = map->nodes[r.to];
      Vec3 d{b.x - a.x, 0, b.z - a.z};
      const float len = d.Magnitude();
      if (len < 40) continue;
      d = d.Normalized();
      // The direction turned a quarter to the right: a road along +z (0, 0, 1) gives (1, 0, 0),
      // which is +x.
      const Vec3 right{d.z, 0, -d.x};
      for (int side = -1; side <= 1; side += 2) {
        // One heap per 28 m on each side. On a 70 m road t takes 14 and 42, so the 12 m heaps are
        // centred at 21 m and 49 m and the first begins 15 m from the road's start node.
        for (float t = 14; t + 14 <= len; t += 28) {
          // The last 0.8 m is half the heap's width, which puts its inner edge on the outer edge
          // of the sidewalk.
          Vec3 at = Vec3{a.x, 0, a.z} + d * (t + 7) +
                    right * (side * (r.widthM / 2 + kSidewalkWidthM + 0.8f));
          // Raised by half the heap's 0.7 m height, so that it rests on the ground.
          at.y = map->GroundAt(at.x, at.z) + 0.35f;
          GameObject& heap = Place(s, "SnowHeap", &snow, at, Quat::LookRotation(d));
          Shape(heap, MeshShape::Box, {1.6f, 0.7f, 12}, white);
        }
      }
    }
  }
  snow.SetActive(false);
  return snow;
}

}  // namespace

void BuildBusGameScene(Scene& s) { BuildBusGameScene(s, {}); }

void BuildBusGameScene(Scene& s, const BusGameSceneOptions& options) {
  const std::string assets =
      options.assetDir.empty() ? std::string(rt::AssetDir()) : options.assetDir;
  BuildGhostBus(s);

  // The level manager; its own source sounds the horn.
  GameObject& managerObj = s.CreateObject("Game_Managar");
  auto& hornSource = managerObj.AddComponent<AudioSource>();
  auto& gm = managerObj.AddComponent<Game_Managar>();
  gm.HornSource = &hornSource;
  Engine& engine = managerObj.engine();
  AddStoredAudioLevels(s);
  BuildSounds(s, gm);

  // Cameras. The drive camera follows the chosen bus; the others ride on it (below).
  GameObject& driveCam = Place(s, "DriveCam", nullptr, {0, 5, -16});
  driveCam.AddComponent<Camera>().farClip = 700;
  auto& follow = driveCam.AddComponent<FollowCamera>();
  GameObject& pickCamObj = s.CreateObject("PessengerCamPick");
  // Both cut-scene cameras and the finish camera get depth 1 and start inactive, which leaves the
  // drive camera as the only active one of the four.
  pickCamObj.AddComponent<Camera>().depth = 1;
  auto& pickCam = pickCamObj.AddComponent<PassengerLerpCam>();
  pickCamObj.SetActive(false);
  GameObject& dropCamObj = s.CreateObject("PessengerCamDrop");
  dropCamObj.AddComponent<Camera>().depth = 1;
  auto& dropCam = dropCamObj.AddComponent<PassengerDropCam>();
  dropCamObj.SetActive(false);
  const Vec3 endCamAt{-7, 4, 16};
  // In the bus's frame this stands 16 m ahead and 7 m to the left, looking back at a point 1.5 m
  // above the bus's origin.
  GameObject& endCam =
      Place(s, "CheckpointEndCam", nullptr, endCamAt, Looking(endCamAt, {0, 1.5f, 0}));
  endCam.AddComponent<Camera>().depth = 1;
  endCam.SetActive(false);

  // What rides on the chosen bus, authored in a bus's frame: the arrow and its two placements,
  // the cut-scene cameras with their viewpoints and target, the finish camera.
  std::vector<Ref<GameObject>> riders;
  GameObject& arrowObj = Place(s, "Directional_Arrow", nullptr, {0, 4.4f, 0.5f});
  Model(arrowObj, "guidance_arrow", {MakeMaterial("Arrow", {0.15f, 0.95f, 0.3f, 1})});
  auto& arrow = arrowObj.AddComponent<Directional_Arrow>();
  // The same pose as the arrow's own, so this placement matches where the arrow starts. The tunnel
  // placement is 0.9 m lower and 3 m further forward.
  GameObject& arrowDefault = Place(s, "DefaultTransformArrow", nullptr, {0, 4.4f, 0.5f});
  GameObject& arrowTunnel = Place(s, "NewTransformArrow", nullptr, {0, 3.5f, 3.5f});
  riders.insert(riders.end(), {&arrowObj, &arrowDefault, &arrowTunnel, &endCam});
  // Must be made before the two CutsceneCam calls, which aim their cameras at it.
  GameObject& doorTarget = Place(s, "DoorTarget", nullptr, kBusDoorLocal + Vec3{0, 1.3f, 0});
  riders.push_back(&doorTarget);
  CutsceneCam(s, pickCam, {9, 4.5f, 16}, {{8, 3.2f, 10}, {6.5f, 2.2f, 6.5f}}, doorTarget, riders);
  // The drop-off view stays behind the door and inside the stop's shelter (8.6 m to the right of
  // the bus, 2.75 m high), so its roof never comes between the camera and the door.
  CutsceneCam(s, dropCam, {4, 6.5f, -12}, {{6.2f, 3.4f, -3.5f}, {5.6f, 2.3f, 0.2f}}, doorTarget,
              riders);

  BusHud hud = BuildBusHud(s, gm);
  AddReplayButtons(s, gm);

  BusSceneRefs refs{&driveCam, &pickCamObj, &dropCamObj, &endCam, hud};
  // Filled before any level is built, because each level's destination sign takes this list.
  gm.AllBuses = BuildBuses(s, refs);

  auto& rig = s.CreateObject("BusRig").AddComponent<SelectedBusRig>();
  // The rig receives the list as it stands here, so a new rider has to be added above this line.
  rig.riders = riders;
  rig.driveCam = &follow;

  // The districts' maps: every level's route must run along its district's roads.
  std::shared_ptr<const DistrictMap> maps[4];
  // The index is the EnvironmentKind value, and later lookups rely on that. A map that fails to
  // load stays null: its levels are then built without the route check, and the snow heaps are
  // left out if it is the snow map.
  for (int m = 0; m < 4; ++m) {
    const std::string env(EnvironmentName(static_cast<EnvironmentKind>(m)));
    MapLoadResult loaded = LoadDistrictMap(DistrictMapPath(assets, env));
    if (loaded.map)
      maps[m] = std::make_shared<const DistrictMap>(std::move(*loaded.map));
    else
      engine.log().Error(loaded.error);
  }
  gm.SnowObj = &BuildSnowObj(s, maps[static_cast<int>(EnvironmentKind::Snow)].get());
  {
    // Off the streets for a second, the level is lost.
    auto& watch = s.CreateObject("DrivableArea").AddComponent<DrivableAreaWatch>();
    // The array is local to this function, so the callback keeps its own shared pointers, which
    // hold the maps alive for as long as it exists.
    std::vector<std::shared_ptr<const DistrictMap>> byMode(maps, maps + 4);
    watch.chooseMap = [byMode] {
      const Game_Managar* m = Game_Managar::Instance.get();
      const int mode = m ? m->Mode : -1;
      // Modes 0 to 3 pick the map of the same index. Mode 4 uses the Day map, which the parking
      // levels are also built on, and anything else, including a missing manager (-1), yields no
      // map.
      if (mode >= 0 && mode < 4) return byMode[static_cast<size_t>(mode)];
      return mode == 4 ? byMode[static_cast<size_t>(EnvironmentKind::Day)]
                       : std::shared_ptr<const DistrictMap>();
    };
    watch.vehicle = [] {
      Game_Managar* m = Game_Managar::Instance.get();
      return m ? m->PlayerBus.get() : nullptr;
    };
    watch.ended = [] {
      Game_Managar* m = Game_Managar::Instance.get();
      // A missing manager counts as ended, just like a visible complete or fail panel.
      return !m || (m->LevelCompletePenal && m->LevelCompletePenal->activeInHierarchy()) ||
             (m->LevelFailPenal && m->LevelFailPenal->activeInHierarchy());
    };
    watch.fail = [] {
      if (Game_Managar* m = Game_Managar::Instance.get()) m->LevelFailedBy(FailCause::OffRoad);
    };
  }
  {
    // A logged marker over the central crossing, armed in the snow levels only.
    GameObject& marker = Place(s, "CheckpointCollider", nullptr, {0, 0, 0});
    marker.SetTag("chk");
    auto& box = marker.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {kRoadWidthM, 5, kRoadWidthM};
    // Half the box's height of 5, so that its underside lies at ground level.
    box.center = {0, 2.5f, 0};
    box.SetEnabled(false);
  }

  // One group per level, indexed alike with its start point. A level file that cannot be read
  // leaves an empty group in its place.
  LevelContext ctx{&driveCam, hud, &arrow, &arrowDefault, &arrowTunnel, {}};
  // Loads one level, checks its route, builds its group and appends the group and start point to
  // the given arrays. A route number of 0 means the level gets no destination sign.
  auto build = [&](const std::string& path, const std::string& name,
                   std::vector<Ref<GameObject>>& groups, std::vector<Ref<GameObject>>& starts,
                   const std::shared_ptr<const DistrictMap>& map, int routeNumber) {
    LevelLoadResult r = LoadLevelFile(path);
    if (r.level && map) {
      // A route that leaves the district's roads is handled like an unreadable file: the level is
      // dropped and the error names the file and the field.
      if (RouteCheck c = CheckRouteOnMap(r.level->routeNodes, *map); !c.ok()) {
        r.error = path + ": field '" + c.field + "': " + c.what;
        r.level.reset();
      }
    }
    // The context is shared by all levels, so the map has to be replaced before each one is built.
    ctx.map = map;
    LevelGroup g = r.level ? BuildBusLevel(s, *r.level, ctx, name) : BuildEmptyLevel(s, name);
    if (!r.level) engine.log().Error(r.error);
    if (r.level && routeNumber > 0) {
      // The route's far end: the last stop the level is won at.
      std::string lastStop;
      // The first stop's name is a fallback that any final stop overwrites, the latest one
      // winning: A, B (final), C (final) gives C, and a list with no final stop gives A.
      for (const StopData& stop : r.level->stops)
        if (stop.final || lastStop.empty()) lastStop = stop.name;
      const std::string text = RouteSignText(routeNumber, lastStop);
      auto& sign = g.group->AddComponent<DestinationSign>();
      sign.sign = MakeMaterial("Sign" + name, Color::White(), "route:" + text);
      sign.buses = gm.AllBuses;
    }
    // Appended for failed levels too; otherwise every later level would move down one index and no
    // longer match its number.
    groups.push_back(g.group);
    starts.push_back(g.start);
  };
  // Holds references, so build appends straight into the manager's own arrays.
  struct ModeArrays {
    EnvironmentKind env;
    std::vector<Ref<GameObject>>& groups;
    std::vector<Ref<GameObject>>& starts;
  };
  ModeArrays modes[] = {{EnvironmentKind::Night, gm.NightLevels, gm.NightLevelsPos},
                        {EnvironmentKind::Autumn, gm.AutumnLevels, gm.AutumnLevelsPos},
                        {EnvironmentKind::Snow, gm.SnowLevels, gm.SnowLevelsPos},
                        {EnvironmentKind::Day, gm.DayLevels, gm.DayLevelsPos}};
  for (ModeArrays& m : modes) {
    const std::string env(EnvironmentName(m.env));
    // The route number is built from the kind and the level: kind 0 with i = 2 gives (0 + 1) * 10
    // + 2 + 1 = 13. Numbers stay distinct while a kind has at most ten levels.
    for (int i = 0; i < kBusLevelsPerEnvironment; ++i)
      build(LevelFilePath(assets, "bus", env, i), env + "Level" + std::to_string(i), m.groups,
            m.starts, maps[static_cast<int>(m.env)], (static_cast<int>(m.env) + 1) * 10 + i + 1);
  }
  // Parking levels are checked against the Day map and pass route number 0.
  for (int i = 0; i < kParkingLevels; ++i)
    build(LevelFilePath(assets, "parking", "", i), "ParkingLevel" + std::to_string(i),
          gm.AdventureBusParkingLevels, gm.AdventureBusParkingLevelsPos,
          maps[static_cast<int>(EnvironmentKind::Day)], 0);
}

}  // namespace bl::scenes
