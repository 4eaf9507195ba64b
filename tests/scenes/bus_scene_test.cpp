// "BusGameScene" as the level components expect it: the level manager's fields, the buses and
// what rides on the chosen one, the level groups against their level files, the HUD's controls
// pressed where a player presses them, and level files that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "levels/checkpoints.h"
#include "levels/directional_arrow.h"
#include "levels/passenger_stops.h"
#include "levels/player_bus_collider.h"
#include "platform/animation.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "presentation/checkpost.h"
#include "presentation/tunnel_camera.h"
#include "presentation/ui_effects.h"
#include "runtime/asset_dir.h"
#include "runtime/ui_system.h"
#include "scenes/bus_level_builder.h"
#include "scenes/bus_vehicle_builder.h"
#include "scenes/level_route.h"
#include "scenes/parking_bay.h"
#include "scenes/scene_names.h"
#include "scenes/street_life.h"
#include "scenes/traffic.h"
#include "tests/scenes/bus_fixture.h"

namespace bl::test {
namespace {

// Every object of a subtree, active or not.
void Walk(GameObject& o, const std::function<void(GameObject&)>& fn) {
  // The parent is visited before its children, so a visitor sees an object before the loop reads
  // that object's child list.
  fn(o);
  for (GameObject* c : o.children()) Walk(*c, fn);
}
// Counts objects, not components: an object with two components of type T still adds 1. It goes
// through Walk, so the root itself and switched-off objects count too, which the level groups need
// because all but the played one are inactive.
template <class T>
int CountIn(GameObject& root) {
  int n = 0;
  Walk(root, [&](GameObject& o) { n += o.GetComponent<T>() != nullptr; });
  return n;
}
// The tag alone is not enough. An object that carries the tag but no collider adds nothing,
// because without one it could not take part in a hit or a trigger.
int CountTagged(GameObject& root, std::string_view tag) {
  int n = 0;
  Walk(root,
       [&](GameObject& o) { n += o.CompareTag(tag) && o.GetComponent<Collider>() != nullptr; });
  return n;
}

TEST(BusScene, AFreshStoreSetsUpBusZeroAtTheFirstNightLevelWithEveryFieldWired) {
  // The constructor stores mode, level and bus before loading the scenes and then runs one frame,
  // so everything checked below is the state after set-up and the first update.
  BusGame g(keys::kBusModeNight, 0);
  Game_Managar& gm = g.manager();
  ASSERT_EQ(gm.AllBuses.size(), 6u);
  for (size_t i = 0; i < gm.AllBuses.size(); ++i)
    EXPECT_EQ(gm.AllBuses[i]->activeSelf(), i == 0) << i;
  EXPECT_EQ(gm.PlayerBus, gm.AllBuses[0]);
  // Pairs each mode's level groups with its start points. The two lists run in parallel, so index
  // i in one belongs to index i in the other; that is why their sizes must match below.
  const std::pair<std::vector<Ref<GameObject>>*, std::vector<Ref<GameObject>>*> modes[] = {
      {&gm.NightLevels, &gm.NightLevelsPos},
      {&gm.AutumnLevels, &gm.AutumnLevelsPos},
      {&gm.SnowLevels, &gm.SnowLevelsPos},
      {&gm.DayLevels, &gm.DayLevelsPos},
      {&gm.AdventureBusParkingLevels, &gm.AdventureBusParkingLevelsPos}};
  int active = 0;
  for (const auto& [groups, starts] : modes) {
    // The parking list is recognised by its address, since the loop carries no mode number: 5
    // groups there, 7 in the other four.
    EXPECT_EQ(groups->size(), groups == &gm.AdventureBusParkingLevels ? 5u : 7u);
    EXPECT_EQ(groups->size(), starts->size());
    // The sum runs across all five modes, so the total of 1 also shows that no group of another
    // mode was left on. The check on NightLevels[0] then says which one it is.
    for (const auto& grp : *groups) active += grp->activeSelf();
  }
  EXPECT_EQ(active, 1);
  EXPECT_TRUE(gm.NightLevels[0]->activeSelf());
  Vec3 start = gm.NightLevelsPos[0]->transform().position(),
       at = gm.PlayerBus->transform().position();
  // One frame has already run, so the place is compared within 5 cm, and only on the ground plane;
  // the height is not compared.
  EXPECT_NEAR(at.x, start.x, 0.05f);
  EXPECT_NEAR(at.z, start.z, 0.05f);
  EXPECT_TRUE(gm.DamageChance->activeSelf());
  EXPECT_EQ(gm.ChanceText->text, "10");
  EXPECT_EQ(gm.TotalChance->text, "10");
  EXPECT_TRUE(g.eng.log().Contains("Mode:0"));

  // The list holds addresses of the manager's own references, so fields of one type can be checked
  // in a single loop without copying them. A new panel field needs an entry here to be covered.
  for (const Ref<GameObject>* r :
       {&gm.LevelCompletePenal, &gm.LevelFailPenal, &gm.LevelPausePenal, &gm.UIAllControls,
        &gm.CheckpointFadePenal, &gm.LoadingAdvertisementPanel, &gm.Loading, &gm.SnowObj,
        &gm.DamageChance, &gm.CollisionRedFade})
    EXPECT_TRUE(*r);
  EXPECT_TRUE(gm.RewardText && gm.BonusText && gm.TotalText && gm.ChanceText && gm.TotalChance);
  EXPECT_TRUE(gm.SoundSlider && gm.MusicSlider && gm.MusicSound && gm.ButtonClick && gm.HornSource);
  EXPECT_TRUE(gm.LeftIndicatorBtn && gm.RightIndicatorBtn);
  EXPECT_FALSE(gm.BusHorns.empty());
  EXPECT_FALSE(gm.NextBtnClip.empty() || gm.BackBtnClip.empty() || gm.LevelBtnClip.empty());
  EXPECT_FALSE(gm.LeftIndicatorYellow.empty() || gm.LeftIndicatorOrg.empty());
  EXPECT_FALSE(gm.RightIndicatorYellow.empty() || gm.RightIndicatorOrg.empty());
  // The self-hiding flashes can show again; the reward counts only when the score enables it.
  EXPECT_NE(gm.CheckpointFadePenal->GetComponent<EnableFalseAfterDelay>(), nullptr);
  EXPECT_NE(gm.CollisionRedFade->GetComponent<EnableFalseAfterDelay>(), nullptr);
  EXPECT_FALSE(gm.RewardText->gameObject().GetComponent<TextCount>()->enabled());
  EXPECT_TRUE(gm.MusicSound->loop);
  EXPECT_TRUE(gm.MusicSound->isPlaying());

  // This covers the five switched-off buses as well. Any of them can be the chosen one in another
  // game, so their wiring has to be complete even while they are inactive.
  for (const Ref<GameObject>& bus : gm.AllBuses) {
    SCOPED_TRACE(bus->name());
    auto* h = bus->GetComponent<Player_Bus_Collider>();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(bus->CompareTag("Player"));
    EXPECT_NE(bus->GetComponent<VehicleController>(), nullptr);
    EXPECT_NE(bus->GetComponent<RigidBody>(), nullptr);
    EXPECT_TRUE(h->PessengerCamPick && h->PessengerCamDrop && h->CheckpointEndCam && h->DriveCam &&
                h->AllControls && h->UiScreenBorder && h->BusFireworks && h->CollisionAlertNotice &&
                h->BusDoor && h->BusBody && h->BreakBtn && h->ReverseBtn);
    EXPECT_NE(h->BusDoor->gameObject().GetComponent<AudioSource>(), nullptr);
    // The level runs read this first child to tell whether riders are seated, so the group must
    // not be empty.
    EXPECT_NE(bus->FindChild("BusCivlians")->child(0), nullptr);
  }
  // Six buses carry this component but there is one static instance, and it has to belong to the
  // active bus.
  EXPECT_EQ(Player_Bus_Collider::instance->gameObject().name(), "Bus0");
  auto* border = Player_Bus_Collider::instance->UiScreenBorder->GetComponent<Animator>();
  EXPECT_EQ(border->currentState(), "UIBorderOut");
  // The names are looked up exactly as spelled here, so correcting the spelling of one in the
  // scene alone would make the lookup fail.
  for (const char* name : {"Bus_Collision", "Pessenger_entring", "Goto_Destination",
                           "Dropping_Pessengers", "GoForNextJob", "Footsteps", "GaurdGreetings"}) {
    GameObject* o = g.eng.engine().Find(name);
    ASSERT_NE(o, nullptr) << name;
    EXPECT_FALSE(o->GetComponent<AudioSource>()->clip.empty()) << name;
  }
  GameObject* marker = g.eng.engine().Find("CheckpointCollider");
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->CompareTag("chk"));
  EXPECT_TRUE(marker->GetComponent<BoxCollider>()->isTrigger);
  // The marker's collider exists in this mode but is off. The snow case further down expects the
  // same collider to be on.
  EXPECT_FALSE(marker->GetComponent<BoxCollider>()->enabled());
  EXPECT_NE(g.eng.engine().Find("DropLast"), nullptr);
  EXPECT_EQ(g.eng.ErrorCount(), 0u);
}

class ChosenBus : public ::testing::TestWithParam<int> {};

TEST_P(ChosenBus, TheArrowCamerasAndPathsFoundByNameAreTheChosenBuses) {
  const int n = GetParam();
  BusGame g(keys::kBusModeDay, 1, n);
  GameObject& bus = *g.manager().PlayerBus;
  EXPECT_EQ(bus.name(), "Bus" + std::to_string(n));
  Engine& e = g.eng.engine();
  for (const char* rider : {"Directional_Arrow", "DefaultTransformArrow", "NewTransformArrow",
                            "PessengerCamPickView0", "DoorTarget", "CheckpointEndCam"}) {
    // Keeps the first object with the name and ignores later ones. Were a rider of the same name
    // on another bus met first, the parent check below would fail, which is what this guards: code
    // that looks riders up by name must land on the chosen bus.
    GameObject* o = nullptr;
    e.ForEachObject([&](GameObject& x) {
      if (!o && x.name() == rider) o = &x;
    });
    ASSERT_NE(o, nullptr) << rider;
    EXPECT_EQ(o->parent(), &bus) << rider;
  }
  EXPECT_EQ(e.Find("DriveCam")->GetComponent<FollowCamera>()->target, &bus);
  for (const char* path : {"BusPathPick", "BusPathDrop"}) {
    ASSERT_NE(e.Find(path), nullptr);
    EXPECT_EQ(e.Find(path)->parent(), &bus) << path;
  }
  // The boarding passengers took the chosen bus's path at their set-up.
  int boarding = 0;
  // Passengers in the groups of other levels are inactive and are skipped; only those of the level
  // being played are asked whose path they follow.
  e.ForEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy() || !o.GetComponent<GetBusPathPick>()) return;
    ++boarding;
    EXPECT_EQ(o.GetComponent<PathWalker>()->path()->gameObject().parent(), &bus);
  });
  // Without this check a level with no live boarding passengers would pass, because the
  // expectation inside the loop would never run.
  EXPECT_GT(boarding, 0);
  EXPECT_EQ(bus.GetComponent<VehicleController>()->tuning.topSpeedKmh,
            scenes::BusTuning(n).topSpeedKmh);
}

