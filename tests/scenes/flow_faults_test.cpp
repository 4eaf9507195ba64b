// Faults that only showed when the scenes ran together or a flow was followed to its end: a
// level set up from what earlier levels and menus left in the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cargo/game_controller.h"
#include "levels/game_managar.h"
#include "platform/vehicle.h"
#include "presentation/tunnel_camera.h"
#include "scenes/build_helpers.h"
#include "scenes/cargo_game_scene.h"
#include "scenes/menu_scene.h"
#include "scenes/scene_names.h"
#include "tests/scenes/bus_fixture.h"
#include "tests/scenes/cargo_fixture.h"

namespace bl::test {
namespace {

double DistanceDriven(TestEngine& eng, scenes::Autopilot& pilot, GameObject& vehicle, double s) {
  const Vec3 from = vehicle.transform().position();
  const double end = eng.time().time() + s;
  while (eng.time().time() < end) {
    pilot.Tick();
    eng.RunFrame();
  }
  return (vehicle.transform().position() - from).Magnitude();
}

// A level left from inside a tunnel kept the flag at 1, and every later tunnel then framed the
// road with the tunnel camera and the tunnel with the road camera.
TEST(LevelSetUp, StartsOutsideEveryTunnelWhateverTheLevelBeforeLeftInTheStore) {
  TestEngine eng;
  RegisterBusScenes(eng);
  eng.store().SetInt(keys::TunnelPlayerEnter, 1);  // the last level was left inside a tunnel
  eng.store().SetInt(keys::Mode, keys::kBusModeAutumn);
  eng.store().SetInt(keys::MyLevel, 4);  // its route runs through a tunnel
  scene_flow::LoadLevelScenes(eng.engine(), scenes_names::Autumn, scenes_names::BusGameScene);
  eng.RunFrame();
  EXPECT_EQ(eng.store().GetInt(keys::TunnelPlayerEnter), 0);

  scenes::Autopilot pilot{eng.engine()};
  const double end = eng.time().time() + 300;
  while (eng.time().time() < end && eng.store().GetInt(keys::TunnelPlayerEnter) == 0) {
    pilot.Tick();
    eng.RunFrame();
  }
  ASSERT_EQ(eng.store().GetInt(keys::TunnelPlayerEnter), 1) << "the bus never reached the tunnel";
  FollowCamera* cam = eng.engine().FindComponent<FollowCamera>();
  ASSERT_NE(cam, nullptr);
  EXPECT_FLOAT_EQ(cam->chaseDistanceM, Tunnel_Camera_Set::kTunnelChaseDistanceM);
  EXPECT_FLOAT_EQ(cam->chaseHeightM, Tunnel_Camera_Set::kTunnelChaseHeightM);
}

TEST(CargoSetUp, StartsOutsideEveryTunnel) {
  CargoGame g;
  g.eng.store().SetInt(keys::TunnelPlayerEnter, 1);
  g.Start(keys::kCargoModeDay, 0);
  EXPECT_EQ(g.eng.store().GetInt(keys::TunnelPlayerEnter), 0);
}

// A stored bus or level the scene lacks left no bus at all, or an empty city.
TEST(LevelSetUp, ABadStoredBusOrLevelStillGivesALevelToDrive) {
  struct Case {
    int bus, level;
  };
  for (Case c : {Case{9, 0}, Case{-1, 0}, Case{0, 7}, Case{2, -3}, Case{40, 99}}) {
    SCOPED_TRACE("bus " + std::to_string(c.bus) + " level " + std::to_string(c.level));
    BusGame g(keys::kBusModeNight, c.level, c.bus);
    Game_Managar& gm = g.manager();
    const bool busOk = c.bus >= 0 && c.bus < 6;
    const bool levelOk = c.level >= 0 && c.level < 7;
    EXPECT_EQ(g.eng.LogHas("SelectedBus " + std::to_string(c.bus)), !busOk);
    EXPECT_EQ(g.eng.LogHas("My_Level " + std::to_string(c.level)), !levelOk);
    ASSERT_TRUE(gm.PlayerBus);
    EXPECT_EQ(gm.PlayerBus->name(), "Bus" + std::to_string(busOk ? c.bus : 0));
    EXPECT_TRUE(gm.PlayerBus->activeInHierarchy());
    const int level = levelOk ? c.level : 0;
    EXPECT_TRUE(gm.NightLevels[static_cast<size_t>(level)]->activeSelf());
    EXPECT_EQ(gm.levelNo, level);
    EXPECT_GT(DistanceDriven(g.eng, g.pilot, *gm.PlayerBus, 20), 30.0);
  }
}

TEST(CargoSetUp, ABadStoredLevelStillGivesAMissionToDrive) {
  for (int level : {5, -1, 1000}) {
    SCOPED_TRACE(level);
    CargoGame g;
    g.Start(keys::kCargoModeSnow, level);
    Game_Controller* gc = g.controller();
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->LevelNo, 0);
    EXPECT_TRUE(gc->SnowLevels[0]->activeSelf());
    EXPECT_TRUE(g.eng.LogHas("Game_Controller: no Snow level " + std::to_string(level)));
    EXPECT_GT(DistanceDriven(g.eng, g.pilot, *gc->PlayerVehicle, 25), 30.0);
  }
}

// A hit after "MISSION COMPLETE" showed "MISSION FAILED" as well, with the coins already paid.
TEST(CargoOutcome, AWonMissionStaysWonWhateverHitsTheTruckAfterwards) {
  CargoGame g;
  g.Start(keys::kCargoModeAutumn, 0);
  Game_Controller* gc = g.controller();
  ASSERT_NE(gc, nullptr);
  const double end = g.eng.time().time() + 400;
  while (g.eng.time().time() < end && !CargoGame::Shown(gc->CompleteNotice)) {
    g.pilot.Tick();
    g.eng.RunFrame();
  }
  ASSERT_TRUE(CargoGame::Shown(gc->CompleteNotice)) << "the mission was not won";
  const int coins = g.eng.store().GetInt(keys::TotalCoins);
  // Every chance lost, one guard apart, as a truck standing among traffic would.
  for (int i = 0; i < Game_Controller::kInitialChances; ++i) {
    gc->GetHit();
    g.eng.RunSeconds(4.1);
  }
  EXPECT_FALSE(g.FailShown());
  EXPECT_FALSE(CargoGame::Shown(gc->FailNotice));
  EXPECT_TRUE(g.CompleteShown());
  EXPECT_EQ(gc->chances(), Game_Controller::kInitialChances);
  EXPECT_EQ(g.eng.store().GetInt(keys::TotalCoins), coins);
}

// Next after a cargo mission opened the cargo panel on Autumn, whatever was just played.
TEST(CargoOutcome, NextLeadsToTheCargoPanelOnTheEnvironmentJustPlayed) {
  CargoGame g;
  g.Start(keys::kCargoModeSnow, 0);
  g.DriveUntilResult(400);
  ASSERT_TRUE(g.CompleteShown());
  EXPECT_EQ(g.eng.store().GetInt(keys::UnlockSnow), 1);
  ASSERT_TRUE(g.ui.PressByName(scenes::cargo_names::Next));
  const double end = g.eng.time().time() + 5;
  while (g.eng.engine().Find(scenes::menu_objects::CargoPanel) == nullptr &&
         g.eng.time().time() < end)
    g.eng.RunFrame();
  ASSERT_NE(g.eng.engine().Find(scenes::menu_objects::CargoPanel), nullptr);
  EXPECT_EQ(g.eng.engine().Find(scenes::menu_objects::ModesPanel), nullptr);
  auto* entry = g.eng.engine().FindComponent<scenes::ModeEntryMenu>();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->CargoMode, keys::kCargoModeSnow);
  // The next Snow mission is open and can be started at once.
  ASSERT_TRUE(g.ui.PressByName(scenes::menu_names::CargoLevel(1)));
  g.eng.RunSeconds(scenes::ModeEntryMenu::kLoadDelayS + 0.2);
  g.eng.RunFrames(2);
  ASSERT_NE(g.controller(), nullptr);
  EXPECT_EQ(g.eng.store().GetInt(keys::Mode), keys::kCargoModeSnow);
  EXPECT_EQ(g.controller()->LevelNo, 1);
}

