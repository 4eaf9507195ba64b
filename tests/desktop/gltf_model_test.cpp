// Model files: every model the scenes name is a file that loads with the nodes the game turns,
// and a bad file gives one clear line and a stand-in instead of a crash.
#include "desktop/gltf_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "desktop/model_motion.h"
#include "desktop/model_skin.h"
#include "desktop/models.h"
#include "desktop/textures.h"
#include "platform/render.h"
#include "runtime/memory_store.h"
#include "runtime/runtime.h"
#include "scenes/game_scenes.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"

namespace bl::desktop {
namespace {

const std::string kModelDir = std::string(BL_SOURCE_DIR) + "/assets/models";

const ModelFileEntry* EntryOf(std::string_view name) {
  for (const ModelFileEntry& s : ModelFileEntries())
    if (name == s.name) return &s;
  return nullptr;
}

// The parts a model must have for the game to move it, by the channel each node drives.
struct Expect {
  const char* name;
  std::vector<Channel> channels;
  size_t maxTriangles;
};

const std::vector<Channel> kBus = {Channel::Body,         Channel::DoorFront, Channel::WheelFL,
                                   Channel::WheelFR,      Channel::WheelRL,   Channel::WheelRR,
                                   Channel::SteeringWheel};

const std::vector<Channel> kCar = {Channel::WheelFL, Channel::WheelFR, Channel::WheelRL,
                                   Channel::WheelRR};

// People move by their skins (PeopleAreFiguresWeightedToTheirJoints), not by parts.
const std::vector<Channel> kPerson = {};

const Expect kExpected[] = {
    {"bus", kBus, 9000},
    {"bus_city", kBus, 9000},
    {"bus_articulated", kBus, 12000},
    {"bus_double", kBus, 10000},
    {"bus_midi", kBus, 8000},
    {"bus_coach", kBus, 9000},
    {"bus_electric", kBus, 9000},
    {"car_hatchback", kCar, 3000},
    {"car_saloon", kCar, 3000},
    {"car_taxi", kCar, 3000},
    {"car_van", kCar, 3000},
    {"car_pickup", kCar, 3000},
    {"truck_delivery", kCar, 3000},
    {"passenger", kPerson, 1500},
    {"passenger_1", kPerson, 1500},
    {"passenger_2", kPerson, 1500},
    {"passenger_3", kPerson, 1500},
    {"passenger_4", kPerson, 1500},
    {"passenger_5", kPerson, 1500},
    {"passenger_6", kPerson, 1500},
    {"guard", kPerson, 1500},
    {"building_shop_1", {}, 1500},
    {"building_shop_2", {}, 1500},
    {"building_flats_1", {}, 1500},
    {"building_flats_2", {}, 1500},
    {"building_office_1", {}, 1500},
    {"building_office_2", {}, 1500},
    {"building_house_1", {}, 1500},
    {"building_depot", {}, 1500},
    {"building_shopfront", {}, 600},
    {"truck", kCar, 4000},
    {"trailer_box", {}, 3000},
    {"trailer_tanker", {}, 3000},
    {"trailer_flat", {}, 3000},
    {"cargo_crates", {}, 2000},
    {"cargo_logs", {}, 2000},
    {"cargo_pipes", {}, 3000},
    {"cargo_container", {}, 2000},
    {"bus_stop", {}, 1000},
    {"streetlight", {}, 400},
    {"traffic_light", {}, 600},
    {"sign_speed", {}, 400},
    {"sign_bus", {}, 400},
    {"bench", {}, 600},
    {"bin", {}, 300},
    {"fence", {}, 600},
    {"railing", {}, 400},
    {"tree", {}, 1000},
    {"pine", {}, 400},
    {"tree_birch", {}, 800},
    {"checkpost", {}, 600},
    {"checkpost_gate", {Channel::Gate}, 600},
    {"tunnel", {}, 1200},
    {"horizon", {}, 4000},
};

TEST(ModelFiles, EveryModelTheScenesNameLoadsWithItsNodes) {
  for (const Expect& e : kExpected) {
    SCOPED_TRACE(e.name);
    const ModelFileEntry* entry = EntryOf(e.name);
    ASSERT_NE(entry, nullptr) << "no file entry";
    Model m;
    std::string error;
    ASSERT_TRUE(LoadGltfModel(kModelDir + "/" + entry->file, *entry, m, error)) << error;
    EXPECT_EQ(m.name, e.name);
    std::set<Channel> have;
    for (const ModelPart& p : m.parts) have.insert(p.channel);
    for (Channel c : e.channels) EXPECT_TRUE(have.count(c)) << "channel " << static_cast<int>(c);
    EXPECT_GT(m.triangleCount(), 50u);
    EXPECT_LE(m.triangleCount(), e.maxTriangles);
    // Standing on its ground, facing +z.
    EXPECT_NEAR(m.nativeBounds.min.y, 0, 0.05);
    EXPECT_GT(m.nativeBounds.max.z, 0);
  }
  // Every entry is covered above: a new model file gets its expectations here too.
  std::set<std::string> listed;
  for (const Expect& e : kExpected) listed.insert(e.name);
  for (const ModelFileEntry& s : ModelFileEntries()) EXPECT_TRUE(listed.count(s.name)) << s.name;
}

// Far buildings are drawn as their blocks, far vehicles as their parts merged on a grid: each
// far mesh fills its model's bounds with a small part of its triangles; a far vehicle keeps
// every kind of lamp it has (what it is seen by at night) and samples no texture; other things
// keep their parts at any distance.
TEST(ModelFiles, FarMeshesAreBlocksForBuildingsAndMergedPartsForVehicles) {
  for (const ModelFileEntry& entry : ModelFileEntries()) {
    const std::string name = entry.name;
    SCOPED_TRACE(name);
    Model m;
    std::string error;
    ASSERT_TRUE(LoadGltfModel(kModelDir + "/" + entry.file, entry, m, error)) << error;
    const bool building = name.rfind("building_", 0) == 0 && name != "building_shopfront";
    const bool vehicle = name.rfind("bus", 0) == 0 && name != "bus_stop";
    const bool car = name.rfind("car_", 0) == 0 || name.rfind("truck", 0) == 0;
    const FarKind want = building           ? FarKind::Building
                         : (vehicle || car) ? FarKind::Vehicle
                                            : FarKind::None;
    ASSERT_EQ(m.far, want);
    ASSERT_EQ(m.farMesh.indices.empty(), want == FarKind::None);
    if (want == FarKind::None) continue;
    EXPECT_LE(m.farMesh.triangleCount() * (building ? 10 : 2), m.triangleCount());
    const Bounds far = m.farMesh.bounds();
    Bounds parts;  // what the far mesh stands for: the sign is left out
    std::set<uint8_t> lamps, farLamps;
    for (const ModelPart& p : m.parts)
      for (const Vertex& v : p.mesh.vertices) {
        if (p.routeSign) continue;
        parts.Add({v.px, v.py, v.pz});
        if (v.glow) lamps.insert(v.glow);
      }
    const float tolerance = building ? 0.01f : kFarVehicleCellM;
    for (int axis = 0; axis < 3; ++axis) {
      auto at = [axis](Vec3 v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
      const Bounds& ref = building ? m.nativeBounds : parts;
      EXPECT_NEAR(at(far.min), at(ref.min), tolerance) << "axis " << axis;
      EXPECT_NEAR(at(far.max), at(ref.max), tolerance) << "axis " << axis;
    }
    if (building) continue;
    for (const Vertex& v : m.farMesh.vertices) {
      EXPECT_FALSE(v.bits & kBitTextured);
      if (v.glow) farLamps.insert(v.glow);
    }
    EXPECT_EQ(farLamps, lamps);
    EXPECT_FALSE(lamps.empty());
  }
}

TEST(ModelFiles, BusesDifferInShapeAndHaveTheirPartsWhereTheGameExpects) {
  const ModelFileEntry* city = EntryOf("bus_city");
  ASSERT_NE(city, nullptr);
  std::set<std::pair<int, int>> sizes;  // length and height in decimetres
  for (const char* name :
       {"bus_city", "bus_articulated", "bus_double", "bus_midi", "bus_coach", "bus_electric"}) {
    SCOPED_TRACE(name);
    Model m;
    std::string error;
    ASSERT_TRUE(LoadGltfModel(kModelDir + "/" + EntryOf(name)->file, *EntryOf(name), m, error))
        << error;
    Vec3 s = m.nativeBounds.size();
    sizes.insert({static_cast<int>(s.z * 10), static_cast<int>(s.y * 10)});
    for (const ModelPart& p : m.parts) {
      // Left wheels on the left (−x), front wheels ahead of the rear ones, doors on the right.
      const bool front = p.channel == Channel::WheelFL || p.channel == Channel::WheelFR;
      const bool wheel = p.channel >= Channel::WheelFL && p.channel <= Channel::WheelRR;
      if (p.channel == Channel::WheelFL || p.channel == Channel::WheelRL) {
        EXPECT_LT(p.pivot.x, 0);
      }
      if (p.channel == Channel::WheelFR || p.channel == Channel::WheelRR) {
        EXPECT_GT(p.pivot.x, 0);
      }
      if (front) {
        EXPECT_GT(p.pivot.z, 1.0f);
      } else if (wheel) {
        EXPECT_LT(p.pivot.z, 1.0f);
      }
      if (p.channel == Channel::DoorFront || p.channel == Channel::DoorRear) {
        EXPECT_GT(p.pivot.x, 1.0f);
      }
      if (wheel) {
        EXPECT_NEAR(p.pivot.y, 0.5f, 0.05f);
      }
    }
    // Passengers board at kBusDoorLocal (z 4.35): some door of every bus is there.
    bool doorThere = false;
    for (const ModelPart& p : m.parts)
      doorThere |= (p.channel == Channel::DoorFront || p.channel == Channel::DoorRear) &&
                   std::fabs(p.pivot.z - 4.35f) < 0.3f;
    EXPECT_TRUE(doorThere);
    EXPECT_NEAR(m.wheelRadius, 0.5f, 0.05f);
    EXPECT_TRUE(m.needsVehicle);
    // The destination signs: the front, side and rear faces each show their whole board at
    // the board's proportions (a square dot stays square), front and rear reading left to right.
    ASSERT_TRUE(m.hasRouteSign);
    struct Face {
      const char* what;
      SignBoard board;
      float uMin = 1e9f, uMax = -1e9f, vMin = 1e9f, vMax = -1e9f;
      float aMin = 1e9f, aMax = -1e9f, yMin = 1e9f, yMax = -1e9f;  // across (m), up (m)
      float uAtLeft = 0;                                           // u at its leftmost vertex
      int vertices = 0;
    };
    Face faces[] = {{"front", kSignFront}, {"rear", kSignRear}, {"side", kSignSide}};
    for (const ModelPart& p : m.parts) {
      if (!p.routeSign) continue;
      for (const Vertex& v : p.mesh.vertices) {
        // Outward faces only: the front and rear signs face along z, the side one (by the door,
        // above |x| 1.1 m) faces out.
        Face* f = nullptr;
        float across = 0;  // from the face's left as seen in front of it
        if (std::fabs(v.nz) > 0.9f && std::fabs(v.px) < 1.1f) {
          const bool ahead = v.pz > m.nativeBounds.center().z;
          if (ahead != (v.nz > 0)) continue;  // the inner side of the sign
          f = ahead ? &faces[0] : &faces[1];
          across = ahead ? -v.px : v.px;
        } else if (std::fabs(v.nx) > 0.9f && std::fabs(v.px) > 1.1f && (v.nx > 0) == (v.px > 0)) {
          f = &faces[2];
          across = v.nx > 0 ? v.pz : -v.pz;
        } else {
          continue;
        }
        ++f->vertices;
        f->uMin = std::min(f->uMin, v.u);
        f->uMax = std::max(f->uMax, v.u);
        f->vMin = std::min(f->vMin, v.v);
        f->vMax = std::max(f->vMax, v.v);
        f->yMin = std::min(f->yMin, v.py);
        f->yMax = std::max(f->yMax, v.py);
        if (across < f->aMin) f->uAtLeft = v.u;
        f->aMin = std::min(f->aMin, across);
        f->aMax = std::max(f->aMax, across);
      }
    }
    for (const Face& f : faces) {
      ASSERT_GT(f.vertices, 0) << name << " has no " << f.what << " sign";
      const std::string what = std::string(name) + " " + f.what;
      // The whole board and nothing of the next one: v spans the board's rows.
      EXPECT_NEAR(f.vMin * kSignHeight, f.board.y0, 0.01) << what;
      EXPECT_NEAR(f.vMax * kSignHeight, f.board.y0 + f.board.height, 0.01) << what;
      // The whole text: u covers 0..1, more on a face longer than its board, centred.
      EXPECT_LE(f.uMin, 1e-4f) << what;
      EXPECT_GE(f.uMax, 1 - 1e-4f) << what;
      EXPECT_NEAR(f.uMin + f.uMax, 1, 1e-3f) << what;
      EXPECT_FLOAT_EQ(f.uAtLeft, f.uMin) << what << " reads right to left";
      // Proportions: texels per metre the same across and up.
      const float across = (f.uMax - f.uMin) * kSignWidth / (f.aMax - f.aMin);
      const float up = (f.vMax - f.vMin) * kSignHeight / (f.yMax - f.yMin);
      EXPECT_NEAR(across / up, 1, 0.01) << what << ": the letters are squashed";
    }
    // The rear is readable from a car behind: at least as tall as the front.
    EXPECT_GE(faces[1].yMax - faces[1].yMin, faces[0].yMax - faces[0].yMin) << name;
  }
  EXPECT_EQ(sizes.size(), 6u) << "two buses share length and height";
}

// Back faces are culled: after the handedness flip a face must still wind with its normal.
TEST(ModelFiles, FacesWindWithTheirNormalsAfterTheFlip) {
  Model m;
  std::string error;
  ASSERT_TRUE(LoadGltfModel(kModelDir + "/bus_city.glb", *EntryOf("bus_city"), m, error));
  int agree = 0, total = 0;
  for (const ModelPart& p : m.parts) {
    for (size_t i = 0; i + 2 < p.mesh.indices.size(); i += 3) {
      const Vertex& a = p.mesh.vertices[p.mesh.indices[i]];
      const Vertex& b = p.mesh.vertices[p.mesh.indices[i + 1]];
      const Vertex& c = p.mesh.vertices[p.mesh.indices[i + 2]];
      Vec3 e1{b.px - a.px, b.py - a.py, b.pz - a.pz}, e2{c.px - a.px, c.py - a.py, c.pz - a.pz};
      Vec3 face = Cross(e1, e2);
      if (face.SqrMagnitude() < 1e-10f) continue;
      Vec3 n{a.nx + b.nx + c.nx, a.ny + b.ny + c.ny, a.nz + b.nz + c.nz};
      ++total;
      // The procedural builder's convention (models_test): (b − a) × (c − a) along the normal.
      agree += Dot(face, n) > 0 ? 1 : 0;
    }
  }
  ASSERT_GT(total, 1000);
  EXPECT_GT(agree, total * 97 / 100) << agree << " of " << total;
}

// The scenes themselves: every model name any of them places is read from its file (but for the
// game's own markers and the showroom's loose parts, built in code), and loads clean.
TEST(ModelFiles, EveryModelTheScenesPlaceIsAFileThatLoads) {
  Log log;
  LoadModelFiles(kModelDir, log);
  for (const std::string& line : log.lines())
    EXPECT_EQ(line.find("stand-in"), std::string::npos) << line;
  const std::set<std::string> builtInCode = {
      "marker", "guidance_arrow", "checkpoint", "finish",   "stop_marking",
      "cone",   "barrier",        "bus_door",   "bus_body", "bus_wheel"};
  std::set<std::string> placed;
  auto collect = [&](rt::Runtime& runtime) {
    runtime.ForEachObject([&](GameObject& o) {
      for (const auto& c : o.components())
        if (auto* r = dynamic_cast<MeshRenderer*>(c.get()); r && r->shape == MeshShape::Model)
          placed.insert(r->model);
    });
  };
  auto run = [](rt::Runtime& r, double s) {
    while (r.time().time() < s) r.RunFrame();
  };
  for (int position : {2, 3}) {  // the showroom, the garage
    rt::RuntimeConfig config;
    config.store = std::make_unique<rt::MemoryStore>();
    rt::Runtime runtime(std::move(config));
    scenes::RegisterGameScenes(runtime);
    runtime.scenes().LoadScene(position);
    run(runtime, 0.5);
    collect(runtime);
  }
  for (bool cargo : {false, true}) {
    for (int mode = 0; mode < 4; ++mode) {
      rt::RuntimeConfig config;
      config.store = std::make_unique<rt::MemoryStore>();
      rt::Runtime runtime(std::move(config));
      scenes::RegisterGameScenes(runtime);
      runtime.store().SetInt(keys::Mode, mode);
      runtime.store().SetInt(keys::MyLevel, 0);
      if (cargo)
        scene_flow::LoadLevelScenes(runtime, *scene_flow::CargoEnvironmentScene(mode),
                                    scenes_names::GameScene);
      else
        scene_flow::LoadLevelScenes(runtime, *scene_flow::BusEnvironmentScene(mode),
                                    scenes_names::BusGameScene);
      run(runtime, 1);
      collect(runtime);
    }
  }
  EXPECT_GT(placed.size(), 20u);
  for (const std::string& name : placed) {
    SCOPED_TRACE(name);
    EXPECT_NE(FindModel(name), nullptr);
    if (builtInCode.count(name)) continue;
    const ModelFileEntry* entry = EntryOf(name);
    ASSERT_NE(entry, nullptr) << "placed by a scene but made by no file";
    Model m;
    std::string error;
    EXPECT_TRUE(LoadGltfModel(kModelDir + "/" + entry->file, *entry, m, error)) << error;
  }
}

const char* const kPeople[] = {"passenger_1", "passenger_2", "passenger_3", "passenger_4",
                               "passenger_5", "passenger_6", "guard"};

Model LoadOrFail(const char* name) {
  Model m;
  std::string error;
  const ModelFileEntry* entry = EntryOf(name);
  if (!entry) {
    ADD_FAILURE() << "no entry " << name;
    return m;
  }
  EXPECT_TRUE(LoadGltfModel(kModelDir + "/" + entry->file, *entry, m, error)) << error;
  return m;
}

const ModelPart* SkinnedPart(const Model& m) {
  for (const ModelPart& p : m.parts)
    if (p.skinned) return &p;
  return nullptr;
}

TEST(ModelFiles, PeopleAreFiguresWeightedToTheirJoints) {
  for (const char* name : kPeople) {
    SCOPED_TRACE(name);
    const Model m = LoadOrFail(name);
    ASSERT_TRUE(m.skin);
    const Skin& skin = *m.skin;
    EXPECT_TRUE(m.animated);
    for (const char* joint : EntryOf(name)->requiredNodes)
      EXPECT_GE(skin.JointIndex(joint), 0) << joint;
    for (const char* clip : {"Walk", "Idle", "Wave"}) {
      const SkinClip* c = skin.Clip(clip);
      ASSERT_NE(c, nullptr) << clip;
      EXPECT_GT(c->duration, 0.5f) << clip;
    }
    const ModelPart* part = SkinnedPart(m);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(skin.bind.size(), part->mesh.vertices.size());
    // Every vertex hangs from real joints with weights summing to one, and the knees and
    // elbows bend smoothly: some vertices share the upper and the lower bone.
    const int upperLeg = skin.JointIndex("upper_leg_l"), lowerLeg = skin.JointIndex("lower_leg_l");
    int shared = 0;
    for (size_t i = 0; i < skin.bind.size(); ++i) {
      float sum = 0;
      bool up = false, low = false;
      for (int k = 0; k < 4; ++k) {
        const float w = skin.vertexWeights[i][k];
        sum += w;
        if (w > 0) {
          ASSERT_LT(skin.vertexJoints[i][k], skin.jointNames.size());
          up |= skin.vertexJoints[i][k] == upperLeg;
          low |= skin.vertexJoints[i][k] == lowerLeg;
        }
      }
      ASSERT_NEAR(sum, 1, 1e-4) << "vertex " << i;
      shared += up && low;
    }
    EXPECT_GT(shared, 4);
    // At rest the figure stands as modelled: about 1.5 to 1.8 m, feet on the ground.
    EXPECT_NEAR(m.nativeBounds.min.y, 0, 0.05);
    EXPECT_GT(m.nativeBounds.max.y, 1.5f);
    EXPECT_LT(m.nativeBounds.max.y, 1.85f);
  }
}

// Where a joint is (model space, metres) in a pose.
Vec3 JointAt(const Skin& skin, const std::vector<JointPose>& pose, const char* joint) {
  std::vector<Affine> matrices, world;
  SkinMatrices(skin, pose, matrices, &world);
  const int j = skin.JointIndex(joint);
  EXPECT_GE(j, 0) << joint;
  return j < 0 ? Vec3{} : world[j].Point({});
}

std::vector<JointPose> Sampled(const Skin& skin, const char* clip, float t) {
  std::vector<JointPose> pose = skin.rest;
  SampleClip(*skin.Clip(clip), t, pose);
  return pose;
}

// Mean position of the shoe vertices on one side (the lowest tenth of the figure).
Vec3 Foot(const Skin& skin, const std::vector<JointPose>& pose, bool left) {
  std::vector<Affine> matrices;
  SkinMatrices(skin, pose, matrices);
  std::vector<Vertex> out(skin.bind.size());
  SkinVertices(skin, matrices, out.data());
  Vec3 sum{};
  int n = 0;
  for (size_t i = 0; i < out.size(); ++i)
    if (skin.bind[i].py < 0.15f && (skin.bind[i].px < 0) == left) {
      sum = sum + Vec3{out[i].px, out[i].py, out[i].pz};
      ++n;
    }
  EXPECT_GT(n, 0);
  return n ? sum * (1.0f / n) : sum;
}

TEST(ModelFiles, TheWalkStridesTheIdleBreathesAndTheWaveRaisesTheRightArm) {
  const Model m = LoadOrFail("passenger_1");
  ASSERT_TRUE(m.skin);
  const Skin& skin = *m.skin;
  const float walk = skin.Clip("Walk")->duration;
  const Vec3 restKneeL = JointAt(skin, skin.rest, "lower_leg_l");
  const Vec3 restFootL = Foot(skin, skin.rest, true);
  EXPECT_LT(restKneeL.x, 0);  // the left leg on the left (−x)
  EXPECT_NEAR(restKneeL.z, 0, 0.02);
  // A quarter and three quarters into the stride the legs are furthest apart, the other way
  // round each time; the feet (skinned vertices) go with the knees.
  for (float at : {0.25f, 0.75f}) {
    SCOPED_TRACE(at);
    const auto pose = Sampled(skin, "Walk", at * walk);
    const Vec3 l = JointAt(skin, pose, "lower_leg_l"), r = JointAt(skin, pose, "lower_leg_r");
    EXPECT_GT(std::fabs(l.z), 0.1f);
    EXPECT_GT(std::fabs(r.z), 0.1f);
    EXPECT_LT(l.z * r.z, 0) << "one knee ahead, one behind";
    EXPECT_NEAR(l.x, restKneeL.x, 0.03) << "striding along z, not sideways";
    const Vec3 fl = Foot(skin, pose, true), fr = Foot(skin, pose, false);
    EXPECT_GT(std::fabs(fl.z - restFootL.z), 0.15f);
    EXPECT_LT((fl.z - restFootL.z) * (fr.z - restFootL.z), 0);
  }
  EXPECT_LT(JointAt(skin, Sampled(skin, "Walk", 0.25f * walk), "lower_leg_l").z *
                JointAt(skin, Sampled(skin, "Walk", 0.75f * walk), "lower_leg_l").z,
            0);
  // Standing: the knees stay under the hips while the hips shift their weight.
  float shift = 0;
  const float idle = skin.Clip("Idle")->duration;
  for (int i = 0; i < 8; ++i) {
    const auto pose = Sampled(skin, "Idle", idle * i / 8);
    EXPECT_NEAR(JointAt(skin, pose, "lower_leg_l").z, restKneeL.z, 0.03);
    shift = std::max(shift, std::fabs(JointAt(skin, pose, "hips").x));
  }
  EXPECT_GT(shift, 0.008f);
  // The wave over the idle: the right elbow above the shoulder, the left arm as in the idle.
  MotionInputs in;
  in.gameTimeS = 0.3f;
  in.wave = 1;
  SkinScratch scratch;
  PoseFromMotion(skin, in, 0, scratch);
  const auto waving = scratch.pose;
  in.wave = 0;
  PoseFromMotion(skin, in, 0, scratch);
  const auto standing = scratch.pose;
  EXPECT_GT(JointAt(skin, waving, "lower_arm_r").y, JointAt(skin, waving, "upper_arm_r").y + 0.2f);
  const Vec3 leftWave = JointAt(skin, waving, "lower_arm_l");
  const Vec3 leftIdle = JointAt(skin, standing, "lower_arm_l");
  EXPECT_NEAR(Distance(leftWave, leftIdle), 0, 1e-4);
  // Walking from the animator's phase: a quarter stride apart at full walk, half at half.
  in = MotionInputs{};
  in.walkPhase = kPi / 2;
  float apart[2];
  for (int i = 0; i < 2; ++i) {
    in.walk = i == 0 ? 1.0f : 0.5f;
    PoseFromMotion(skin, in, 0, scratch);
    apart[i] =
        JointAt(skin, scratch.pose, "lower_leg_l").z - JointAt(skin, scratch.pose, "lower_leg_r").z;
  }
  EXPECT_GT(std::fabs(apart[0]), 0.2f);
  EXPECT_NEAR(apart[1], apart[0] * 0.5f, std::fabs(apart[0]) * 0.1f);
}

// How far the posed figure's furthest vertex lies outside a sphere and outside a box (negative:
// inside).
struct Excess {
  float sphere = -1e30f, box = -1e30f;
};
Excess Outside(const Skin& skin, const SkinScratch& s, const BoundSphere& sphere, const Bounds& b) {
  std::vector<Vertex> out(skin.bind.size());
  SkinVertices(skin, s.matrices, out.data());
  Excess e;
  for (const Vertex& v : out) {
    const Vec3 p{v.px, v.py, v.pz};
    e.sphere = std::max(e.sphere, Distance(p, sphere.centre) - sphere.radius);
    e.box = std::max({e.box, b.min.x - p.x, p.x - b.max.x, b.min.y - p.y, p.y - b.max.y,
                      b.min.z - p.z, p.z - b.max.z});
  }
  return e;
}

// Culling keeps a figure while any of it can show: every pose the animator states can ask for
// (random times, strides and amounts, and the clips' ends at full strength) stays inside the
// sphere the renderer culls with. The rest bounds do not hold the raised hand.
TEST(ModelFiles, EveryPoseOfAFigureStaysInsideItsCullingSphere) {
  for (const char* name : kPeople) {
    SCOPED_TRACE(name);
    const Model m = LoadOrFail(name);
    ASSERT_TRUE(m.skin);
    const Skin& skin = *m.skin;
    const BoundSphere cull = CullSphere(m);
    const BoundSphere rest{m.nativeBounds.center(), m.nativeBounds.size().Magnitude() * 0.5f};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0, 1);
    SkinScratch s;
    float worst = -1e30f, restWorst = -1e30f, boxWorst = -1e30f;
    for (int i = 0; i < 1500; ++i) {
      MotionInputs in;
      in.gameTimeS = 10 * unit(rng);
      in.walkPhase = 2 * kPi * unit(rng);
      // A third each: none, full and part of a walk or a wave.
      auto amount = [&] {
        const float r = unit(rng);
        return r < 0.33f ? 0.0f : r < 0.66f ? 1.0f : unit(rng);
      };
      in.walk = amount();
      in.wave = amount();
      PoseFromMotion(skin, in, 4 * unit(rng), s);
      const Excess e = Outside(skin, s, cull, m.reachBounds);
      worst = std::max(worst, e.sphere);
      boxWorst = std::max(boxWorst, e.box);
      restWorst = std::max(restWorst, Outside(skin, s, rest, m.nativeBounds).sphere);
    }
    EXPECT_LE(worst, 0) << "a vertex outside the culling sphere";
    // The box it is drawn from is tighter: sampled clips that missed a reach show here first.
    EXPECT_LE(boxWorst, 0) << "a vertex outside the reach box";
    EXPECT_GT(restWorst, 0.1f) << "the poses should reach beyond the rest pose";
    // Not so loose that a figure far out of view is drawn.
    EXPECT_LT(cull.radius, rest.radius + 0.6f);
    std::printf(
        "%s: culling radius %.2f m (rest %.2f), furthest vertex %.3f m inside it and %.3f m "
        "inside the box, %.3f m outside the rest sphere\n",
        name, cull.radius, rest.radius, -worst, -boxWorst, restWorst);
  }
}

// The figure's pieces: triangles joined through shared corners, welded by position (the exporter
// splits vertices at hard edges and seams). One number per vertex.
std::vector<int> PiecesOf(const MeshData& mesh) {
  std::vector<int> up(mesh.vertices.size());
  for (size_t i = 0; i < up.size(); ++i) up[i] = static_cast<int>(i);
  auto find = [&](int i) {
    while (up[i] != i) i = up[i] = up[up[i]];
    return i;
  };
  std::map<std::tuple<long, long, long>, int> at;
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const Vertex& v = mesh.vertices[i];
    auto key =
        std::make_tuple(std::lround(v.px * 1e5), std::lround(v.py * 1e5), std::lround(v.pz * 1e5));
    auto [it, fresh] = at.emplace(key, static_cast<int>(i));
    if (!fresh) up[find(static_cast<int>(i))] = find(it->second);
  }
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    for (int k = 1; k < 3; ++k) up[find(mesh.indices[t + k])] = find(mesh.indices[t]);
  std::vector<int> piece(up.size());
  for (size_t i = 0; i < up.size(); ++i) piece[i] = find(static_cast<int>(i));
  return piece;
}

// How many times the closed triangles of `mesh` other than those of `skipPiece` wind round p
// (0 outside them all, 1 or more inside one).
float WindingOutside(const MeshData& mesh, const std::vector<Vertex>& posed,
                     const std::vector<int>& piece, int skipPiece, Vec3 p) {
  double sum = 0;
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    if (piece[mesh.indices[t]] == skipPiece) continue;
    Vec3 c[3];
    for (int k = 0; k < 3; ++k) {
      const Vertex& v = posed[mesh.indices[t + k]];
      c[k] = Vec3{v.px, v.py, v.pz} - p;
    }
    const double la = c[0].Magnitude(), lb = c[1].Magnitude(), lc = c[2].Magnitude();
    const double num = Dot(c[0], Cross(c[1], c[2]));
    const double den =
        la * lb * lc + Dot(c[0], c[1]) * lc + Dot(c[0], c[2]) * lb + Dot(c[1], c[2]) * la;
    sum += 2 * std::atan2(num, den);
  }
  return static_cast<float>(std::fabs(sum) / (4 * kPi));
}