// The upper end is excluded, so this gives 0 to 5, one run for each of the six buses.
INSTANTIATE_TEST_SUITE_P(EveryBus, ChosenBus, ::testing::Range(0, 6));

TEST(BusScene, TheModesSetUpTheirExtrasAndTheHeadlightsStayOnlyAtNight) {
  {
    // Each game sits in a block of its own so that it is destroyed before the next is built. The
    // manager is reached through a static instance, and two games alive at once would share it.
    BusGame g(keys::kBusModeSnow, 0);
    EXPECT_TRUE(g.manager().SnowObj->activeSelf());
    EXPECT_TRUE(g.eng.engine().Find("CheckpointCollider")->GetComponent<BoxCollider>()->enabled());
    EXPECT_EQ(g.manager().PlayerBus->FindChild("HeadLights"), nullptr);
  }
  {
    BusGame g(keys::kBusModeParking, 2);
    EXPECT_TRUE(g.manager().IsParkingMode);
    EXPECT_TRUE(g.manager().AdventureBusParkingLevels[2]->activeSelf());
    // The Night game in the first test does have this object; a parking level must not.
    EXPECT_EQ(g.eng.engine().Find("DropLast"), nullptr);
    EXPECT_FALSE(g.manager().SnowObj->activeSelf());
    // Parking has no environment scene of its own in the fixture, which falls back to the day city
    // for it.
    EXPECT_EQ(g.eng.runtime().loadedScene(scenes_names::Day) != nullptr, true);
  }
  {
    BusGame g(keys::kBusModeNight, 3);
    EXPECT_FALSE(g.manager().IsParkingMode);
    EXPECT_NE(g.manager().PlayerBus->FindChild("HeadLights"), nullptr);
    EXPECT_FALSE(g.eng.engine().Find("CheckpointCollider")->GetComponent<BoxCollider>()->enabled());
  }
}