// The cargo chooser was a grid of coloured words; "CARGO LOADED" did not say what was loaded;
// the cargo HUD read "CHANCES 7" where the bus levels read "Chances 10 / 10".
TEST(CargoScreens, TheChooserPicturesTheNineLoadsAndMarksAndShowsTheOneLoaded) {
  CargoGame g;
  g.Start(keys::kCargoModeDay, 0);
  Game_Controller* gc = g.controller();
  ASSERT_NE(gc, nullptr);
  Engine& e = g.eng.engine();
  g.eng.RunSeconds(4.5);  // the intro hides the HUD
  GameObject* chances = e.Find("ChanceBackdrop");
  ASSERT_NE(chances, nullptr);
  auto text = [](GameObject* o, const char* child) {
    return o->FindChild(child)->GetComponent<UiText>()->text;
  };
  EXPECT_EQ(text(chances, "ChancesLabel") + " " + text(chances, "ChanceText") + " " +
                text(chances, "ChanceSlash") + " " + text(chances, "TotalChance"),
            "Chances 7 / 7");

  // Drive to the loading bay without the autopilot's own cargo pick.
  const double end = g.eng.time().time() + 200;
  while (g.eng.time().time() < end && !CargoGame::Shown(gc->CargoPenal)) {
    g.pilot.Tick();
    g.eng.RunFrame();
  }
  ASSERT_TRUE(CargoGame::Shown(gc->CargoPenal));
  const char* kinds[9] = {"cargo_container", "cargo_container", "cargo_container",
                          "cargo_container", "cargo_tanker",    "cargo_tanker",
                          "cargo_tanker",    "cargo_crates",    "cargo_pipes"};
  std::vector<std::string> looks;
  for (int i = 0; i < 9; ++i) {
    GameObject* b = e.Find(scenes::names::CargoButton(i));
    ASSERT_NE(b, nullptr);
    GameObject* pic = b->FindChild("Picture");
    ASSERT_NE(pic, nullptr) << i;
    const UiImage& img = *pic->GetComponent<UiImage>();
    EXPECT_EQ(img.sprite.name, kinds[i]);
    looks.push_back(img.sprite.name + " " + std::to_string(img.color.r) + " " +
                    std::to_string(img.color.g) + " " + std::to_string(img.color.b));
  }
  std::sort(looks.begin(), looks.end());
  EXPECT_EQ(std::unique(looks.begin(), looks.end()), looks.end());  // nine different pictures

  ASSERT_TRUE(g.ui.PressByName(scenes::names::CargoButton(5)));
  g.eng.RunFrame();
  const Color chosen = e.Find(scenes::names::CargoButton(5))->GetComponent<UiImage>()->color;
  for (int i = 0; i < 9; ++i) {
    GameObject* b = e.Find(scenes::names::CargoButton(i));
    EXPECT_EQ(b->FindChild("ChosenRim")->activeSelf(), i == 5) << i;
    if (i != 5) {
      EXPECT_NE(b->GetComponent<UiImage>()->color, chosen);
    }
  }
  GameObject* loaded = e.Find("CargoFinalPenal");
  ASSERT_NE(loaded, nullptr);
  const UiImage& picture = *loaded->FindChild("LoadedPicture")->GetComponent<UiImage>();
  const UiImage& fifth =
      *e.Find(scenes::names::CargoButton(5))->FindChild("Picture")->GetComponent<UiImage>();
  EXPECT_EQ(picture.sprite.name, "cargo_tanker");
  EXPECT_EQ(picture.color, fifth.color);
  EXPECT_EQ(text(loaded, "LoadedName"), "FUEL TANK");
  // The trailer the truck now pulls is the tanker.
  EXPECT_TRUE(e.Find("TrailerTanker") != nullptr);
}

