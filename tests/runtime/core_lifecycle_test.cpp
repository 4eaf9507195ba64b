// Lifecycle order, per-frame lists and frame order of the runtime.
#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"
#include "tests/support/recording_component.h"

namespace bl {
namespace {

using test::Journal;
using test::RecordingComponent;
using test::TestEngine;

TEST(CoreLifecycle, AComponentAddedToAnActiveObjectIsSetUpEnabledAndStartedNextFrame) {
  TestEngine eng;
  Journal j;
  auto& obj = eng.CreateObject("A");
  obj.AddComponent<RecordingComponent>(&j, "a");
  EXPECT_EQ(j, (Journal{"a.OnSetUp", "a.OnEnable"}));
  eng.RunFrame();
  EXPECT_EQ(j, (Journal{"a.OnSetUp", "a.OnEnable", "a.OnStart", "a.OnUpdate", "a.OnLateUpdate",
                        "a.OnGui"}));
}

}  // namespace
}  // namespace bl