// The limit of 14 counts the number and the spaces. "11 CHESTNUT LN" is 2 + 1 + 8 + 1 + 2 = 14 and
// just fits, with the doubled space in the name reduced to one. "8 HILL DALE TO" is also 14, so
// TOP loses its last letter. An empty stop leaves the number alone, with no space after it.
TEST(RouteSign, ReadsTheRouteNumberAndTheLastStopInTheSignsFourteenPlaces) {
  const struct {
    int route;
    const char* stop;
    const char* text;
  } cases[] = {
      {42, "Dell Road", "42 DELL RD"},
      {11, "Chestnut  Lane", "11 CHESTNUT LN"},  // the longest name that fits, once shortened
      {27, "Upper Birchwood Street", "27 UPPER BIRCH"},  // cut, no trailing space
      {13, "St. Mary's", "13 ST. MARY'S"},
      {5, "", "5"},
      {8, "Hill & Dale/Top", "8 HILL DALE TO"},  // what it cannot draw parts words
  };
  for (const auto& c : cases) EXPECT_EQ(scenes::RouteSignText(c.route, c.stop), c.text) << c.stop;
}

// The driven bus wears the sign of the level being played; the parking levels have no route.
TEST(BusScene, TheDrivenBusShowsTheLevelsRouteOnItsSign) {
  // Plays a whole game for each call and reads the texture of the body's third material. A body
  // with fewer materials, or an unset third one, gives an empty string, which is the answer
  // expected for parking. The result is returned by value because the game and its materials are
  // gone when the lambda ends.
  auto signOf = [](int mode, int level) {
    BusGame g(mode, level, 2);
    g.eng.RunFrame();
    auto* body = g.manager().PlayerBus->GetComponent<MeshRenderer>();
    return body->materials.size() > 2 && body->materials[2] ? body->materials[2]->texture
                                                            : std::string();
  };
  const struct {
    int mode, level;
    const char* env;
    int route;
  } levels[] = {{keys::kBusModeNight, 0, "Night", 11}, {keys::kBusModeDay, 3, "Day", 44}};
  for (const auto& l : levels) {
    auto file = scenes::LoadLevelFile(
        scenes::LevelFilePath(bl::rt::SourceAssetDir(), "bus", l.env, l.level));
    ASSERT_TRUE(file.level) << file.error;
    std::string last;
    // Should several stops be marked final, the last one in the file gives the name. The check
    // after the loop stops the test if none is marked, since the expected sign could not be built
    // then.
    for (const auto& st : file.level->stops)
      if (st.final) last = st.name;
    ASSERT_FALSE(last.empty());
    // The expected text is made by the same function the previous test pins down, so this checks
    // which route and stop reach the bus, not how they are spelled.
    EXPECT_EQ(signOf(l.mode, l.level), "route:" + scenes::RouteSignText(l.route, last));
  }
  EXPECT_EQ(signOf(keys::kBusModeParking, 1), "");
}

