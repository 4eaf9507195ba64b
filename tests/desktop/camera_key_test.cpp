// The C key steps the follow camera through its framings, through the HUD's camera button.
#include <gtest/gtest.h>

#include "desktop/input_map.h"
#include "runtime/ui_system.h"
#include "tests/scenes/bus_fixture.h"

namespace bl::test {
namespace {

TEST(CameraKey, CStepsTheFollowCameraThroughItsThreeFramings) {
  BusGame g(keys::kBusModeDay, 2);
  rt::UiSystem ui(g.eng.engine());
  desktop::InputMapper input(g.eng.engine(), ui);
  GameObject* camObj = g.eng.engine().Find("DriveCam");
  ASSERT_NE(camObj, nullptr);
  FollowCamera& cam = *camObj->GetComponent<FollowCamera>();
  auto key = [&](Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = SDL_SCANCODE_C;
    input.HandleEvent(e, 1280, 720);
    input.Apply(g.eng.engine(), 1280, 720);
    g.eng.RunFrame();
  };
  EXPECT_EQ(cam.framing(), 0);
  for (int press = 1; press <= 4; ++press) {
    key(SDL_KEYDOWN);
    key(SDL_KEYUP);
    EXPECT_EQ(cam.framing(), press % 3) << press;
  }
}

}  // namespace
}  // namespace bl::test
