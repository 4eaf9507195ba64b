// The options screen's entry button shows exactly while a panel it is reached from shows, as
// that panel opens, closes, is hidden with its parent or destroyed, frame after frame (the panel
// is looked up again only when what is live changes).
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

#include "desktop/options.h"
#include "desktop/options_screen.h"
#include "platform/ui.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

TEST(OptionsEntry, TheButtonFollowsThePanelItIsReachedFrom) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(960, 540);
  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);

  test::TestEngine eng;
  GameObject& menu = eng.CreateObject("Menu");
  GameObject& pause = eng.CreateObject("PausePanel", &menu);
  pause.AddComponent<UiRect>();
  pause.SetActive(false);
  GameObject* other = nullptr;
  OptionsScreen screen;
  PlayerOptions player;
  auto shown = [&] {
    eng.RunFrame();
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    screen.Draw(eng.engine(), player, 960, 540, nullptr, 20);
    ImGui::EndFrame();
    return screen.entryRect().has_value();
  };
  struct Step {
    const char* what;
    std::function<void()> apply;
    bool button;
  };
  const Step steps[] = {
      {"no panel", [] {}, false},
      {"the pause panel opens", [&] { pause.SetActive(true); }, true},
      {"and stays", [] {}, true},
      {"its parent is hidden", [&] { menu.SetActive(false); }, false},
      {"and shown again", [&] { menu.SetActive(true); }, true},
      {"the panel closes", [&] { pause.SetActive(false); }, false},
      {"another one opens",
       [&] {
         other = &eng.CreateObject("UISettingsPanel");
         other->AddComponent<UiRect>();
       },
       true},
      {"and is destroyed", [&] { Destroy(other); }, false},
  };
  for (const Step& s : steps) {
    s.apply();
    EXPECT_EQ(shown(), s.button) << s.what;
    EXPECT_EQ(shown(), s.button) << s.what << ", a frame later";
  }
  ImGui::DestroyContext();
}

}  // namespace
}  // namespace bl::desktop