TEST(BusScene, EveryLevelGroupHoldsWhatItsLevelFileLists) {
  BusGame g(keys::kBusModeNight, 0);
  Game_Managar& gm = g.manager();
  const std::pair<const char*, std::vector<Ref<GameObject>>*> modes[] = {
      {"Night", &gm.NightLevels},
      {"Autumn", &gm.AutumnLevels},
      {"Snow", &gm.SnowLevels},
      {"Day", &gm.DayLevels},
      {"", &gm.AdventureBusParkingLevels}};
  // Same order as the table above, because one index m reads both. Position 4 is parking in each,
  // and the tests on m == 4 below rely on it.
  const std::vector<Ref<GameObject>>* startsOf[] = {&gm.NightLevelsPos, &gm.AutumnLevelsPos,
                                                    &gm.SnowLevelsPos, &gm.DayLevelsPos,
                                                    &gm.AdventureBusParkingLevelsPos};
  for (int m = 0; m < 5; ++m) {
    auto [env, groups] = modes[m];
    for (size_t i = 0; i < groups->size(); ++i) {
      const std::string flow = m == 4 ? "parking" : "bus";
      auto file = scenes::LoadLevelFile(
          scenes::LevelFilePath(bl::rt::SourceAssetDir(), flow, env, static_cast<int>(i)));
      // A file that cannot be read ends the whole test here, as there would be nothing to compare
      // its group with.
      ASSERT_TRUE(file.level) << file.error;
      const scenes::LevelData& d = *file.level;
      GameObject& grp = *(*groups)[i];
      SCOPED_TRACE(grp.name());

      // Totals taken from the file first, then compared with the built group. A pick stop of 4
      // passengers and a final drop of 4 give picks 1, drops 1, boarding 4, leaving 4 and finals
      // 1.
      int picks = 0, drops = 0, boarding = 0, leaving = 0, finals = 0;
      for (const auto& st : d.stops) {
        (st.kind == scenes::StopData::Kind::Pick ? picks : drops)++;
        (st.kind == scenes::StopData::Kind::Pick ? boarding : leaving) += st.passengers;
        finals += st.final;
      }
      EXPECT_EQ(CountIn<Pick_Passengers>(grp), picks);
      EXPECT_EQ(CountIn<Drop_Passenger>(grp), drops);
      EXPECT_EQ(CountIn<GetBusPathPick>(grp), boarding);
      EXPECT_EQ(CountIn<SetDropPath>(grp), leaving);
      int finalDrops = 0;
      Walk(grp, [&](GameObject& o) {
        if (auto* dp = o.GetComponent<Drop_Passenger>()) {
          // The flag adds 0 or 1. Each leaving passenger must start switched off and carry the
          // same flag as its stop, so that the two agree on whether this is the final drop.
          finalDrops += dp->IsDropPoint;
          for (const auto& p : dp->Pessenger) {
            EXPECT_FALSE(p->activeSelf());
            EXPECT_EQ(p->GetComponent<SetDropPath>()->IsDropPoint, dp->IsDropPoint);
          }
        }
        if (auto* pp = o.GetComponent<Pick_Passengers>()) {
          EXPECT_FALSE(pp->Pessenger.empty());
          EXPECT_TRUE(pp->BusPosNew);
          // The floating marker is expected as the first child, so adding another child in front
          // of it would break this check.
          EXPECT_EQ(o.child(0)->GetComponent<MeshRenderer>()->model, "marker");
          EXPECT_EQ(o.GetComponent<MeshRenderer>()->model, "stop_marking");
        }
      });
      EXPECT_EQ(finalDrops, finals);
      EXPECT_EQ(CountIn<OpenCheckpostGateCollider>(grp), static_cast<int>(d.checkposts.size()));
      EXPECT_EQ(CountIn<OpenGateSecurityMan>(grp), static_cast<int>(d.checkposts.size()));
      // Two camera volumes stand for each tunnel, so a level with one tunnel holds 2 and a level
      // without holds 0.
      EXPECT_EQ(CountIn<Tunnel_Camera_Set>(grp), 2 * static_cast<int>(d.tunnels.size()));
      EXPECT_EQ(CountTagged(grp, "Col"), static_cast<int>(d.obstacles.size()));
      EXPECT_EQ(CountTagged(grp, "Fail"), static_cast<int>(d.failZones.size()));
      // A parking level ends in its bay, the others at a finish line.
      const bool parking = d.flow == "parking";
      // The end is optional in the file. With a finish distance, exactly one of these two counts
      // is 1, depending on the flow; without one, both are 0.
      EXPECT_EQ(CountTagged(grp, "Finish"), d.finishS && !parking ? 1 : 0);
      EXPECT_EQ(CountIn<scenes::ParkingBay>(grp), d.finishS && parking ? 1 : 0);
      // The file's cars, those of the cross streets, and the parked ones: each counts a hit.
      int cars = 0;
      // One traffic entry can stand for several cars, so the counts are added up rather than the
      // entries.
      for (const auto& t : d.traffic) cars += t.count;
      int parked = 0;
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test on the name.
      Walk(grp, [&](GameObject& o) { parked += o.name().rfind("ParkedCar", 0) == 0; });
      // The cross cars drive where there is room for them (not on a one-way route's lane).
      EXPECT_LE(CountIn<scenes::TrafficCar>(grp), cars + d.streets.crossCars);
      // An upper bound, like the one for the cross cars. The exact check is the next one: whatever
      // number was really placed, driving and parked cars together must equal the number of hit
      // counters.
      EXPECT_LE(parked, d.streets.parkedCars);
      EXPECT_EQ(CountIn<Traffic_car_Collision>(grp), CountIn<scenes::TrafficCar>(grp) + parked);

      // The chain: "Checkpoint" first and on, the rest off, each handing on to the next.
      ASSERT_EQ(CountIn<NextCheckpoint>(grp), static_cast<int>(d.checkpoints.size()));
      GameObject* cp = grp.FindChild("Checkpoint");
      ASSERT_NE(cp, nullptr);
      EXPECT_TRUE(cp->activeSelf());
      size_t chain = 0;
      // Follows the links from the first checkpoint until one has no successor. With three
      // checkpoints the active flags must read on, off, off and the walk ends with chain at 3.
      // Since that equals the number in the group, no checkpoint is left outside the chain.
      for (GameObject* c = cp; c; c = c->GetComponent<NextCheckpoint>()->NextCheck.get(), ++chain) {
        EXPECT_EQ(c->activeSelf(), chain == 0);
        EXPECT_TRUE(c->GetComponent<NextCheckpoint>()->Arrow);
      }
      EXPECT_EQ(chain, d.checkpoints.size());

      auto* route = grp.GetComponent<scenes::LevelRoute>();
      ASSERT_NE(route, nullptr);
      EXPECT_EQ(route->parking, m == 4);
      // A final stop takes precedence over the finish distance, and 0 remains when the file has
      // neither. A finish at 300 with a final stop at 280 would give 280.
      float endS = d.finishS ? *d.finishS : 0;
      for (const auto& st : d.stops)
        if (st.final) endS = st.s;
      EXPECT_FLOAT_EQ(route->endS, endS);
      // The route lists one slow point for each stop and each checkpost; a tunnel or an obstacle
      // adds none.
      EXPECT_EQ(route->slowPoints.size(), d.stops.size() + d.checkposts.size());
      Vec3 start = (*startsOf[m])[i]->transform().position();
      // The start object must lie on the lane at the file's start distance, within a centimetre,
      // so that the bus and the route begin at the same place.
      EXPECT_LT(Distance(start, route->lane->PointAt(d.startS)), 0.01f);
    }
  }
}

