/*
 * Gives the cargo tests a complete scene and direct handles to its objects. Build stores the mode
 * and level, then BuildScene has the engine load the scene through Populate, which creates the
 * objects, fills the controller's and the truck's fields and points the fixture's Refs at the same
 * objects. Because Populate runs again whenever GameScene is loaded, the Refs then follow the
 * newest scene. Tests act on the controller or the truck and read the result through On, the store
 * and the play counts.
 */
#pragma once
// A cargo "GameScene" built the way the scenes wire it: the controller with every panel, the
// truck with its trailers and loads, four environments of five levels with start points, the
// two sound objects, and an arrow riding on the truck.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cargo/cargo_points.h"
#include "cargo/game_controller.h"
#include "cargo/player_behaviour.h"
#include "levels/directional_arrow.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "shell/keys.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/recording_component.h"

namespace bl::test {

// Sizes both the level groups and the start points. Valid levels are 0 to 4, so the constant
// itself serves as the first level that does not exist.
inline constexpr int kLevelsPerEnvironment = 5;
inline const Color kNightMap{0.1f, 0.1f, 0.3f, 1};
inline const Color kDayMap{0.9f, 0.9f, 0.8f, 1};

// Start point of `level` in environment `env` (cargo numbering).
inline Vec3 StartPointPosition(int env, int level) {
  // Environment 1, level 2 gives (200, 0, 20). No start point lies at the origin, so a truck that
  // was never placed can be told from one standing on a start.
  return {100.0f * static_cast<float>(env + 1), 0, 10.0f * static_cast<float>(level)};
}

class CargoScene : public ::testing::Test {
 protected:
  CargoScene() {
    // The scenes the result buttons lead to; empty here.
    for (std::string_view name : {scenes_names::MenuScene, scenes_names::Autumn, scenes_names::Snow,
                                  scenes_names::Night, scenes_names::Day})
      eng.RegisterScene(std::string(name), [](Scene&) {});
  }

  TestEngine eng;
  // Filled by the recorder on SparkBrust, with entries such as "Spark.OnEnable".
  Journal journal;

  Ref<Game_Controller> gc;
  Ref<GameObject> truck, arrowObj;
  Ref<Directional_Arrow> arrow;
  Ref<RigidBody> body;
  Ref<Player_Behaviour> cargo;
  Ref<UiText> chanceText;
  Ref<Animator> chanceAnim;
  Ref<Camera> driveCam;
  Ref<AudioSource> music, click, buzzer;
  Ref<UiImage> mapBg;
  // The plain objects of the controller, by field name.
  Ref<GameObject> SnowParticles, SparkBrust, AfterCargoIns, SelectCargoItemIns, CompletePanel,
      FailPanel, PausePanel, CompleteNotice, FailNotice, CargoPenal, CargoFinalPenal, AllControlls,
      ScreenFade, CheckPointFade, CollidFade, HudCanvas, StartInstructionObj, StartAnimCam;
  std::vector<Ref<GameObject>> levels[4];  // cargo numbering: Autumn, Snow, Night, Day
  // The index carries meaning: trailers are container, tanker, flatbed, and props are logs, pipes.
  // The props are children of the flatbed.
  Ref<GameObject> tailers[3], props[2];
  std::vector<MaterialRef> containerMat, tankerMat;
  Ref<MeshRenderer> containerBody, tankerBody;

  // Must be set before Build. When false, `click` and `buzzer` stay empty and must not be
  // dereferenced.
  bool withSounds = true;

  // Builds and loads the scene with "Mode" and "My_Level" stored first; set-ups run, the
  // controller's start comes with the first frame.
  void Build(int mode = 0, int level = 0) {
    // The stored values have to be there before the scene loads, since the controller picks its
    // level during set-up, before the first frame. Modes 0 to 3 are Autumn, Snow, Night and Day.
    eng.store().SetInt(keys::Mode, mode);
    eng.store().SetInt(keys::MyLevel, level);
    BuildScene();
  }
  // The same with the store as it is.
  void BuildScene() {
    // The lambda captures the fixture and is used again when a replay loads GameScene, so the
    // fixture has to outlive every load. The store is left untouched, which lets a test check the
    // behaviour with no keys present.
    eng.BuildScene(std::string(scenes_names::GameScene), [this](Scene& s) { Populate(s); });
  }