// No gap opens at the shoulder: the end of each sleeve (its vertices within 9 cm of the shoulder
// joint) stays buried in another piece of the figure, the torso or the shoulder, in every pose
// of every clip; above all with the right arm raised in the wave, where the sleeve's end swung
// out of the old figures' sides.
TEST(ModelFiles, TheSleevesEndStaysInsideTheBodyAsTheArmTurns) {
  struct Case {
    const char* what;
    float wave, walk;  // amounts; times run through each clip
  };
  const Case kCases[] = {{"standing", 0, 0}, {"walking", 0, 1}, {"waving", 1, 0}};
  constexpr int kSamples = 12;
  for (const char* name : kPeople) {
    SCOPED_TRACE(name);
    const Model m = LoadOrFail(name);
    ASSERT_TRUE(m.skin);
    const Skin& skin = *m.skin;
    const ModelPart* part = SkinnedPart(m);
    ASSERT_NE(part, nullptr);
    const MeshData& mesh = part->mesh;
    const std::vector<int> piece = PiecesOf(mesh);
    for (const char* side : {"l", "r"}) {
      SCOPED_TRACE(side);
      const int upper = skin.JointIndex(std::string("upper_arm_") + side);
      const int lower = skin.JointIndex(std::string("lower_arm_") + side);
      ASSERT_GE(upper, 0);
      ASSERT_GE(lower, 0);
      // The sleeve: the piece that bends at the elbow, weighted to both halves of the arm.
      std::map<int, int> seen;  // piece -> 1 upper, 2 lower, 3 both
      for (size_t i = 0; i < skin.bind.size(); ++i)
        for (int k = 0; k < 4; ++k)
          if (skin.vertexWeights[i][k] > 0.05f)
            seen[piece[i]] |= skin.vertexJoints[i][k] == upper   ? 1
                              : skin.vertexJoints[i][k] == lower ? 2
                                                                 : 0;
      int sleeve = -1;
      for (auto [p, bits] : seen)
        if (bits == 3) sleeve = p;
      ASSERT_GE(sleeve, 0) << "no sleeve across the elbow";
      const Vec3 shoulder = JointAt(skin, skin.rest, (std::string("upper_arm_") + side).c_str());
      std::vector<size_t> end;
      for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Vertex& v = mesh.vertices[i];
        if (piece[i] == sleeve && Distance({v.px, v.py, v.pz}, shoulder) < 0.09f) end.push_back(i);
      }
      ASSERT_GE(end.size(), 6u) << "the sleeve's end";
      for (const Case& c : kCases) {
        int worst = 0;
        float worstAt = 0;
        for (int i = 0; i < kSamples; ++i) {
          MotionInputs in;
          in.gameTimeS = 4.8f * i / kSamples;  // a turn of the wave (1.2 s) and of the idle (4 s)
          in.walk = c.walk;
          in.walkPhase = 2 * kPi * i / kSamples;
          in.wave = c.wave;
          SkinScratch s;
          PoseFromMotion(skin, in, 0, s);
          std::vector<Vertex> posed(skin.bind.size());
          SkinVertices(skin, s.matrices, posed.data());
          int exposed = 0;
          for (size_t v : end)
            exposed += WindingOutside(mesh, posed, piece, sleeve,
                                      {posed[v].px, posed[v].py, posed[v].pz}) < 0.5f;
          if (exposed > worst) {
            worst = exposed;
            worstAt = in.gameTimeS;
          }
        }
        EXPECT_EQ(worst, 0) << c.what << ": " << worst << " of the sleeve's " << end.size()
                            << " end vertices out of the body at " << worstAt << " s";
      }
    }
  }
}

