// The window frontend under Xvfb: what it shows, and what a click does.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "desktop/demo_scene.h"
#include "desktop/desktop_app.h"
#include "runtime/ui_system.h"
#include "tests/desktop/xvfb.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

struct Image {
  int w = 0, h = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> px{nullptr, stbi_image_free};
  const unsigned char* at(int x, int y) const { return px.get() + (static_cast<size_t>(y) * w + x) * 3; }
};

Image Load(const std::string& path) {
  Image img;
  int n = 0;
  img.px.reset(stbi_load(path.c_str(), &img.w, &img.h, &n, 3));
  return img;
}

// Share of pixels in [x0, x1) × [y0, y1) (image rows top-down) that pass `pred`.
template <class F>
double Share(const Image& img, int x0, int y0, int x1, int y1, F pred) {
  int hits = 0, all = 0;
  for (int y = std::max(0, y0); y < std::min(img.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(img.w, x1); ++x, ++all) hits += pred(img.at(x, y)) ? 1 : 0;
  return all ? static_cast<double>(hits) / all : 0;
}

bool Reddish(const unsigned char* p) { return p[0] > 90 && p[0] > p[1] * 1.8 && p[0] > p[2] * 1.8; }
bool Greenish(const unsigned char* p) { return p[1] > 120 && p[1] > p[0] * 1.8 && p[1] > p[2] * 1.6; }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
    eng_.BuildScene("Demo", BuildDemoScene);
  }
  // BL_SCREENSHOT_DIR keeps the pictures for a look.
  std::string TempPng(const char* stem) {
    const char* keep = std::getenv("BL_SCREENSHOT_DIR");
    std::filesystem::path dir = keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
    return (dir / (std::string(stem) + std::to_string(getpid()) + ".png")).string();
  }
  // Window pixel (top-down rows) of a canvas point in a width × height window.
  static std::pair<int, int> Pixel(Vec2 canvas, int width, int height) {
    return {static_cast<int>(canvas.x * width / kCanvasWidth), static_cast<int>((kCanvasHeight - canvas.y) * height / kCanvasHeight)};
  }
  test::XvfbDisplay display_;
  test::TestEngine eng_;
};

TEST_F(WindowTest, ScreenshotShowsTheBusTheSkyAndTheButton) {
  DesktopOptions opt;
  opt.screenshotPath = TempPng("busline_demo_");
  opt.screenshotAfterS = 1.0;
  DesktopResult r = RunDesktopWithResult(eng_.runtime(), opt);
  ASSERT_EQ(r.exitCode, 0) << r.error;
  Image img = Load(opt.screenshotPath);
  ASSERT_EQ(img.w, 1280);
  ASSERT_EQ(img.h, 720);
  // The red bus fills a good part of the middle of the view.
  EXPECT_GT(Share(img, 320, 180, 960, 600, Reddish), 0.08);
  // The green button sits where its canvas rectangle maps to.
  auto [bx0, by1] = Pixel({kDemoButtonRect.x, kDemoButtonRect.y}, img.w, img.h);
  auto [bx1, by0] = Pixel({kDemoButtonRect.x + kDemoButtonRect.width, kDemoButtonRect.y + kDemoButtonRect.height}, img.w, img.h);
  EXPECT_GT(Share(img, bx0 + 4, by0 + 4, bx1 - 4, by1 - 4, Greenish), 0.5);
  // Sky at the top: blue over red.
  EXPECT_GT(Share(img, 0, 0, img.w, 40, [](const unsigned char* p) { return p[2] > 150 && p[2] > p[0]; }), 0.5);
  if (!std::getenv("BL_SCREENSHOT_DIR")) std::filesystem::remove(opt.screenshotPath);
}

TEST_F(WindowTest, MouseClickOnTheButtonDoesWhatTheHeadlessPressDoes) {
  // Headless: the same press through the UI system.
  test::TestEngine headless;
  headless.BuildScene("Demo", BuildDemoScene);
  headless.RunFrame();
  rt::UiSystem ui(headless.runtime());
  ASSERT_TRUE(ui.ClickAt(kDemoButtonRect.Center()));
  headless.RunFrame();
  auto* hs = headless.runtime().FindComponent<DemoState>();
  ASSERT_NE(hs, nullptr);

  DesktopOptions opt;
  opt.quitAfterS = 1.5;
  opt.onFrame = [&](rt::Runtime&, const FrameInfo& f) {
    if (f.frame != 10 && f.frame != 12) return;
    auto [x, y] = Pixel(kDemoButtonRect.Center(), f.width, f.height);
    SDL_Event e{};
    e.type = f.frame == 10 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = f.frame == 10 ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    e.button.which = 0;
    SDL_PushEvent(&e);
  };
  DesktopResult r = RunDesktopWithResult(eng_.runtime(), opt);
  ASSERT_EQ(r.exitCode, 0) << r.error;
  auto* ds = eng_.runtime().FindComponent<DemoState>();
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(ds->presses, 1);
  EXPECT_EQ(ds->presses, hs->presses);
  EXPECT_EQ(ds->door->currentState(), hs->door->currentState());
  EXPECT_EQ(ds->count->text, hs->count->text);
}

TEST_F(WindowTest, FrameReportPrintsMedianAndPercentile) {
  DesktopOptions opt;
  opt.frameReportSeconds = 1.0;
  testing::internal::CaptureStdout();
  DesktopResult r = RunDesktopWithResult(eng_.runtime(), opt);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(r.exitCode, 0) << r.error;
  EXPECT_NE(out.find("frame time median"), std::string::npos) << out;
  EXPECT_NE(out.find("95th percentile"), std::string::npos) << out;
  EXPECT_GT(r.medianFrameMs, 0);
  EXPECT_GE(r.p95FrameMs, r.medianFrameMs);
  std::printf("%s", out.c_str());
}

}  // namespace
}  // namespace bl::desktop
