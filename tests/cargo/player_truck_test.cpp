/*
 * Covers what the truck carries and hits, and how models pick their look from stored numbers. The
 * cargo tests choose cargo by number and read trailers, materials and loads, with the journal
 * showing each restart of the spark effect. The traffic tests call the trigger handlers directly,
 * and once let the physics produce the contact. The last group needs no cargo scene: it sets up
 * single components on fresh objects after their fields and stored keys are in place, because they
 * read both during set-up.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cargo/active_civilain_from_array.h"
#include "cargo/ai_colors.h"
#include "cargo/player_behaviour.h"
#include "tests/cargo/cargo_scene.h"

namespace bl::test {
namespace {

// --------------------------------------------------------------------------------- cargo

class CargoChoiceTest : public CargoScene {
 protected:
  void SetUp() override { Build(); }
  // Counts from the start of the test, not per choice, so tests compare differences or know how
  // many choices they made.
  int SparkEnables() const {
    return static_cast<int>(std::count(journal.begin(), journal.end(), "Spark.OnEnable"));
  }
  int SparkDisables() const {
    return static_cast<int>(std::count(journal.begin(), journal.end(), "Spark.OnDisable"));
  }
  // Which trailer is shown (-1 none) and which loads.
  int ShownTrailer() const {
    // 99 stands for more than one visible trailer. No table row expects it, so a trailer that was
    // not hidden fails the comparison instead of passing as the last one found.
    int shown = -1, count = 0;
    for (int i = 0; i < 3; ++i)
      if (On(tailers[i])) shown = i, ++count;
    return count > 1 ? 99 : shown;
  }
};

// One cargo number with the indices it should select; -1 in a column means nothing from that
// group.
struct CargoCase {
  int i;
  int trailer;         // -1: none
  int containerPaint;  // -1: untouched
  int tankerPaint;
  int load;
};

class CargoTableTest : public CargoChoiceTest, public ::testing::WithParamInterface<CargoCase> {};

TEST_P(CargoTableTest, EachCargoShowsItsTrailerAndPaintOrLoadAndAlwaysTheFinalPanel) {
  const CargoCase c = GetParam();
  cargo->ActiveCargo(c.i);
  EXPECT_EQ(ShownTrailer(), c.trailer);
  // The bodies are built without a material, so null shows that this cargo did not paint them.
  EXPECT_EQ(containerBody->material(),
            c.containerPaint < 0 ? nullptr : containerMat[c.containerPaint]);
  EXPECT_EQ(tankerBody->material(), c.tankerPaint < 0 ? nullptr : tankerMat[c.tankerPaint]);
  EXPECT_EQ(On(props[0]), c.load == 0);
  EXPECT_EQ(On(props[1]), c.load == 1);
  EXPECT_TRUE(On(SparkBrust));
  EXPECT_TRUE(On(CargoFinalPenal));
}

// Cargo 0 to 3 selects the container paint of the same number, 4 to 6 the tanker paint i - 4, and
// 7 to 8 the load i - 7 on the flatbed. For example, 5 gives tanker paint 1. The rows 9 and -1 lie
// just outside the range on either side.
INSTANTIATE_TEST_SUITE_P(Table, CargoTableTest,
                         ::testing::Values(CargoCase{0, 0, 0, -1, -1}, CargoCase{1, 0, 1, -1, -1},
                                           CargoCase{2, 0, 2, -1, -1}, CargoCase{3, 0, 3, -1, -1},
                                           CargoCase{4, 1, -1, 0, -1}, CargoCase{5, 1, -1, 1, -1},
                                           CargoCase{6, 1, -1, 2, -1}, CargoCase{7, 2, -1, -1, 0},
                                           CargoCase{8, 2, -1, -1, 1}, CargoCase{9, -1, -1, -1, -1},
                                           CargoCase{-1, -1, -1, -1, -1}));

// The effect is still on from the first choice, so it has to go off and on again to be restarted;
// that is the one disable and the additional enable counted here.
TEST_F(CargoChoiceTest, ChoosingTheTankerAfterAContainerReplacesItAndRestartsTheSpark) {
  cargo->ActiveCargo(2);
  const int enables = SparkEnables();
  cargo->ActiveCargo(5);
  EXPECT_FALSE(On(tailers[0]));
  EXPECT_TRUE(On(tailers[1]));
  EXPECT_EQ(tankerBody->material(), tankerMat[1]);
  EXPECT_EQ(SparkDisables(), 1);
  EXPECT_EQ(SparkEnables(), enables + 1);
  EXPECT_TRUE(On(CargoFinalPenal));
}

TEST_F(CargoChoiceTest, AnUnknownCargoHidesEverythingButStillRestartsTheSpark) {
  // The first choice enables the spark and the second disables and re-enables it, which gives one
  // disable and two enables.
  cargo->ActiveCargo(8);
  cargo->ActiveCargo(9);
  EXPECT_EQ(ShownTrailer(), -1);
  EXPECT_FALSE(On(props[1]));
  EXPECT_EQ(SparkDisables(), 1);
  EXPECT_EQ(SparkEnables(), 2);
  EXPECT_TRUE(On(CargoFinalPenal));
}

TEST_F(CargoChoiceTest, ShortArraysAreNeverIndexedPast) {
  // Cargo 5 needs entry 1 of both lists, and each now ends at entry 0. Each gap is logged and
  // skipped on its own, and the final panel still opens.
  cargo->Tailers.resize(1);
  cargo->TankerMat.resize(1);
  cargo->ActiveCargo(5);
  EXPECT_TRUE(eng.log().Contains("Player_Behaviour: Tailers has no entry 1 (1 entries); skipped"));
  EXPECT_TRUE(
      eng.log().Contains("Player_Behaviour: TankerMat has no entry 1 (1 entries); skipped"));
  EXPECT_EQ(tankerBody->material(), nullptr);
  EXPECT_TRUE(On(CargoFinalPenal));
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

TEST_F(CargoChoiceTest, TheControllersCargoButtonClicksAndForwardsToTheTruck) {
  gc->ActiveCargo(7);
  // The click belongs to the controller's button; calling the truck's ActiveCargo directly
  // bypasses it.
  EXPECT_EQ(click->playCount(), 1);
  EXPECT_TRUE(On(tailers[2]));
  EXPECT_TRUE(On(props[0]));
}

// ------------------------------------------------------------------------------- traffic

class TruckTrafficTest : public CargoScene {
 protected:
  // The truck gets no collider here, so handlers react just to the calls a test makes. The car
  // carries the traffic tag and the wall does not.
  void SetUp() override {
    Build();
    eng.RunSeconds(5);
    GameObject& car = eng.CreateObject("TrafficCar");
    car.SetTag("IaCar");
    carCollider = &car.AddComponent<BoxCollider>();
    GameObject& wall = eng.CreateObject("Wall");
    wallCollider = &wall.AddComponent<BoxCollider>();
  }
  Ref<BoxCollider> carCollider, wallCollider;
};

TEST_F(TruckTrafficTest, TheTrucksOwnHandlerRecognisesTrafficButCostsNothing) {
  cargo->OnTriggerEntered(*carCollider);
  EXPECT_EQ(gc->chances(), 7);
  // A silent buzzer also rules out a bump, not just a lost chance.
  EXPECT_EQ(buzzer->playCount(), 0);
}

TEST_F(TruckTrafficTest, TheTrafficHitWiringCostsAChanceOnlyForTrafficVehicles) {
  // The component is added by the test, not by the scene, so without it traffic has no effect on
  // the chances.
  Truck_Traffic_Hit& hit = truck->AddComponent<Truck_Traffic_Hit>();
  hit.OnTriggerEntered(*wallCollider);
  EXPECT_EQ(gc->chances(), 7);
  hit.OnTriggerEntered(*carCollider);
  EXPECT_EQ(gc->chances(), 6);
  EXPECT_TRUE(On(CollidFade));
  hit.OnTriggerEntered(*carCollider);  // the same crash a moment later: inside the guard
  EXPECT_EQ(gc->chances(), 6);
}

TEST_F(TruckTrafficTest, AWarningOnlyWiringBumpsWithoutCostingAChance) {
  Truck_Traffic_Hit& hit = truck->AddComponent<Truck_Traffic_Hit>();
  // Leads to the controller's bump instead of a hit, hence the fade and buzzer with all 7 chances
  // left.
  hit.warningOnly = true;
  hit.OnTriggerEntered(*carCollider);
  EXPECT_EQ(gc->chances(), 7);
  EXPECT_TRUE(On(CollidFade));
  EXPECT_EQ(buzzer->playCount(), 1);
}

TEST_F(TruckTrafficTest, DrivingIntoATrafficCarsVolumeCostsOneChancePerEntry) {
  truck->AddComponent<Truck_Traffic_Hit>();
  // With widths of 2.5 and 2 the boxes meet at a distance of 2.25 along x, so the 30 units below
  // start them well apart.
  truck->AddComponent<BoxCollider>().size = {2.5f, 3, 8};
  GameObject& car = eng.CreateObject("TrafficCar2");
  car.SetTag("IaCar");
  car.transform().SetPosition(truck->transform().position() + Vec3{30, 0, 0});
  BoxCollider& volume = car.AddComponent<BoxCollider>();
  volume.isTrigger = true;
  volume.size = {2, 2, 4};
  eng.RunFrames(3);
  EXPECT_EQ(gc->chances(), 7);

  car.transform().SetPosition(truck->transform().position());
  eng.RunFrames(3);
  EXPECT_EQ(gc->chances(), 6);
  // These 5 s outlast the 4 s guard. If continued contact were reported again, a second chance
  // would be lost by the end.
  eng.RunSeconds(5);  // staying in contact is one entry
  EXPECT_EQ(gc->chances(), 6);
}

// --------------------------------------------------------------- paints and civilian figures

class VariantsTest : public ::testing::Test {
 protected:
  TestEngine eng;

  // Adds T to a fresh inactive object, lets `fill` set its fields, then activates (set-up).
  template <class T, class Fill>
  T& SetUpWith(Fill fill) {
    // The object is inactive while the component is added and filled, so set-up waits for
    // SetActive(true) and sees the finished fields. Keys have to be stored before this call too.
    GameObject& o = eng.CreateObject("Model");
    o.SetActive(false);
    T& c = o.AddComponent<T>();
    fill(c);
    o.SetActive(true);
    return c;
  }

  std::vector<MaterialRef> Mats(int n) {
    std::vector<MaterialRef> m;
    for (int i = 0; i < n; ++i)
      m.push_back(MakeMaterial("Paint" + std::to_string(i), Color::White()));
    return m;
  }
};

TEST_F(VariantsTest, TheBodyTakesTheStoredSkinAndTheSeatsTheStoredSeatMaterial) {
  eng.store().SetInt(keys::TruckSkin, 2);
  eng.store().SetInt(keys::TruckSeatNo, 3);
  // Both components get the same four materials but different stored numbers, so reading the wrong
  // key would give the wrong one of mats[2] and mats[3].
  const auto mats = Mats(4);
  MeshRenderer& bodyMesh = eng.CreateObject("Body").AddComponent<MeshRenderer>();
  MeshRenderer& seatMesh = eng.CreateObject("Seats").AddComponent<MeshRenderer>();
  SetUpWith<AiTruckColor>([&](AiTruckColor& c) {
    c.truckBody = &bodyMesh;
    c.TruckMat = mats;
  });
  SetUpWith<AiSeatColor>([&](AiSeatColor& c) {
    c.truckBody = &seatMesh;
    c.TruckMat = mats;
  });
  EXPECT_EQ(bodyMesh.material(), mats[2]);
  EXPECT_EQ(seatMesh.material(), mats[3]);
}

TEST_F(VariantsTest, AStoredSkinBeyondTheMaterialsLeavesThePaintAndSaysSo) {
  // Valid indices are 0 to 3, so 4 and -1 are the nearest invalid values on each side.
  for (int skin : {4, -1}) {
    eng.store().SetInt(keys::TruckSkin, skin);
    MeshRenderer& mesh = eng.CreateObject("Body").AddComponent<MeshRenderer>();
    // A material outside the list, so any paint taken from the list would be noticed.
    const MaterialRef original = MakeMaterial("Factory", Color::Gray());
    mesh.SetMaterial(original);
    SetUpWith<AiTruckColor>([&](AiTruckColor& c) {
      c.truckBody = &mesh;
      c.TruckMat = Mats(4);
    });
    EXPECT_EQ(mesh.material(), original);
    EXPECT_TRUE(eng.log().Contains("AiTruckColor: stored TruckSkin " + std::to_string(skin) +
                                   " has no material (4 materials); paint left as it is"));
  }
  EXPECT_EQ(eng.ErrorCount(), 0u);
}

// The counter before set-up, the size of the group, the figure that should stay active and the
// counter stored afterwards.
struct CivilianCase {
  int stored;  // -1: nothing stored
  int figures;
  int shown;  // -1: none
  int storedAfter;
};

class CivilianTest : public VariantsTest, public ::testing::WithParamInterface<CivilianCase> {};

TEST_P(CivilianTest, AGroupShowsTheCurrentFigureAndMovesTheSharedCounterOn) {
  const CivilianCase c = GetParam();
  if (c.stored >= 0) eng.store().SetInt(keys::CivilianNo, c.stored);
  std::vector<Ref<GameObject>> figures;
  for (int i = 0; i < c.figures; ++i)
    figures.emplace_back(&eng.CreateObject("Figure" + std::to_string(i)));
  SetUpWith<Active_Civilain_From_Array>(
      [&](Active_Civilain_From_Array& g) { g.Civilian = figures; });
  // The figures are created active, so set-up must hide all but one, or all of them when none
  // matches.
  for (int i = 0; i < c.figures; ++i) EXPECT_EQ(figures[i]->activeSelf(), i == c.shown) << i;
  EXPECT_EQ(eng.store().GetInt(keys::CivilianNo), c.storedAfter);
  // Something is logged exactly when no figure could be shown.
  EXPECT_EQ(eng.log().lines().empty(), c.shown >= 0);
}

// The counter wraps after 11 whatever the group's size: 11 goes to 0, and a group of 5 still moves
// 7 on to 8 although it has no figure 7. A stored 12 shows nothing and returns to 0.
INSTANTIATE_TEST_SUITE_P(Cycle, CivilianTest,
                         ::testing::Values(CivilianCase{-1, 12, 0, 1}, CivilianCase{10, 12, 10, 11},
                                           CivilianCase{11, 12, 11, 0},
                                           CivilianCase{12, 12, -1, 0},  // beyond: none shown
                                           CivilianCase{7, 5, -1, 8}));  // short group

TEST_F(VariantsTest, TwoGroupsShareOneCounter) {
  eng.store().SetInt(keys::CivilianNo, 11);
  std::vector<Ref<GameObject>> a, b;
  for (int i = 0; i < 12; ++i) {
    a.emplace_back(&eng.CreateObject("A" + std::to_string(i)));
    b.emplace_back(&eng.CreateObject("B" + std::to_string(i)));
  }
  // Set-up runs inside each call, so the order matters: the first group shows 11 and stores 0,
  // then the second shows 0 and stores 1.
  SetUpWith<Active_Civilain_From_Array>([&](Active_Civilain_From_Array& g) { g.Civilian = a; });
  SetUpWith<Active_Civilain_From_Array>([&](Active_Civilain_From_Array& g) { g.Civilian = b; });
  EXPECT_TRUE(a[11]->activeSelf());
  EXPECT_TRUE(b[0]->activeSelf());
  EXPECT_EQ(eng.store().GetInt(keys::CivilianNo), 1);
}

}  // namespace
}  // namespace bl::test