// The failure panel named no cause: it always said to mind the traffic and follow the arrow.
std::string FailHintText(Game_Managar& gm) {
  return gm.LevelFailPenal->FindChild("Hint")->GetComponent<UiText>()->text;
}

// Backing away from the start: where the road goes on behind it a barrier closes it (Day 0
// starts so), where the road ends there the bus leaves the streets (Day 1 starts on the ring
// road by the district's edge).
TEST(FailureHint, ReversingFromTheStartSaysTheRoadIsClosedOrThatTheBusLeftTheRoad) {
  struct Case {
    int level;
    FailCause cause;
    const char* hint;
  };
  const Case cases[] = {{0, FailCause::FailZone, "That road is closed: follow the arrow"},
                        {1, FailCause::OffRoad, "You left the road: keep to the streets"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    BusGame g(keys::kBusModeDay, c.level);
    ASSERT_EQ(g.eng.engine().Find("FailZone0") != nullptr, c.cause == FailCause::FailZone);
    Engine& e = g.eng.engine();
    VehicleControls back;
    back.reverse = true;
    back.throttle = 0.7f;
    const double end = g.eng.time().time() + 30;
    while (g.eng.time().time() < end && !g.FailShown()) {
      e.vehicles().overrideControls = back;
      g.eng.RunFrame();
    }
    ASSERT_TRUE(g.FailShown());
    EXPECT_EQ(g.manager().failCause(), c.cause);
    EXPECT_EQ(FailHintText(g.manager()), c.hint);
  }
}

TEST(FailureHint, AVolumeThatMarksLeavingTheRoadSaysSo) {
  BusGame g(keys::kBusModeSnow, 0);
  Game_Managar& gm = g.manager();
  // Off the road ahead of the bus: a fail volume whose cause is leaving the road.
  Transform& bus = gm.PlayerBus->transform();
  GameObject& verge = scenes::PlaceWorld(gm.gameObject().scene(), "Verge", nullptr,
                                         bus.position() + bus.forward() * 25);
  scenes::Trigger(verge, {30, 4, 8}, {0, 2, 0}, "Fail");
  verge.AddComponent<FailZoneCause>().cause = FailCause::OffRoad;
  VehicleControls ahead;
  ahead.throttle = 0.6f;
  const double end = g.eng.time().time() + 30;
  while (g.eng.time().time() < end && !g.FailShown()) {
    g.eng.engine().vehicles().overrideControls = ahead;
    g.eng.RunFrame();
  }
  ASSERT_TRUE(g.FailShown());
  EXPECT_EQ(gm.failCause(), FailCause::OffRoad);
  EXPECT_EQ(FailHintText(gm), "You left the road: keep to the streets");
}

}  // namespace
}  // namespace bl::test
