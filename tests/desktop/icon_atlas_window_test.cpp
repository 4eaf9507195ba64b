// The UI's finished shapes drawn from the font atlas must look as the shapes drawn directly: the
// driving HUD of a stopped level, pictured with the atlas off and then on, differs by no more
// than rounding anywhere in the window.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "desktop/desktop_app.h"
#include "desktop/ui_draw.h"
#include "runtime/runtime.h"
#include "scenes/game_scenes.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "tests/desktop/xvfb.h"

namespace bl::desktop {
namespace {

namespace fs = std::filesystem;

TEST(IconAtlasWindow, TheHudLooksTheSameDrawnFromTheAtlas) {
  test::XvfbDisplay display;
  std::string why;
  if (!display.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  const fs::path dir = fs::temp_directory_path() / ("busline-atlas-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string direct = (dir / "direct.png").string(), atlas = (dir / "atlas.png").string();

  rt::Runtime runtime;
  scenes::RegisterGameScenes(runtime);
  runtime.store().SetInt(keys::QualityIndex, 0);
  scene_flow::LoadBusLevel(runtime, keys::kBusModeDay);
  DesktopOptions opt;
  opt.width = 640;
  opt.height = 360;
  opt.fixedRenderScale = 1;
  opt.quitAfterS = 120;
  int step = 0, wait = 0, fromAtlas = 0;
  opt.onDrawn = [&](rt::Runtime& rt, const FrameInfo& f) -> std::string {
    GameObject* brake = rt.Find("BrakeBtn");
    if (step == 0) {
      if (!brake || f.frame < 30) return {};
      // Nothing moves from here on, so two pictures differ only by how the UI was drawn.
      rt.time().SetTimeScale(0);
      f.drawer->UseIconAtlas(false);
      step = 1;
      wait = 0;
      return {};
    }
    // A few shapes go into the atlas a frame: give them time to all be there.
    if (++wait < (step == 1 ? 5 : 15)) return {};
    wait = 0;
    if (step == 1) {
      EXPECT_EQ(f.drawer->shapesFromAtlas(), 0);
      f.drawer->UseIconAtlas(true);
      step = 2;
      return direct;
    }
    fromAtlas = f.drawer->shapesFromAtlas();
    rt.os().Quit();
    return atlas;
  };
  ASSERT_EQ(RunDesktopWithResult(runtime, opt).exitCode, 0);
  ASSERT_EQ(step, 2) << "the HUD never showed";
  EXPECT_GE(fromAtlas, 15) << "the pedals, buttons and panels come from the atlas";

  int w = 0, h = 0, n = 0, w2 = 0, h2 = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> a(stbi_load(direct.c_str(), &w, &h, &n, 3),
                                                    stbi_image_free);
  std::unique_ptr<unsigned char, void (*)(void*)> b(stbi_load(atlas.c_str(), &w2, &h2, &n, 3),
                                                    stbi_image_free);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(w, w2);
  ASSERT_EQ(h, h2);
  int worst = 0, off = 0;
  for (size_t i = 0; i < static_cast<size_t>(w) * h * 3; ++i) {
    const int d = std::abs(a.get()[i] - b.get()[i]);
    worst = std::max(worst, d);
    off += d > 2;
  }
  EXPECT_EQ(off, 0) << "channel values more than 2 apart (the largest " << worst << ")";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bl::desktop