// Pressing the HUD where a player presses it: nothing covers a control, and each calls what its
// name says.
class HudPress : public ::testing::Test {
 protected:
  // The menu registered here is a bare scene with one object. It gives the home button something
  // to load, since the bus fixture registers only the environments and the bus scene.
  HudPress() : ui(g.eng.engine()) {
    g.eng.RegisterScene(std::string(scenes_names::MenuScene),
                        [](Scene& s) { s.CreateObject("Menu"); });
  }
  // Clicks a position, not the object, so a control lying under another one does not get the
  // press. The frame afterwards lets the result take effect before the caller looks. A failed
  // ASSERT leaves only this helper; the calling test carries on.
  void Press(std::string_view name) {
    GameObject* o = g.eng.engine().Find(name);
    ASSERT_NE(o, nullptr) << name;
    ASSERT_TRUE(o->activeInHierarchy()) << name;
    EXPECT_TRUE(ui.ClickAt(o->GetComponent<UiRect>()->canvasRect().Center())) << name;
    g.eng.RunFrame();
  }
  // The game must stay declared before the UI system. Members are built in the order of
  // declaration, and the UI system takes the game's engine in its constructor.
  BusGame g{keys::kBusModeDay, 2};
  rt::UiSystem ui;
};

TEST_F(HudPress, PauseResumeAndTheControlSchemeButtons) {
  Game_Managar& gm = g.manager();
  Press(scenes::names::BusPause);
  EXPECT_TRUE(gm.LevelPausePenal->activeSelf());
  EXPECT_FALSE(gm.UIAllControls->activeSelf());
  EXPECT_TRUE(gm.PlayerBus->GetComponent<RigidBody>()->isKinematic());
  g.eng.RunSeconds(1.1);  // the advert cover over the panel goes after a second
  // Ends on 0 after two other values, so the second and third press each have to change the scheme
  // and one that does nothing is noticed. The enum value and the stored number must stay equal, so
  // reordering the enum would break saved choices.
  for (int scheme : {1, 2, 0}) {
    Press(scenes::names::BusControlScheme(scheme));
    EXPECT_EQ(static_cast<int>(g.eng.engine().vehicles().controlScheme()), scheme);
    EXPECT_EQ(g.eng.store().GetInt(keys::ControlIndex), scheme);
  }
  Press(scenes::names::BusResume);
  EXPECT_FALSE(gm.LevelPausePenal->activeSelf());
  EXPECT_TRUE(gm.UIAllControls->activeSelf());
  EXPECT_FALSE(gm.PlayerBus->GetComponent<RigidBody>()->isKinematic());
}

