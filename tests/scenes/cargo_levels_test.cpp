// Every cargo mission of every environment, driven by the autopilot from the start point through
// the loading bay (a cargo picked and confirmed with the panel's buttons) and the checkpoints to
// the completion panel.
#include <gtest/gtest.h>

#include <string>

#include "cargo/player_behaviour.h"
#include "scenes/cargo_game_scene.h"
#include "tests/scenes/cargo_fixture.h"

namespace bl::test {
namespace {

struct CargoCase {
  int mode;  // cargo numbering: 0 Autumn, 1 Snow, 2 Night, 3 Day
  int level;
};

std::string CaseName(const ::testing::TestParamInfo<CargoCase>& info) {
  return std::string(scenes::kCargoEnvironments[info.param.mode]) + "Level" +
         std::to_string(info.param.level);
}

class CargoLevelTest : public ::testing::TestWithParam<CargoCase> {};

TEST_P(CargoLevelTest, TheAutopilotFinishesTheMissionWithTheCargoItChose) {
  const CargoCase c = GetParam();
  CargoGame game;
  game.eng.store().SetInt(keys::TotalCoins, 100);
  game.Start(c.mode, c.level);
  Game_Controller* gc = game.controller();
  ASSERT_NE(gc, nullptr) << "GameScene was not added";
  ASSERT_EQ(gc->LevelNo, c.level);

  game.DriveUntilResult(420);
  ASSERT_TRUE(game.CompleteShown())
      << "no completion after " << game.eng.time().time() << " s; chances " << gc->chances();
  // Careful driving is not punished: the traffic kept its distance.
  EXPECT_EQ(gc->chances(), Game_Controller::kInitialChances);
  // The reward of the level was paid on top of the balance.
  EXPECT_EQ(game.eng.store().GetInt(keys::TotalCoins),
            100 + 230 * (c.level + 1) + 10 * c.level + 89);
  // The autopilot chose cargo LevelNo % 9: its trailer rides behind the truck.
  auto* cargo = gc->PlayerVehicle->GetComponent<Player_Behaviour>();
  const int choice = c.level % 9;
  const size_t trailer = choice <= 3 ? 0 : (choice <= 6 ? 1 : 2);
  for (size_t t = 0; t < cargo->Tailers.size(); ++t)
    EXPECT_EQ(cargo->Tailers[t]->activeSelf(), t == trailer) << "trailer " << t;
  EXPECT_EQ(game.eng.ErrorCount(), 0u);
}

std::vector<CargoCase> AllMissions() {
  std::vector<CargoCase> all;
  for (int mode = 0; mode < 4; ++mode)
    for (int level = 0; level < scenes::kCargoLevelsPerEnvironment; ++level)
      all.push_back({mode, level});
  return all;
}

INSTANTIATE_TEST_SUITE_P(EveryEnvironment, CargoLevelTest, ::testing::ValuesIn(AllMissions()),
                         CaseName);

}  // namespace
}  // namespace bl::test
