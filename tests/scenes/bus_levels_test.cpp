// Every bus level of every environment and every parking level, played from its load to the
// completion panel by the autopilot through the vehicle's inputs only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "levels/passenger_stops.h"
#include "platform/animation.h"
#include "scenes/bus_game_scene.h"
#include "scenes/level_route.h"
#include "tests/scenes/bus_fixture.h"

namespace bl::test {
namespace {

struct LevelRow {
  int mode;
  int level;
};

std::vector<LevelRow> AllLevels() {
  std::vector<LevelRow> rows;
  for (int mode = keys::kBusModeNight; mode <= keys::kBusModeDay; ++mode)
    for (int level = 0; level < scenes::kBusLevelsPerEnvironment; ++level)
      rows.push_back({mode, level});
  for (int level = 0; level < scenes::kParkingLevels; ++level)
    rows.push_back({keys::kBusModeParking, level});
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<LevelRow>& info) {
  static const char* kModes[] = {"Night", "Autumn", "Snow", "Day", "Parking"};
  return kModes[info.param.mode] + std::to_string(info.param.level);
}

std::string_view UnlockKey(int mode) {
  static constexpr std::string_view kKeys[] = {keys::UnlockNight, keys::UnlockAutumn,
                                               keys::UnlockSnow, keys::UnlockDay};
  return mode >= 0 && mode < 4 ? kKeys[mode] : std::string_view{};
}

int LiveCount(Engine& e, auto pred) {
  int n = 0;
  e.ForEachObject([&](GameObject& o) { n += o.activeInHierarchy() && pred(o); });
  return n;
}

class BusLevelRun : public ::testing::TestWithParam<LevelRow> {};

TEST_P(BusLevelRun, TheAutopilotFinishesItWithoutLosingAChanceAndTheRewardIsPaid) {
  const LevelRow row = GetParam();
  // Every bus model gets driven somewhere in the table.
  BusGame g(row.mode, row.level, (row.mode * scenes::kBusLevelsPerEnvironment + row.level) % 6);
  Engine& e = g.eng.engine();
  auto* route = e.FindComponent<scenes::LevelRoute>();
  ASSERT_NE(route, nullptr);
  ASSERT_TRUE(route->lane);
  const bool tunnel = e.Find("TunnelIn0") != nullptr;
  const bool checkpost = e.Find("CheckpostVolume0") != nullptr;
  const bool finishLine = e.Find("FinishLine") != nullptr;
  ASSERT_NE(e.Find("Checkpoint"), nullptr);

  // Game-time limit: the longest route at a cautious pace, with every stop.
  const double limitS = 420;
  bool sawTunnelFraming = false;
  const double end = g.eng.time().time() + limitS;
  while (g.eng.time().time() < end && !g.CompleteShown() && !g.FailShown()) {
    g.pilot.Tick();
    g.eng.RunFrame();
    if (tunnel && g.eng.store().GetInt(keys::TunnelPlayerEnter) == 1) {
      auto* cam = e.Find("DriveCam")->GetComponent<FollowCamera>();
      sawTunnelFraming |= cam->chaseDistanceM == 20 && cam->chaseHeightM == 0.2f;
    }
  }
  ASSERT_TRUE(g.CompleteShown()) << "not finished after " << limitS
                                 << " s; at s=" << g.pilot.routeS() << " of " << route->endS;
  EXPECT_FALSE(g.FailShown());
  EXPECT_EQ(g.manager().chances(), 10);

  // Every checkpoint was reached (the last one removes the arrow) and every stop was served.
  EXPECT_EQ(e.Find("Directional_Arrow"), nullptr);
  EXPECT_EQ(LiveCount(e, [](GameObject& o) { return o.GetComponent<GetBusPathPick>() != nullptr; }),
            0);
  if (checkpost) {
    EXPECT_TRUE(e.Find("CheckpostGate0")->GetComponent<Animator>()->enabled())
        << "the gate never opened";
  }
  if (tunnel) {
    EXPECT_TRUE(sawTunnelFraming);
    EXPECT_EQ(g.eng.store().GetInt(keys::TunnelPlayerEnter), 0) << "still framed for the tunnel";
  }
  GameObject* seated = g.manager().PlayerBus->FindChild("BusCivlians")->child(0);
  if (row.mode == keys::kBusModeParking) {
    EXPECT_FALSE(seated->activeSelf());
  } else {
    // The final drop-off empties the bus; a level that ends at a finish line keeps its riders.
    EXPECT_EQ(seated->activeSelf(), finishLine);
  }
  // The marker over the central crossing (14 m square) logs in the snow levels only.
  const float toCentre = Distance(route->lane->PointAt(route->lane->Project({})), {});
  if (row.mode == keys::kBusModeSnow && toCentre < 6) {
    EXPECT_TRUE(g.eng.log().Contains("Checkpoint Trigger"));
  } else if (row.mode != keys::kBusModeSnow) {
    EXPECT_FALSE(g.eng.log().Contains("Checkpoint Trigger"));
  }

  g.eng.RunSeconds(2.2);
  const int L = row.level;
  EXPECT_EQ(g.eng.store().GetInt(keys::TotalCoins), 230 * L + 230 + 10 * L + 89);
  if (std::string_view key = UnlockKey(row.mode); !key.empty()) {
    EXPECT_EQ(g.eng.store().GetInt(key), L <= 5 ? L + 1 : 0);
  }
  EXPECT_EQ(g.eng.ErrorCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, BusLevelRun, ::testing::ValuesIn(AllLevels()), RowName);

}  // namespace
}  // namespace bl::test
