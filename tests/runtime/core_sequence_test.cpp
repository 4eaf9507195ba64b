// Timed step sequences and delayed calls.
#include <gtest/gtest.h>

#include "platform/sequence.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/recording_component.h"

namespace bl {
namespace {

using test::TestEngine;

class Stepper : public Component {
 public:
  std::vector<std::string> steps;
  Sequence Run(std::string tag, double wait) {
    steps.push_back(tag + ":0");
    co_await Wait(wait);
    steps.push_back(tag + ":1");
  }
};

TEST(CoreSequence, TheFirstStepRunsAtOnceAndTheRestAfterTheScaledWait) {
  TestEngine eng;
  auto& s = eng.CreateObject("S").AddComponent<Stepper>();
  ASSERT_TRUE(s.StartSequence("Run", s.Run("a", 1.5)));
  EXPECT_EQ(s.steps, (std::vector<std::string>{"a:0"}));
  eng.RunFrames(89);
  EXPECT_EQ(s.steps.size(), 1u);
  eng.RunFrame();
  EXPECT_EQ(s.steps, (std::vector<std::string>{"a:0", "a:1"}));
  EXPECT_EQ(s.RunningSequenceCount("Run"), 0);
}

}  // namespace
}  // namespace bl
