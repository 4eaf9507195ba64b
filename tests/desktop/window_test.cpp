// The window frontend under Xvfb: what it shows, and what a click does.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/demo_scene.h"
#include "desktop/desktop_app.h"
#include "desktop/models.h"
#include "desktop/render_frame.h"
#include "desktop/renderer.h"
#include "platform/animation.h"
#include "platform/os.h"
#include "platform/render.h"
#include "platform/vehicle.h"
#include "runtime/os_services.h"
#include "runtime/ui_system.h"
#include "runtime/vehicle_setup.h"
#include "scenes/game_scenes.h"
#include "tests/desktop/xvfb.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

struct Image {
  int w = 0, h = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> px{nullptr, stbi_image_free};
  const unsigned char* at(int x, int y) const {
    return px.get() + (static_cast<size_t>(y) * w + x) * 3;
  }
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
    for (int x = std::max(0, x0); x < std::min(img.w, x1); ++x, ++all)
      hits += pred(img.at(x, y)) ? 1 : 0;
  return all ? static_cast<double>(hits) / all : 0;
}

bool Reddish(const unsigned char* p) { return p[0] > 90 && p[0] > p[1] * 1.8 && p[0] > p[2] * 1.8; }
bool Greenish(const unsigned char* p) {
  return p[1] > 120 && p[1] > p[0] * 1.8 && p[1] > p[2] * 1.6;
}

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
    std::filesystem::path dir =
        keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
    return (dir / (std::string(stem) + std::to_string(getpid()) + ".png")).string();
  }
  // Window pixel (top-down rows) of a canvas point in a width × height window.
  static std::pair<int, int> Pixel(Vec2 canvas, int width, int height) {
    return {static_cast<int>(canvas.x * width / kCanvasWidth),
            static_cast<int>((kCanvasHeight - canvas.y) * height / kCanvasHeight)};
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
  auto [bx1, by0] =
      Pixel({kDemoButtonRect.x + kDemoButtonRect.width, kDemoButtonRect.y + kDemoButtonRect.height},
            img.w, img.h);
  EXPECT_GT(Share(img, bx0 + 4, by0 + 4, bx1 - 4, by1 - 4, Greenish), 0.5);
  // Sky at the top: blue over red.
  EXPECT_GT(
      Share(img, 0, 0, img.w, 40, [](const unsigned char* p) { return p[2] > 150 && p[2] > p[0]; }),
      0.5);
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
  opt.quitAfterS = 30;  // a safety net; the run ends a few frames after the click
  opt.onFrame = [&](rt::Runtime& rt, const FrameInfo& f) {
    if (f.frame == 20) rt.os().Quit();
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

namespace bl::desktop {
namespace {

// The shared city in two of its looks, seen from a street corner.
class CityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  }
  // A bus level's worth on a street: the bus under the follow camera, traffic, people, the
  // arrow, a checkpoint arch and a HUD-sized UI.
  static void Populate(test::TestEngine& eng) {
    auto model = [&](const char* name, Vec3 pos, float yaw) -> GameObject& {
      GameObject& o = eng.CreateObject(name);
      o.transform().SetPosition(pos);
      o.transform().SetRotation(Quat::AngleAxis(yaw, Vec3::Up()));
      auto& r = o.AddComponent<MeshRenderer>();
      r.shape = MeshShape::Model;
      r.model = name;
      return o;
    };
    GameObject& bus = model("bus", {3.5f, 0.05f, -20}, 0);
    rt::AddVehicle(bus, VehicleTuning::Bus(), true);
    const char* cars[] = {"car", "taxi", "van"};
    for (int i = 0; i < 6; ++i)
      model(cars[i % 3], {i % 2 ? 3.5f : -3.5f, 0.05f, 10.0f + i * 18}, i % 2 ? 0.0f : 180.0f);
    for (int i = 0; i < 4; ++i) model("passenger", {9.0f, 0.12f, -10.0f + i * 1.5f}, -90);
    model("guidance_arrow", {3.5f, 5, -14}, 0);
    model("checkpoint", {0, 0, 40}, 0);
    GameObject& camObj = eng.CreateObject("DriveCam");
    camObj.AddComponent<Camera>();
    auto& follow = camObj.AddComponent<FollowCamera>();
    follow.target = &bus;
    follow.chaseDistanceM = 16;
    follow.chaseHeightM = 4;
    GameObject& canvas = eng.CreateObject("Hud");
    canvas.AddComponent<UiCanvas>();
    canvas.AddComponent<UiRect>().Fill();
    const char* sprites[] = {"pause",           "horn", "brake",   "accelerator", "indicator_left",
                             "indicator_right", "coin", "steering"};
    for (int i = 0; i < 8; ++i) {
      GameObject& b = eng.CreateObject(sprites[i], &canvas);
      b.AddComponent<UiRect>().Place({-860.0f + i * 240, -440}, {160, 160});
      b.AddComponent<UiImage>().sprite.name = sprites[i];
      b.AddComponent<UiButton>();
    }
    GameObject& text = eng.CreateObject("Chances", &canvas);
    text.AddComponent<UiRect>().Place({0, 480}, {600, 80});
    text.AddComponent<UiText>().text = "Chances: 10";
  }
  DesktopResult Shoot(const char* scene, const std::string& path, double frameReport = 0,
                      bool populate = false, int quality = 1, float fixedScale = 0) {
    test::TestEngine eng;
    scenes::RegisterGameScenes(eng.runtime());
    eng.runtime().LoadSceneNow(scene);
    if (populate) {
      Populate(eng);
    } else {
      GameObject& cam = eng.CreateObject("StreetCamera");
      cam.transform().SetPosition({3.5f, 4, -40});
      cam.transform().LookAt({3.5f, 2, 40});
      cam.AddComponent<Camera>();
    }
    eng.runtime().graphics().SetQualityLevel(quality);
    DesktopOptions opt;
    opt.fixedRenderScale = fixedScale;
    opt.screenshotPath = path;
    opt.screenshotAfterS = 1.0;
    if (path.empty() && frameReport <= 0) opt.quitAfterS = 0.5;
    if (frameReport > 0) {
      opt.screenshotPath.clear();
      opt.frameReportSeconds = frameReport;
      opt.profilePasses = std::getenv("BL_PROFILE_PASSES") != nullptr;
    }
    return RunDesktopWithResult(eng.runtime(), opt);
  }
  test::XvfbDisplay display_;
};

std::string ShotPath(const char* stem) {
  const char* keep = std::getenv("BL_SCREENSHOT_DIR");
  std::filesystem::path dir =
      keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
  return (dir / (std::string(stem) + std::to_string(getpid()) + ".png")).string();
}

double MeanBrightness(const Image& img, int y0, int y1) {
  double sum = 0;
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < img.w; ++x, ++n)
      sum += (img.at(x, y)[0] + img.at(x, y)[1] + img.at(x, y)[2]) / 3.0;
  return n ? sum / n : 0;
}

TEST_F(CityTest, NightIsDarkWithLitWindowsAndDayHasABlueSky) {
  std::string night = ShotPath("busline_night_"), day = ShotPath("busline_day_");
  ASSERT_EQ(Shoot("Night 1", night).exitCode, 0);
  ASSERT_EQ(Shoot("Day 1", day).exitCode, 0);
  Image n = Load(night), d = Load(day);
  ASSERT_GT(n.w, 0);
  ASSERT_GT(d.w, 0);
  EXPECT_LT(MeanBrightness(n, 0, 60), 50);
  EXPECT_GT(
      Share(d, 0, 0, d.w, 60, [](const unsigned char* p) { return p[2] > 150 && p[2] > p[0]; }),
      0.5);
  // Warm lit windows in the night's facades.
  EXPECT_GT(Share(n, 0, 60, n.w, 500,
                  [](const unsigned char* p) { return p[0] > 170 && p[1] > 120 && p[2] < 140; }),
            0.002);
  if (!std::getenv("BL_SCREENSHOT_DIR")) {
    std::filesystem::remove(night);
    std::filesystem::remove(day);
  }
}

TEST_F(CityTest, QualityLevelsChangeShadowsAndDrawDistance) {
  RenderStats q0 = Shoot("Day 1", "", 0, true, 0).lastFrame;
  RenderStats q1 = Shoot("Day 1", "", 0, true, 1).lastFrame;
  RenderStats q2 = Shoot("Day 1", "", 0, true, 2).lastFrame;
  EXPECT_EQ(q0.shadowCasters, 0);
  EXPECT_GT(q1.shadowCasters, 0);
  EXPECT_GT(q2.shadowCasters, q1.shadowCasters);  // a larger shadow box
  EXPECT_GT(q0.culled, q1.culled);                // a shorter draw distance
  EXPECT_GT(q1.culled, q2.culled);
  EXPECT_GT(q0.instances, 0);
}

// Multisampling more than doubles a software rasteriser's processor time: there quality 2
// keeps the rest of its look without it.
TEST(Quality, ASoftwareRasteriserDrawsQualityTwoWithoutMultisampling) {
  const QualitySettings gpu = QualityFor(2, false), software = QualityFor(2, true);
  EXPECT_EQ(gpu.msaaSamples, 4);
  EXPECT_EQ(software.msaaSamples, 0);
  EXPECT_EQ(software.shadowMapSize, gpu.shadowMapSize);
  EXPECT_EQ(software.shadowPcf4, gpu.shadowPcf4);
  EXPECT_EQ(software.vertexLit, gpu.vertexLit);
  EXPECT_EQ(software.specular, gpu.specular);
  for (int q : {0, 1}) EXPECT_EQ(QualityFor(q, false).msaaSamples, 0) << q;
}

// The shaders loop over the chosen lights that can reach an object, no others; one whose range
// touches its bounding sphere at all is among them (a wrong guess leaves a lamp-lit face dark).
TEST(LightReach, AnInstanceListsTheChosenLightsWhoseRangeTouchesItsSphere) {
  // Lights as the shader takes them: position and 1 / range.
  const float lights[] = {0, 5, 0, 1 / 10.0f, 100, 5, 0, 1 / 20.0f, 50, 5, 0, 1 / 60.0f};
  struct Case {
    const char* what;
    Vec3 centre;
    float radius;
    int lightCount;
    std::vector<uint32_t> reaching;
  };
  const Case cases[] = {
      {"inside the first light", {3, 0, 0}, 1, 3, {0, 2}},
      {"its sphere just touches the first's range", {0, 5, 14.9f}, 5, 2, {0}},
      {"just beyond the first's range", {0, 5, 15.1f}, 5, 2, {}},
      {"reached by the second only", {100, 0, 25}, 6, 2, {1}},
      {"the second not chosen this frame", {100, 0, 25}, 6, 1, {}},
      {"a big building whose edge is in every range", {40, 5, 0}, 41, 3, {0, 1, 2}},
      {"no lights at all", {0, 0, 0}, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstanceGpu g;
    SetReachingLights(g, c.centre, c.radius, lights, c.lightCount);
    std::vector<uint32_t> got;
    for (uint32_t k = 0; k < g.lights[0]; ++k) got.push_back((g.lights[1] >> (3 * k)) & 7);
    EXPECT_EQ(got, c.reaching);
  }
  // All eight slots: the last index still fits its three bits.
  float eight[kMaxLightsGpu * 4];
  for (int i = 0; i < kMaxLightsGpu; ++i) SetRow(eight + i * 4, static_cast<float>(i), 0, 0, 0.1f);
  InstanceGpu g;
  SetReachingLights(g, {3.5f, 0, 0}, 1, eight, kMaxLightsGpu);
  ASSERT_EQ(g.lights[0], 8u);
  EXPECT_EQ((g.lights[1] >> 21) & 7, 7u);
}

// A pinned render scale (for measuring one size) holds at every quality, multisampled or not.
// A taxi just inside each quality's vehicle detail distance is drawn with its parts, just
// beyond it as its merged far mesh: the frame's triangles differ by exactly that.
TEST(FarVehicles, SwitchToTheirMergedMeshAtTheQualitysDistance) {
  test::XvfbDisplay display;
  std::string why;
  if (!display.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  auto trianglesWithTaxiAt = [](int quality, float distance) {
    test::TestEngine eng;
    eng.runtime().graphics().SetQualityLevel(quality);
    GameObject& cam = eng.CreateObject("Camera");
    cam.transform().SetPosition({0, 2, 0});
    cam.transform().LookAt({0, 1, 100});
    cam.AddComponent<Camera>().fieldOfView = 60;
    GameObject& taxi = eng.CreateObject("Taxi");
    taxi.transform().SetPosition({0, 0, distance});
    auto& r = taxi.AddComponent<MeshRenderer>();
    r.shape = MeshShape::Model;
    r.model = "car_taxi";
    DesktopOptions opt;
    opt.fixedRenderScale = 1;
    opt.quitAfterS = 0.3;
    DesktopResult res = RunDesktopWithResult(eng.runtime(), opt);
    EXPECT_EQ(res.exitCode, 0) << res.error;
    return res.lastFrame.triangles;
  };
  for (int quality : {0, 1, 2}) {
    SCOPED_TRACE(quality);
    const float detail = QualityFor(quality, true).vehicleDetailM;
    // The distance counts from the taxi's bounding sphere (about 2.6 m).
    const size_t near = trianglesWithTaxiAt(quality, detail - 2);
    const size_t far = trianglesWithTaxiAt(quality, detail + 8);
    const Model* taxi = FindModel("car_taxi");
    ASSERT_NE(taxi, nullptr);
    ASSERT_FALSE(taxi->farMesh.indices.empty());
    EXPECT_EQ(near - far, taxi->triangleCount() - taxi->farMesh.triangleCount());
  }
}

// The renderer keeps its list of live renderers between frames: each way a renderer stops or
// starts being drawn shows in the very next frame drawn.
TEST(LiveRenderers, EveryChangeShowsInTheNextFrame) {
  test::XvfbDisplay display;
  std::string why;
  if (!display.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  test::TestEngine eng;
  GameObject& cam = eng.CreateObject("Camera");
  cam.transform().SetPosition({0, 2, -10});
  cam.transform().LookAt({0, 1, 10});
  cam.AddComponent<Camera>();
  auto box = [&](const char* name, float x, GameObject* parent = nullptr) -> MeshRenderer& {
    GameObject& o = eng.CreateObject(name, parent);
    o.transform().SetPosition({x, 1, 5});
    return o.AddComponent<MeshRenderer>();
  };
  MeshRenderer& a = box("A", -3);
  GameObject& group = eng.CreateObject("Group");
  box("B", 0, &group);
  MeshRenderer& c = box("C", 3);
  // Each step changes the scene after a frame and says how many boxes the next frame draws.
  struct Step {
    const char* what;
    std::function<void()> change;
    int boxes;
  };
  const std::vector<Step> steps = {
      {"a renderer disabled", [&] { a.SetEnabled(false); }, 2},
      {"its parent deactivated", [&] { group.SetActive(false); }, 1},
      {"a renderer added", [&] { box("D", 6); }, 2},
      {"an object destroyed", [&] { Destroy(&c.gameObject()); }, 1},
      {"both back",
       [&] {
         a.SetEnabled(true);
         group.SetActive(true);
       },
       3},
  };
  int baseline = -1;
  size_t next = 0;
  std::vector<std::pair<std::string, int>> seen;
  DesktopOptions opt;
  opt.fixedRenderScale = 1;
  opt.quitAfterS = 30;
  opt.onDrawn = [&](rt::Runtime& rt, const FrameInfo& f) -> std::string {
    if (f.frame < 3 || seen.size() == steps.size()) return {};
    const int instances = f.renderer->stats().instances;
    if (baseline < 0) {
      baseline = instances - 3;  // whatever else a frame draws
    } else {
      seen.emplace_back(steps[next - 1].what, instances - baseline);
    }
    if (next == steps.size()) {
      rt.os().Quit();
      return {};
    }
    steps[next++].change();
    return {};
  };
  ASSERT_EQ(RunDesktopWithResult(eng.runtime(), opt).exitCode, 0);
  ASSERT_EQ(seen.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(seen[i].second, steps[i].boxes) << "after " << seen[i].first;
}

// The software rasteriser's thread count: the player's own setting stands; otherwise one a
// processor (its default, so nothing is set) up to the cap.
TEST(RasteriserThreads, ThePlayersSettingStandsAndOtherwiseTheCountIsCapped) {
  const struct {
    const char* setting;
    unsigned processors;
    std::optional<unsigned> set;
  } cases[] = {
      {nullptr, 4, std::nullopt},
      {nullptr, kMaxRasteriserThreads, std::nullopt},
      {nullptr, kMaxRasteriserThreads + 1, kMaxRasteriserThreads},
      {nullptr, 64, kMaxRasteriserThreads},
      {"", 64, kMaxRasteriserThreads},
      {"16", 64, std::nullopt},
      {"2", 64, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting ? c.setting : "unset") + ", " +
                 std::to_string(c.processors) + " processors");
    EXPECT_EQ(RasteriserThreadsToSet(c.setting, c.processors), c.set);
  }
}

TEST_F(CityTest, APinnedRenderScaleIsTheScaleDrawn) {
  for (int quality : {0, 2}) {
    SCOPED_TRACE(quality);
    EXPECT_FLOAT_EQ(Shoot("Day 1", "", 0, true, quality, 0.5f).lastFrame.renderScale, 0.5f);
    EXPECT_FLOAT_EQ(Shoot("Day 1", "", 0, true, quality, 1.0f).lastFrame.renderScale, 1.0f);
  }
}

// Looking into a low sun at quality 0 (the shortest draw distance): the sun's disc shows, the
// sky above the horizon is blue, and a red block near the end of the draw distance is drawn
// rather than covered by the sky.
TEST(SkyLook, TheSunsDiscAndFarGeometryShowAtQualityZero) {
  test::XvfbDisplay display;
  std::string why;
  if (!display.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  test::TestEngine eng;
  Environment env;
  env.name = "Day";
  env.skyTop = {0.2f, 0.4f, 0.9f, 1};
  env.skyHorizon = {0.6f, 0.75f, 0.95f, 1};
  env.fog = env.skyHorizon;
  env.fogStart = 900;
  env.fogEnd = 1000;
  env.sunDirection = Vec3{0, -0.3f, 1}.Normalized();  // the sun low in the north
  eng.runtime().graphics().environment = env;
  eng.runtime().graphics().SetQualityLevel(0);
  GameObject& block = eng.CreateObject("FarBlock");
  block.transform().SetPosition({0, 10, -170});
  auto& r = block.AddComponent<MeshRenderer>();
  r.size = {40, 20, 4};
  auto red = MakeMaterial("FarRed", {0.9f, 0.05f, 0.05f, 1});
  red->emission = 1;
  r.SetMaterial(red);
  GameObject& cam = eng.CreateObject("Camera");
  cam.transform().SetPosition({0, 2, 0});
  cam.transform().LookAt(Vec3{0, 2, 0} - env.sunDirection * 100);
  cam.AddComponent<Camera>().fieldOfView = 60;

  DesktopOptions opt;
  opt.fixedRenderScale = 1;
  opt.screenshotPath = ShotPath("busline_sun_");
  opt.screenshotAfterS = 1.0;
  ASSERT_EQ(RunDesktopWithResult(eng.runtime(), opt).exitCode, 0);
  Image img = Load(opt.screenshotPath);
  ASSERT_EQ(img.w, 1280);
  const int cx = img.w / 2, cy = img.h / 2;
  auto white = [](const unsigned char* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; };
  auto blue = [](const unsigned char* p) { return p[2] > 150 && p[2] > p[0] + 40; };
  EXPECT_GT(Share(img, cx - 8, cy - 8, cx + 8, cy + 8, white), 0.9);
  EXPECT_GT(Share(img, cx - 300, cy - 100, cx - 200, cy - 60, blue), 0.9);
  // The block's face: 11 to 17 degrees below the sun, 7 either side of it.
  EXPECT_GT(Share(img, cx - 50, cy + 140, cx + 50, cy + 170, Reddish), 0.9);
  if (!std::getenv("BL_SCREENSHOT_DIR")) std::filesystem::remove(opt.screenshotPath);
}

// BL_CITY_REPORT_SECONDS runs it longer for a measurement, BL_CITY_SCENE picks another look;
// BL_SCREENSHOT_DIR keeps a picture.
TEST_F(CityTest, BusOnACityStreetReportsItsFrameTimes) {
  const char* secs = std::getenv("BL_CITY_REPORT_SECONDS");
  if (std::getenv("BL_SCREENSHOT_DIR")) Shoot("Day 1", ShotPath("busline_street_"), 0, true);
  testing::internal::CaptureStdout();
  const char* scene = std::getenv("BL_CITY_SCENE");  // "Night 1", "Snow 1", ...
  DesktopResult r = Shoot(scene ? scene : "Day 1", "", secs ? std::atof(secs) : 1.0, true);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(r.exitCode, 0) << r.error;
  EXPECT_GT(r.medianFrameMs, 0);
  std::printf("%s", out.c_str());
}

}  // namespace
}  // namespace bl::desktop

namespace bl::desktop {
namespace {

// UI looks that only show on the picture: the cinematic border, scroll clipping, slider fill.
TEST(UiLook, BorderBarsScrollClippingAndSliderFillShowOnScreen) {
  test::XvfbDisplay display;
  std::string why;
  if (!display.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  test::TestEngine eng;
  GameObject& cam = eng.CreateObject("Cam");
  cam.AddComponent<Camera>();
  cam.transform().SetPosition({0, 50, 0});
  cam.transform().LookAt({0, 100, 1});  // sky only
  GameObject& canvas = eng.CreateObject("Canvas");
  canvas.AddComponent<UiCanvas>();
  canvas.AddComponent<UiRect>().Fill();
  GameObject& border = eng.CreateObject("UiScreenBorder", &canvas);
  border.AddComponent<UiRect>().Fill();
  auto& anim = border.AddComponent<Animator>();
  anim.AddState("UIBorderIn", 0.3f);
  anim.AddState("UIBorderOut", 0.3f);
  anim.Play("UIBorderIn");
  // A scroll view over the left half whose content reaches far past its right edge.
  GameObject& view = eng.CreateObject("Scroll", &canvas);
  auto& viewRect = view.AddComponent<UiRect>();
  viewRect.Place({-480, 0}, {960, 300});
  view.AddComponent<UiScrollView>();
  GameObject& content = eng.CreateObject("Content", &view);
  content.AddComponent<UiRect>().Place({480, 0}, {1900, 200});
  content.AddComponent<UiImage>().color = {1, 0, 0, 1};
  // A slider at three quarters.
  GameObject& slider = eng.CreateObject("Slider", &canvas);
  slider.AddComponent<UiRect>().Place({0, -350}, {800, 60});
  slider.AddComponent<UiSlider>().SetValueWithoutNotify(0.75f);

  DesktopOptions opt;
  opt.screenshotPath = ShotPath("busline_ui_");
  opt.screenshotAfterS = 1.0;
  ASSERT_EQ(RunDesktopWithResult(eng.runtime(), opt).exitCode, 0);
  Image img = Load(opt.screenshotPath);
  ASSERT_EQ(img.w, 1280);
  auto black = [](const unsigned char* p) { return p[0] < 10 && p[1] < 10 && p[2] < 10; };
  auto red = [](const unsigned char* p) { return p[0] > 200 && p[1] < 40 && p[2] < 40; };
  // Bars of 12% of the height at the top and the bottom, sky between them.
  EXPECT_GT(Share(img, 0, 0, img.w, 80, black), 0.98);
  EXPECT_GT(Share(img, 0, 640, img.w, 720, black), 0.98);
  EXPECT_LT(Share(img, 0, 100, img.w, 110, black), 0.02);
  // Content shows inside the view (the left half) and is clipped at its right edge.
  EXPECT_GT(Share(img, 340, 330, 620, 390, red), 0.95);
  EXPECT_LT(Share(img, 660, 330, 1280, 390, red), 0.01);
  // The slider's green fill runs to three quarters of its track.
  auto green = [](const unsigned char* p) { return p[1] > 150 && p[0] < 100 && p[2] < 130; };
  EXPECT_GT(Share(img, 400, 590, 740, 596, green), 0.9);
  EXPECT_LT(Share(img, 800, 590, 900, 596, green), 0.05);
  if (!std::getenv("BL_SCREENSHOT_DIR")) std::filesystem::remove(opt.screenshotPath);
}

}  // namespace
}  // namespace bl::desktop

namespace bl::desktop {
namespace {

TEST(ShareOnTheDesktop, CopiesTheTextToTheClipboardAndShowsANotice) {
  test::XvfbDisplay display;
  std::string why;
  if (!display.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  Log hostLog;
  rt::RuntimeConfig config;
  config.os = std::make_unique<rt::SystemOsServices>(hostLog, "/bin/true");
  rt::Runtime runtime(std::move(config));
  runtime.CreateEmptyScene("Empty");
  std::string clipboard;
  DesktopOptions opt;
  opt.screenshotPath = ShotPath("busline_share_");
  opt.screenshotAfterS = 1.0;
  opt.onFrame = [&](rt::Runtime& rt, const FrameInfo& f) {
    if (f.frame == 1) {
      ShareRequest r;
      r.action = std::string(intent::ACTION_SEND);
      r.PutExtra(std::string(intent::EXTRA_SUBJECT), "Busline City Bus");
      r.PutExtra(std::string(intent::EXTRA_TEXT), "https://busline.example/store/busline");
      rt.os().Share(r);
    }
    if (f.frame == 3) {
      char* text = SDL_GetClipboardText();
      clipboard = text ? text : "";
      SDL_free(text);
    }
  };
  ASSERT_EQ(RunDesktopWithResult(runtime, opt).exitCode, 0);
  EXPECT_EQ(clipboard, "Busline City Bus\nhttps://busline.example/store/busline");
  // The notice: a dark box with white text low in the middle of the window.
  Image img = Load(opt.screenshotPath);
  ASSERT_EQ(img.w, 1280);
  auto dark = [](const unsigned char* p) { return p[0] < 70 && p[1] < 70 && p[2] < 80; };
  auto white = [](const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
  EXPECT_GT(Share(img, 520, 626, 760, 654, dark), 0.5);
  EXPECT_GT(Share(img, 520, 626, 760, 654, white), 0.05);
  EXPECT_EQ(Share(img, 520, 560, 760, 600, dark), 0);  // nothing above it
  if (!std::getenv("BL_SCREENSHOT_DIR")) std::filesystem::remove(opt.screenshotPath);
}

}  // namespace
}  // namespace bl::desktop

namespace bl::desktop {
namespace {

TEST(AdvertPlaceholders, BannersAndTheInterstitialCardFollowTheAdvertState) {
  test::XvfbDisplay display;
  std::string why;
  if (!display.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
  auto light = [](const unsigned char* p) { return p[0] > 215 && p[1] > 215 && p[2] > 220; };
  {
    // Without the option the service only records its calls: nothing covers the game.
    test::TestEngine eng;
    eng.adverts().ShowTopBanner();
    eng.adverts().ShowRectBannerBottomLeft();
    eng.adverts().ShowInterstitial();
    DesktopOptions opt;
    opt.screenshotPath = ShotPath("busline_noadverts_");
    opt.screenshotAfterS = 0.5;
    ASSERT_EQ(RunDesktopWithResult(eng.runtime(), opt).exitCode, 0);
    Image img = Load(opt.screenshotPath);
    ASSERT_EQ(img.w, 1280);
    EXPECT_LT(Share(img, 420, 5, 860, 55, light), 0.01);
    EXPECT_LT(Share(img, 5, 570, 195, 715, light), 0.01);
    EXPECT_LT(Share(img, 420, 220, 860, 500, light), 0.01);
    EXPECT_EQ(eng.adverts().calls().size(), 3u);
    std::filesystem::remove(opt.screenshotPath);
  }
  {
    test::TestEngine eng;
    eng.adverts().ShowTopBanner();
    eng.adverts().ShowRectBannerBottomLeft();
    DesktopOptions opt;
    opt.advertPlaceholders = true;
    opt.screenshotPath = ShotPath("busline_banners_");
    opt.screenshotAfterS = 0.5;
    ASSERT_EQ(RunDesktopWithResult(eng.runtime(), opt).exitCode, 0);
    Image img = Load(opt.screenshotPath);
    ASSERT_EQ(img.w, 1280);
    EXPECT_GT(Share(img, 420, 5, 860, 55, light), 0.8);   // top banner
    EXPECT_GT(Share(img, 5, 570, 195, 715, light), 0.8);  // bottom-left rectangle
    EXPECT_LT(Share(img, 1000, 300, 1270, 700, light), 0.01);
    std::filesystem::remove(opt.screenshotPath);
  }
  {
    test::TestEngine eng;
    DesktopOptions opt;
    opt.advertPlaceholders = true;
    opt.screenshotPath = ShotPath("busline_interstitial_");
    opt.screenshotAfterS = 0.8;
    opt.onFrame = [](rt::Runtime& rt, const FrameInfo& f) {
      if (f.frame == 2) rt.adverts().ShowInterstitial();
    };
    ASSERT_EQ(RunDesktopWithResult(eng.runtime(), opt).exitCode, 0);
    Image img = Load(opt.screenshotPath);
    ASSERT_EQ(img.w, 1280);
    EXPECT_GT(Share(img, 420, 220, 860, 500, light), 0.8);  // the card
    EXPECT_LT(Share(img, 0, 0, 1280, 150, light), 0.01);    // the game dimmed behind it
    std::filesystem::remove(opt.screenshotPath);
  }
}

}  // namespace
}  // namespace bl::desktop