// Keys by hand: linear and step, wrapping past the clip's end, rotations the short way.
TEST(SkinClips, SamplingInterpolatesAsItsKeysSay) {
  ClipChannel move;
  move.joint = 0;
  move.path = ClipPath::Translation;
  move.times = {0, 1, 2};
  move.values = {0, 0, 0, 2, 0, 0, 2, 4, 0};
  ClipChannel turn;
  turn.joint = 1;
  turn.path = ClipPath::Rotation;
  turn.times = {0, 2};
  const Quat q90 = Quat::AngleAxis(90, Vec3::Up());
  turn.values = {0, 0, 0, 1, -q90.x, -q90.y, -q90.z, -q90.w};  // the same turn, sign flipped
  const struct {
    bool step;
    float t;
    Vec3 at;
    float turnDeg;
  } cases[] =
      {
          {false, 0.5f, {1, 0, 0}, 22.5f}, {false, 1.5f, {2, 2, 0}, 67.5f},
          {true, 0.5f, {0, 0, 0}, 0},      {true, 1.5f, {2, 0, 0}, 0},
          {false, 2.5f, {1, 0, 0}, 22.5f},  // wrapped into the 2 s clip
      };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " t " << c.t);
    SkinClip clip;
    clip.duration = 2;
    move.step = turn.step = c.step;
    clip.channels = {move, turn};
    std::vector<JointPose> pose(2);
    SampleClip(clip, c.t, pose);
    EXPECT_NEAR(Distance(pose[0].t, c.at), 0, 1e-5);
    const Vec3 f = pose[1].r * Vec3::Forward();
    EXPECT_NEAR(std::atan2(f.x, f.z) * kRadToDeg, c.turnDeg, 0.5f);
  }
}

class BadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("bl_models_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::filesystem::path dir_;
};

TEST_F(BadFiles, EachFaultGivesOneLineNamingTheFileAndAStandIn) {
  const std::string good = ReadAll(kModelDir + "/bus_city.glb");
  ASSERT_GT(good.size(), 1000u);
  // A version-1 header with the same body: the JSON chunk says "2.0", so patch it in place.
  std::string v1 = good;
  size_t at = v1.find("\"version\":\"2.0\"");
  ASSERT_NE(at, std::string::npos);
  v1.replace(at, 15, "\"version\":\"1.0\"");
  std::string noWheel = good;
  at = noWheel.find("\"wheel_fl\"");
  ASSERT_NE(at, std::string::npos);
  noWheel.replace(at, 10, "\"wheel_xx\"");
  const struct {
    const char* what;
    std::string bytes;  // empty with write=false: no file at all
    bool write;
    const char* says;
  } cases[] = {
      {"missing", "", false, "missing"},
      {"empty", "", true, "empty"},
      {"truncated", good.substr(0, good.size() / 3), true, "not a readable binary glTF"},
      {"not glTF", "hello, this is no model at all", true, "not a readable binary glTF"},
      {"wrong version", v1, true, "glTF version \"1.0\""},
      {"missing node", noWheel, true, "no node \"wheel_fl\""},
  };
  const ModelFileEntry& entry = *EntryOf("bus_city");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_ / entry.file);
    if (c.write) Write(entry.file, c.bytes);
    Model m;
    std::string error;
    EXPECT_FALSE(LoadGltfModel((dir_ / entry.file).string(), entry, m, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
  // Through the registry: one line for the file (not one per model sharing it), stand-ins drawn.
  std::filesystem::remove(dir_ / entry.file);
  Write(entry.file, good.substr(0, 100));
  Log log;
  LoadModelFiles(dir_.string(), log);
  int lines = 0;
  for (const std::string& l : log.lines())
    if (l.find("bus_city.glb") != std::string::npos) {
      ++lines;
      EXPECT_NE(l.find(dir_.string()), std::string::npos) << l;
      EXPECT_NE(l.find("stand-in"), std::string::npos) << l;
    }
  EXPECT_EQ(lines, 1);
  const Model* standIn = FindModel("bus_city");
  ASSERT_NE(standIn, nullptr);
  EXPECT_GT(standIn->triangleCount(), 0u);
  EXPECT_FALSE(standIn->nativeBounds.empty());
  // Put the real ones back for the tests that follow in this process.
  Log again;
  LoadModelFiles(kModelDir, again);
  EXPECT_GT(FindModel("bus_city")->triangleCount(), 1000u);
}

// A .glb with its JSON edited (the binary chunk as it was).
std::string WithJson(const std::string& glb, const std::function<void(nlohmann::json&)>& edit) {
  uint32_t jsonLen = 0;
  std::memcpy(&jsonLen, glb.data() + 12, 4);
  nlohmann::json j = nlohmann::json::parse(glb.substr(20, jsonLen));
  edit(j);
  std::string text = j.dump();
  while (text.size() % 4) text += ' ';
  std::string out = glb.substr(0, 12);
  const uint32_t len = static_cast<uint32_t>(text.size());
  out.append(reinterpret_cast<const char*>(&len), 4);
  out += "JSON" + text + glb.substr(20 + jsonLen);
  const uint32_t total = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 8, &total, 4);
  return out;
}