// What the window runs when it loses focus: the pause button's work, and nothing once paused
// (the pause key would resume).
TEST_F(HudPress, SuspendPausesARunningLevelAndLeavesAPausedOneAlone) {
  Game_Managar& gm = g.manager();
  // The action is run as a press and then a release. The press answers whether it was taken: true
  // while the level runs, false once it is paused, as checked again below.
  EXPECT_TRUE(ui.RunAction(ui_actions::Suspend, true));
  ui.RunAction(ui_actions::Suspend, false);
  g.eng.RunFrame();
  EXPECT_TRUE(gm.LevelPausePenal->activeSelf());
  EXPECT_TRUE(gm.PlayerBus->GetComponent<RigidBody>()->isKinematic());
  g.eng.RunSeconds(1.1);
  EXPECT_FALSE(ui.RunAction(ui_actions::Suspend, true));
  ui.RunAction(ui_actions::Suspend, false);
  g.eng.RunFrame();
  EXPECT_TRUE(gm.LevelPausePenal->activeSelf());
  EXPECT_TRUE(gm.PlayerBus->GetComponent<RigidBody>()->isKinematic());
}

TEST_F(HudPress, IndicatorsHornAndTheDashboardMirror) {
  Game_Managar& gm = g.manager();
  VehicleController* bus = gm.PlayerBus->GetComponent<VehicleController>();
  // The lamp is the first child of the indicator image. Its object being active says the indicator
  // is on; its image being enabled says the lamp is lit at this moment.
  auto lamp = [](UiImage* img) { return img->gameObject().child(0); };
  // One cluster: the arrows are the manager's indicator images and the dashboard's buttons.
  Press(scenes::hud_names::LeftDash);
  EXPECT_EQ(bus->indicator, IndicatorState::Left);
  EXPECT_TRUE(lamp(gm.LeftIndicatorBtn.get())->activeSelf());
  // Pressing the other side moves the indicator over instead of adding to it. Pressing the same
  // side a second time, as follows, turns it off.
  Press(scenes::hud_names::RightDash);
  EXPECT_EQ(bus->indicator, IndicatorState::Right);
  EXPECT_FALSE(lamp(gm.LeftIndicatorBtn.get())->activeSelf());
  EXPECT_TRUE(lamp(gm.RightIndicatorBtn.get())->activeSelf());
  Press(scenes::hud_names::RightDash);
  EXPECT_EQ(bus->indicator, IndicatorState::Off);
  EXPECT_FALSE(lamp(gm.RightIndicatorBtn.get())->activeSelf());

  Press(scenes::hud_names::Hazard);
  EXPECT_EQ(bus->indicator, IndicatorState::All);
  EXPECT_TRUE(lamp(gm.LeftIndicatorBtn.get())->activeSelf());
  EXPECT_TRUE(gm.RightIndicatorBtn->gameObject().GetComponent<Animator>()->enabled());
  // The lamps flash with the bus's flasher: lit for the first half of each period.
  for (double t = 0.1; t < 2; t += 0.1) {
    g.eng.RunSeconds(0.1);
    // Compared with the bus's own flasher instead of a fixed time, so the check holds whatever the
    // period is. The samples lie 0.1 s apart over about two seconds.
    EXPECT_EQ(lamp(gm.LeftIndicatorBtn.get())->GetComponent<UiImage>()->enabled(),
              bus->indicatorLit());
  }

  Press(scenes::hud_names::BusHorn);
  EXPECT_EQ(gm.HornSource->playCount(), 1);
  // The press-and-hold horn sounds while the finger is down.
  GameObject* horn = g.eng.engine().Find(scenes::hud_names::Horn);
  Vec2 at = horn->GetComponent<UiRect>()->canvasRect().Center();
  // The first argument identifies the finger, and the release must use the same one. No frame runs
  // in between, so the sound source has to be switched within the pointer call itself.
  ui.PointerDown(1, at);
  EXPECT_TRUE(horn->GetComponent<AudioSource>()->enabled());
  ui.PointerUp(1, at);
  EXPECT_FALSE(horn->GetComponent<AudioSource>()->enabled());
}

