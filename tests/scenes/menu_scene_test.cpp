// The showroom's level list as it opens: whatever the environment's unlock value, the current
// level's button is inside the list's window, and the pager (its page, its dots, its arrows)
// agrees with what is shown.
#include "scenes/menu_scene.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "menus/levels_scroll_snap_rect.h"
#include "menus/main_menu_controller.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "scenes/bus_vehicle_builder.h"
#include "scenes/game_scenes.h"
#include "scenes/ui_builder.h"
#include "shell/keys.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

class LevelListOpens : public ::testing::TestWithParam<int> {};

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f &&
         inner.x + inner.width <= outer.x + outer.width + 0.5f &&
         inner.y + inner.height <= outer.y + outer.height + 0.5f;
}

TEST_P(LevelListOpens, OnThePageOfTheCurrentLevel) {
  const int unlocked = GetParam();
  test::TestEngine eng;
  scenes::RegisterGameScenes(eng.runtime());
  eng.store().SetInt(keys::UnlockSnow, unlocked);
  eng.LoadScene(scenes_names::MenuScene);
  eng.RunFrame();
  auto* mm = eng.engine().FindComponent<MainMenuController>();
  ASSERT_NE(mm, nullptr);
  mm->SelectMode(keys::kBusModeSnow);
  eng.RunFrame();

  GameObject* window = eng.engine().Find("LevelScroll");
  ASSERT_NE(window, nullptr);
  const Rect shown = window->GetComponent<UiRect>()->canvasRect();
  const std::string current = scenes::menu_names::Level(unlocked);
  GameObject* button = eng.engine().Find(current);
  ASSERT_NE(button, nullptr) << current;
  EXPECT_TRUE(Inside(button->GetComponent<UiRect>()->canvasRect(), shown)) << current;

  auto* pager = window->GetComponent<LevelsScrollSnapRect>();
  EXPECT_EQ(pager->GetNearestPage(), pager->currentPage());
  GameObject* dot = eng.engine().Find("PageIcon" + std::to_string(pager->currentPage()));
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->GetComponent<UiImage>()->sprite, scenes::ui::sprites::DotSelected);

  // The arrow leads to the neighbouring page, not from wherever the pager thought it was.
  const int page = pager->currentPage();
  if (page > 0) {
    ASSERT_TRUE(
        eng.engine().Find(scenes::menu_names::LevelPrevPage)->GetComponent<UiButton>()->Click());
    EXPECT_EQ(pager->currentPage(), page - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryUnlockValue, LevelListOpens,
                         ::testing::Range(0, scenes::kShowroomLevelButtons));

// A skin is a livery: the showroom's skin buttons paint with a pattern and a colour, and every
// bus drives in the livery of the skin chosen there, whichever bus it is.
TEST(Showroom, EveryBusDrivesInTheLiveryOfTheSkinTheShowroomShows) {
  test::TestEngine eng;
  scenes::RegisterGameScenes(eng.runtime());
  eng.LoadScene(scenes_names::MenuScene);
  eng.RunFrame();
  auto* mm = eng.engine().FindComponent<MainMenuController>();
  ASSERT_NE(mm, nullptr);
  ASSERT_EQ(mm->BusMat.size(), 4u);
  std::set<std::string> patterns;
  for (int skin = 0; skin < 4; ++skin) {
    const Material& shown = *mm->BusMat[skin];
    patterns.insert(shown.texture);
    for (int bus = 0; bus < scenes::kBusCount; ++bus) {
      SCOPED_TRACE("skin " + std::to_string(skin) + ", bus " + std::to_string(bus));
      const MaterialRef driven = scenes::BusSkinPaint(bus, skin);
      EXPECT_EQ(driven->texture, shown.texture);
      EXPECT_NEAR(driven->color.r, shown.color.r, 0.06f);
      EXPECT_NEAR(driven->color.g, shown.color.g, 0.06f);
      EXPECT_NEAR(driven->color.b, shown.color.b, 0.06f);
    }
  }
  EXPECT_EQ(patterns.size(), 4u) << "two skins share a pattern";
}

}  // namespace
}  // namespace bl