int NodeNamed(const nlohmann::json& j, const char* name) {
  for (size_t i = 0; i < j["nodes"].size(); ++i)
    if (j["nodes"][i].value("name", "") == name) return static_cast<int>(i);
  ADD_FAILURE() << "no node " << name;
  return 0;
}

TEST_F(BadFiles, ABrokenSkinGivesItsLineAndAStandInNeverACrash) {
  const std::string good = ReadAll(kModelDir + "/passenger_1.glb");
  ASSERT_GT(good.size(), 1000u);
  using J = nlohmann::json;
  const struct {
    const char* what;
    std::function<void(J&)> edit;
    const char* says;
  } cases[] = {
      {"joint index out of range",
       [](J& j) {  // vertices name joints the shortened skin no longer has
         auto& joints = j["skins"][0]["joints"];
         joints = J(std::vector<int>(joints.begin(), joints.begin() + 4));
       },
       "a vertex names joint"},
      {"joint node not in the file", [](J& j) { j["skins"][0]["joints"][0] = 999; },
       "joint node 999"},
      {"no inverse bind matrices", [](J& j) { j["skins"][0].erase("inverseBindMatrices"); },
       "no inverse bind matrices"},
      {"no skin", [](J& j) { j["nodes"][NodeNamed(j, "figure")].erase("skin"); }, "no skin"},
      {"no weights",
       [](J& j) {
         for (auto& prim : j["meshes"][0]["primitives"]) prim["attributes"].erase("WEIGHTS_0");
       },
       "no JOINTS_0 or WEIGHTS_0"},
      {"a clip missing",
       [](J& j) {
         for (auto& a : j["animations"])
           if (a["name"] == "Wave") a["name"] = "Hello";
       },
       "no animation \"Wave\""},
      {"keys and values differ",
       [](J& j) {
         J* walk = nullptr;
         for (auto& a : j["animations"])
           if (a["name"] == "Walk") walk = &a;
         for (auto& a : j["animations"])
           if (a["name"] == "Idle") a["samplers"][0]["output"] = (*walk)["samplers"][0]["output"];
       },
       "keys and"},
  };
  const ModelFileEntry& entry = *EntryOf("passenger_1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(entry.file, WithJson(good, c.edit));
    Model m;
    std::string error;
    EXPECT_FALSE(LoadGltfModel((dir_ / entry.file).string(), entry, m, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
  // The file untouched by the rewrite loads: the faults above are the edits'.
  Write(entry.file, WithJson(good, [](J&) {}));
  {
    Model m;
    std::string error;
    EXPECT_TRUE(LoadGltfModel((dir_ / entry.file).string(), entry, m, error)) << error;
  }
  // Through the registry: the line names the file, and the passenger is the stand-in.
  Write(entry.file, WithJson(good, cases[0].edit));
  Log log;
  LoadModelFiles(dir_.string(), log);
  int lines = 0;
  for (const std::string& l : log.lines())
    if (l.find("passenger_1.glb") != std::string::npos) {
      ++lines;
      EXPECT_NE(l.find("a vertex names joint"), std::string::npos) << l;
      EXPECT_NE(l.find("stand-in"), std::string::npos) << l;
    }
  EXPECT_EQ(lines, 1);
  const Model* standIn = FindModel("passenger_1");
  ASSERT_NE(standIn, nullptr);
  EXPECT_FALSE(standIn->skin);
  EXPECT_GT(standIn->triangleCount(), 0u);
  Log again;
  LoadModelFiles(kModelDir, again);
  ASSERT_TRUE(FindModel("passenger_1")->skin);
}

}  // namespace
}  // namespace bl::desktop