TEST_F(HudPress, TheDrivingControlsReachTheBus) {
  GameObject* pedal = g.eng.engine().Find(scenes::hud_names::Accelerator);
  Vec2 at = pedal->GetComponent<UiRect>()->canvasRect().Center();
  ui.PointerDown(1, at);
  g.eng.RunSeconds(2);
  EXPECT_GT(g.manager().PlayerBus->GetComponent<VehicleController>()->speedKmh(), 3);
  // Released before the brake is touched, so the two pedals are not held together.
  ui.PointerUp(1, at);
  GameObject* brake = g.eng.engine().Find(scenes::hud_names::Brake);
  // The pedal on the HUD and the one the bus refers to must be the same component, so that code
  // holding the brake through the bus acts on the pedal the player sees.
  EXPECT_EQ(brake->GetComponent<PedalButton>(), Player_Bus_Collider::instance->BreakBtn.get());
  ui.PointerDown(2, brake->GetComponent<UiRect>()->canvasRect().Center());
  EXPECT_TRUE(brake->GetComponent<PedalButton>()->held());
}

TEST_F(HudPress, TheResultButtonsLoadTheNextLevelRestartAndGoHome) {
  g.manager().LevelComplete();
  g.eng.RunSeconds(1.1);
  Press(scenes::names::BusNext);
  g.eng.RunSeconds(2.2);
  // The manager is read afresh through the static instance from here on. Loading the next level
  // replaces the scene, so a reference taken before it would point at an object that is gone.
  ASSERT_TRUE(Game_Managar::Instance);
  EXPECT_EQ(Game_Managar::Instance->levelNo, 3);
  EXPECT_TRUE(Game_Managar::Instance->DayLevels[3]->activeSelf());

  Game_Managar::Instance->LevelFailed();
  g.eng.RunSeconds(1.1);
  Press(scenes::names::BusFailRestart);
  g.eng.RunFrame();
  // A restart keeps the level number, here still 3, and the reloaded scene comes up with its fail
  // panel hidden.
  EXPECT_EQ(Game_Managar::Instance->levelNo, 3);
  EXPECT_FALSE(Game_Managar::Instance->LevelFailPenal->activeSelf());

  Game_Managar::Instance->Pause();
  g.eng.RunSeconds(1.1);
  Press(scenes::names::BusPauseHome);
  g.eng.RunSeconds(5.2);
  EXPECT_NE(g.eng.runtime().loadedScene(scenes_names::MenuScene), nullptr);
}

TEST(BusScene, TheCompletionPanelRevealsItsStarsAndCountsTheRewardBonusAndTotalInTurn) {
  BusGame g(keys::kBusModeNight, 0);
  Game_Managar& gm = g.manager();
  gm.LevelComplete();
  // Just after two seconds the first count has started while the other two wait for their turn.
  g.eng.RunSeconds(2.05);
  UiText* texts[] = {gm.RewardText.get(), gm.BonusText.get(), gm.TotalText.get()};
  EXPECT_TRUE(texts[0]->gameObject().GetComponent<TextCount>()->enabled());
  EXPECT_FALSE(texts[1]->gameObject().GetComponent<TextCount>()->enabled());
  // Figures whose count has not begun do not show yet (the UI skips what is scaled to nothing).
  EXPECT_EQ(texts[0]->transform().localScale(), Vec3::One());
  EXPECT_EQ(texts[1]->transform().localScale(), Vec3::Zero());
  EXPECT_EQ(texts[2]->transform().localScale(), Vec3::Zero());
  // Three counts of 52 frames are 156 frames, or 2.6 s at 60 frames a second, so 3 s leaves a
  // little room. A longer count would need a longer wait here.
  g.eng.RunSeconds(3);  // three counts of about 52 frames each
  // On level 0 the reward is 230 and the bonus 89, together 319, and the same sum must be in the
  // stored coins at the end.
  const char* finals[] = {"230", "89", "319"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[i]->text, finals[i]);
    EXPECT_EQ(texts[i]->transform().localScale(), Vec3::One());
    // A finished count removes its own component, so a missing one is the sign that it ran to its
    // end. The text object itself stays, which keeps the pointers above valid.
    EXPECT_EQ(texts[i]->gameObject().GetComponent<TextCount>(), nullptr) << "still counting";
  }
  auto* stars = gm.LevelCompletePenal->FindChild("Stars")->GetComponent<starFxController>();
  for (const auto& star : stars->starFX) EXPECT_TRUE(star->activeSelf());
  EXPECT_EQ(g.eng.store().GetInt(keys::TotalCoins), 319);
}

