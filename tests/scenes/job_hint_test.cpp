// The bus HUD's destination hint follows the job as the autopilot drives a level: to the
// pick-up, then to the drop-off, then (where the level ends at a finish line) to the finish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui.h"
#include "scenes/hud_builder.h"
#include "shell/keys.h"
#include "tests/scenes/bus_fixture.h"

namespace bl::test {
namespace {

struct Job {
  int mode, level;
  std::vector<std::string> hints;  // in the order they show
};

class JobHint : public ::testing::TestWithParam<Job> {};

TEST_P(JobHint, TheHintNamesTheNextThingToDo) {
  const Job& job = GetParam();
  BusGame g(job.mode, job.level);
  std::vector<std::string> seen;
  const double end = g.eng.time().time() + 400;
  while (g.eng.time().time() < end && !g.CompleteShown() && !g.FailShown()) {
    if (GameObject* o = g.eng.engine().Find(scenes::hud_names::DropLast)) {
      const std::string& t = o->GetComponent<UiText>()->text;
      if (seen.empty() || seen.back() != t) seen.push_back(t);
    }
    g.pilot.Tick();
    g.eng.RunFrame();
  }
  EXPECT_TRUE(g.CompleteShown());
  EXPECT_EQ(seen, job.hints);
}

const std::string kPick = "Drive to the bus stop and pick up the passengers";
const std::string kDrop = "Take the passengers to their stop";
const std::string kFinish = "Follow the arrow to the finish";

INSTANTIATE_TEST_SUITE_P(Levels, JobHint,
                         ::testing::Values(Job{keys::kBusModeNight, 0, {kPick, kDrop}},
                                           Job{keys::kBusModeAutumn, 2, {kPick, kDrop, kFinish}}));

TEST(ParkingHint, ShowsInTheParkingLevelsInsteadOfTheDestinationHint) {
  BusGame parking(keys::kBusModeParking, 0);
  EXPECT_NE(parking.eng.engine().Find("ParkingHint"), nullptr);
  EXPECT_EQ(parking.eng.engine().Find(scenes::hud_names::DropLast), nullptr);
  BusGame city(keys::kBusModeDay, 0);
  EXPECT_EQ(city.eng.engine().Find("ParkingHint"), nullptr);
  EXPECT_NE(city.eng.engine().Find(scenes::hud_names::DropLast), nullptr);
}

}  // namespace
}  // namespace bl::test