  // Reads the object's own flag, not its parents', and gives false for an empty Ref. A false
  // result therefore does not tell a hidden object from a destroyed one.
  static bool On(const Ref<GameObject>& o) { return o && o->activeSelf(); }
  int ActiveLevelCount() const {
    int n = 0;
    for (const auto& env : levels)
      for (const auto& l : env) n += On(l);
    return n;
  }

 private:
  GameObject& Obj(Scene& s, const char* name, bool active, GameObject* parent = nullptr) {
    GameObject& o = s.CreateObject(name, parent);
    o.SetActive(active);
    return o;
  }

  void Populate(Scene& s) {
    // A second load in the same test would otherwise append to these vectors, and levels[env][0]
    // or containerMat[0] would still name the objects of the earlier scene.
    for (auto& env : levels) env.clear();
    containerMat.clear();
    tankerMat.clear();
    GameObject& ctrl = s.CreateObject("GameController");
    Game_Controller& g = ctrl.AddComponent<Game_Controller>();
    gc = &g;

    // Stores one object in both places, so a test watches exactly the object the controller
    // switches.
    auto panel = [&](Ref<GameObject>& field, Ref<GameObject>& gcField, const char* name,
                     bool active) {
      field = &Obj(s, name, active);
      gcField = field;
    };
    panel(SnowParticles, g.SnowParticles, "SnowParticles", false);
    panel(SparkBrust, g.SparkBrust, "SparkBrust", false);
    panel(AfterCargoIns, g.AfterCargoIns, "AfterCargoIns", false);
    panel(SelectCargoItemIns, g.SelectCargoItemIns, "SelectCargoItemIns", false);
    panel(CompletePanel, g.CompletePanel, "CompletePanel", false);
    panel(FailPanel, g.FailPanel, "FailPanel", false);
    panel(PausePanel, g.PausePanel, "PausePanel", false);
    panel(CompleteNotice, g.CompleteNotice, "CompleteNotice", false);
    panel(FailNotice, g.FailNotice, "FailNotice", false);
    panel(CargoPenal, g.CargoPenal, "CargoPenal", false);
    panel(CargoFinalPenal, g.CargoFinalPenal, "CargoFinalPenal", false);
    // This and HudCanvas start active, unlike the other panels, so that the intro has something to
    // hide.
    panel(AllControlls, g.AllControlls, "AllControlls", true);
    panel(ScreenFade, g.ScreenFade, "ScreenFade", false);
    panel(CheckPointFade, g.CheckPointFade, "CheckPointFade", false);
    panel(CollidFade, g.CollidFade, "CollidFade", false);
    panel(HudCanvas, g.HudCanvas, "HudCanvas", true);
    panel(StartInstructionObj, g.StartInstructionObj, "StartInstructionObj", false);
    panel(StartAnimCam, g.StartAnimCam, "StartAnimCam", false);
    // SparkBrust is inactive at this point, so the journal holds no enable entry until a cargo is
    // chosen.
    SparkBrust->AddComponent<QuietComponent>(&journal, "Spark");

    GameObject& text = s.CreateObject("ChanceText");
    chanceText = &text.AddComponent<UiText>();
    Animator& anim = text.AddComponent<Animator>();
    anim.AddState("ChancePulse", 0.5f);
    anim.defaultState = "ChancePulse";
    chanceAnim = &anim;
    g.ChanceText = chanceText;

    GameObject& cam = s.CreateObject("DriveCam");
    driveCam = &cam.AddComponent<Camera>();
    g.DriveCam = driveCam;

    mapBg = &s.CreateObject("MapBg").AddComponent<UiImage>();
    g.MapBg = mapBg;
    g.NightMapColor = kNightMap;
    g.DayMapColor = kDayMap;

    for (auto* t : {&g.RewardText, &g.BonusText, &g.TotalText})
      *t = &s.CreateObject("ResultText").AddComponent<UiText>();

    music = &s.CreateObject("BgMusic").AddComponent<AudioSource>();
    g.BgMusic = music;
    // Clips are picked by Mode, so their order must match the environment numbering; Mode 2 plays
    // "music_night".
    g.BgSound = {{"music_autumn"}, {"music_snow"}, {"music_night"}, {"music_day"}};

    // These two tables turn the loop index into the controller's separate fields. Their order has
    // to stay Autumn, Snow, Night, Day, because tests index `levels` with the stored Mode.
    std::vector<Ref<GameObject>>* groups[4] = {&g.AutumnLevels, &g.SnowLevels, &g.NightLevels,
                                               &g.DayLevels};
    std::vector<Ref<GameObject>>* points[4] = {&g.AutumnLevelsPos, &g.SnowLevelsPos,
                                               &g.NightLevelsPos, &g.DayLevelsPos};
    for (int env = 0; env < 4; ++env) {
      for (int l = 0; l < kLevelsPerEnvironment; ++l) {
        GameObject& group = s.CreateObject("Level" + std::to_string(env) + "_" + std::to_string(l));
        levels[env].emplace_back(&group);  // left active: set-up must hide them
        groups[env]->emplace_back(&group);
        GameObject& p = s.CreateObject("Start" + std::to_string(env) + "_" + std::to_string(l));
        // Each level turns its start by another 15 degrees, so level 3 faces 45 degrees and a
        // rotation that was not applied shows at any level but 0.
        p.transform().SetPositionAndRotation(StartPointPosition(env, l),
                                             Quat::Euler(0, 15.0f * static_cast<float>(l), 0));
        points[env]->emplace_back(&p);
      }
    }

    GameObject& t = s.CreateObject("PlayerTruck");
    t.SetTag("Player");
    truck = &t;
    body = &t.AddComponent<RigidBody>();
    body->useGravity = false;  // no ground here: the truck stands where the tests put it
    Player_Behaviour& pb = t.AddComponent<Player_Behaviour>();
    cargo = &pb;
    const char* trailerNames[3] = {"ContainerTrailer", "TankerTrailer", "FlatbedTrailer"};
    for (int i = 0; i < 3; ++i) {
      // The container trailer starts shown, so choosing another cargo must also hide it.
      tailers[i] = &Obj(s, trailerNames[i], i == 0, &t);
      pb.Tailers.push_back(tailers[i]);
    }
    for (int i = 0; i < 2; ++i) {
      props[i] = &Obj(s, i == 0 ? "Logs" : "Pipes", false, tailers[2].get());
      pb.CargoProps.push_back(props[i]);
    }
    for (int i = 0; i < 4; ++i)
      containerMat.push_back(MakeMaterial("Container" + std::to_string(i), Color::White()));
    for (int i = 0; i < 3; ++i)
      tankerMat.push_back(MakeMaterial("Tanker" + std::to_string(i), Color::Gray()));
    // The truck gets copies of the vectors. A test can shorten the truck's list and still compare
    // against the full one here.
    pb.ContainerMat = containerMat;
    pb.TankerMat = tankerMat;
    // Both bodies start without a material, so a null material later means that the paint was not
    // touched.
    containerBody = &s.CreateObject("ContainerBody", tailers[0].get()).AddComponent<MeshRenderer>();
    tankerBody = &s.CreateObject("TankerBody", tailers[1].get()).AddComponent<MeshRenderer>();
    pb.ContainerBody = containerBody;
    pb.TankerBody = tankerBody;
    g.PlayerVehicle = truck;

    // As a child of the truck the arrow moves with it, 3 units above its origin. The route points
    // measure their distance from this arrow.
    GameObject& a = s.CreateObject("Arrow", &t);
    a.transform().SetLocalPosition({0, 3, 0});
    arrowObj = &a;
    arrow = &a.AddComponent<Directional_Arrow>();

    // The arrow's first target, far from everything.
    s.CreateObject("Checkpoint").transform().SetPosition({0, 0, 5000});

    // No controller field receives these two sources, unlike BgMusic, so their object names are
    // the link and have to stay as they are.
    if (withSounds) {
      click = &s.CreateObject("Btn_Click").AddComponent<AudioSource>();
      buzzer = &s.CreateObject("Buzzer_Alert").AddComponent<AudioSource>();
    }
  }
};

}  // namespace bl::test