// Level files under a scratch asset folder, some of them broken.
class BrokenLevelFiles : public ::testing::Test {
 protected:
  BrokenLevelFiles() {
    // The process number in the name keeps test processes running side by side out of each other's
    // folder.
    dir = std::filesystem::temp_directory_path() / ("busline_levels_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "levels");
    std::filesystem::copy(std::filesystem::path(bl::rt::SourceAssetDir()) / "levels",
                          dir / "levels", std::filesystem::copy_options::recursive);
    // The maps are copied as well because the scene is given this folder as its whole asset
    // directory, not just as a place for level files.
    std::filesystem::copy(std::filesystem::path(bl::rt::SourceAssetDir()) / "maps", dir / "maps",
                          std::filesystem::copy_options::recursive);
    // A stop at a distance that is not a number, and a level file that is gone.
    std::ofstream(dir / "levels" / "bus_night_3.json")
        << R"({"flow": "bus", "environment": "Night", "index": 3, "route": [[0, -240], [0, 0]],
               "stops": [{"kind": "pick", "s": 45}, {"kind": "drop", "s": "far", "final": true}]})";
    // By this point the stream above has been closed, as it was a temporary that ended with its
    // statement, so the replaced file is complete on disk before a game reads it.
    std::filesystem::remove(dir / "levels" / "parking_1.json");
  }
  // Runs even when an ASSERT ends the test early. The game is a local of the test body, so it is
  // gone before its files are.
  ~BrokenLevelFiles() override { std::filesystem::remove_all(dir); }
  scenes::BusGameSceneOptions Options() const { return {dir.string()}; }
  std::filesystem::path dir;
};

TEST_F(BrokenLevelFiles, EachBrokenFileIsOneErrorNamingFileAndFieldAndItsLevelStaysEmpty) {
  // Plays night level 3, the very level whose file is damaged, so the empty group is the active
  // one.
  BusGame g(keys::kBusModeNight, 3, 0, Options());
  std::vector<std::string> errors;
  for (const auto& l : g.eng.log().lines())
    if (l.rfind("error: ", 0) == 0) errors.push_back(l);
  // Counted before any further frame runs: at this point only the two files have been reported.
  // The arrow's error comes during the frames below and brings the total to 3.
  ASSERT_EQ(errors.size(), 2u) << (errors.empty() ? "" : errors.front());
  EXPECT_NE(errors[0].find("bus_night_3.json"), std::string::npos) << errors[0];
  // Stops are numbered from 0 in the message, so the second one, whose distance is the word "far",
  // is stops[1].
  EXPECT_NE(errors[0].find("stops[1].s"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("parking_1.json"), std::string::npos) << errors[1];

  // The broken level is an empty group: the level still sets up, nothing crashes, the autopilot
  // finds no route and leaves the controls alone.
  Game_Managar& gm = g.manager();
  EXPECT_TRUE(gm.NightLevels[3]->activeSelf());
  EXPECT_EQ(gm.NightLevels[3]->childCount(), 1u);  // its start point only
  EXPECT_EQ(gm.NightLevels.size(), 7u);
  EXPECT_EQ(gm.AdventureBusParkingLevels.size(), 5u);
  // Two seconds of play at 60 frames a second. An error repeated on every frame would push the
  // count checked below far beyond 3.
  for (int i = 0; i < 120; ++i) {
    g.pilot.Tick();
    g.eng.RunFrame();
  }
  // An autopilot without a route must leave the override unset; an override of zero throttle would
  // still take the controls away from the player.
  EXPECT_FALSE(g.eng.engine().vehicles().overrideControls.has_value());
  // Beside the two file errors only the arrow says it has nothing to point at.
  EXPECT_EQ(g.eng.ErrorCount(), 3u);
  EXPECT_TRUE(g.eng.log().Contains("error: Directional_Arrow: no object named Checkpoint"));
  // The intact levels beside it are whole.
  EXPECT_GT(CountIn<Pick_Passengers>(*gm.NightLevels[2]), 0);
  EXPECT_GT(CountTagged(*gm.AdventureBusParkingLevels[2], "Col"), 0);
}

}  // namespace
}  // namespace bl::test
