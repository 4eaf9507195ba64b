// The models in the real scenes under Xvfb: the showroom with each of the six buses, and a bus
// level of each environment, checked on the picture.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "desktop/desktop_app.h"
#include "desktop/gltf_model.h"
#include "desktop/model_motion.h"
#include "desktop/model_skin.h"
#include "desktop/model_viewer.h"
#include "platform/animation.h"
#include "scenes/bus_vehicle_builder.h"
#include "scenes/game_scenes.h"
#include "scenes/scene_names.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "tests/desktop/xvfb.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

constexpr int kW = 640, kH = 360;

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

template <class F>
double Share(const Image& img, int x0, int y0, int x1, int y1, F pred) {
  int hits = 0, all = 0;
  for (int y = std::max(0, y0); y < std::min(img.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(img.w, x1); ++x, ++all)
      hits += pred(img.at(x, y)) ? 1 : 0;
  return all ? static_cast<double>(hits) / all : 0;
}

// The buses' paint in its first skin: yellow, lit or in shade (red well above blue, green
// between).
bool BusYellow(const unsigned char* p) {
  return p[0] > 40 && p[1] > p[0] * 0.5 && p[1] < p[0] * 1.05 && p[2] < p[0] * 0.45;
}

class ModelWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
    scenes::RegisterGameScenes(eng_.runtime());
  }
  // BL_SCREENSHOT_DIR keeps the pictures for a look.
  std::string Shot(const std::string& stem) {
    const char* keep = std::getenv("BL_SCREENSHOT_DIR");
    std::filesystem::path dir =
        keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
    return (dir / (stem + "_" + std::to_string(getpid()) + ".png")).string();
  }
  Image Picture(const std::string& path, double afterS) {
    DesktopOptions opt;
    opt.width = kW;
    opt.height = kH;
    opt.screenshotPath = path;
    opt.screenshotAfterS = afterS;
    DesktopResult res = RunDesktopWithResult(eng_.runtime(), opt);
    EXPECT_EQ(res.exitCode, 0) << res.error;
    Image img = Load(path);
    if (!std::getenv("BL_SCREENSHOT_DIR")) std::filesystem::remove(path);
    return img;
  }
  test::XvfbDisplay display_;
  test::TestEngine eng_;
};

TEST_F(ModelWindow, TheShowroomShowsEachOfTheSixBusesInItsOwnShape) {
  std::set<std::pair<int, int>> outlines;  // width and height of the paint in pixels
  for (int n = 0; n < scenes::kBusCount; ++n) {
    SCOPED_TRACE(scenes::kBusModels[n]);
    eng_.runtime().store().SetInt(keys::SelectedBus, n);
    eng_.runtime().scenes().LoadScene(scenes_names::MenuScene);
    Image img = Picture(Shot(std::string("busline_showroom_") + scenes::kBusModels[n]), 4.0);
    ASSERT_EQ(img.w, kW);
    const double paint = Share(img, kW / 5, kH / 4, kW * 4 / 5, kH * 3 / 4, BusYellow);
    // The turntable may show any side by the time of the picture; the midibus from behind is
    // the least paint (about 0.06).
    EXPECT_GT(paint, 0.04) << "the bus's paint in the middle";
    // The paint's extent on the picture: the six outlines differ. Only the band between the
    // showroom's top icons and its bottom buttons is read: the yellow icons would otherwise set
    // the extent, leaving one edge of the bus to tell them apart.
    int x0 = kW, x1 = 0, y0 = kH, y1 = 0;
    for (int y = kH * 27 / 100; y < kH * 85 / 100; ++y)
      for (int x = 0; x < kW; ++x)
        if (BusYellow(img.at(x, y))) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
    outlines.insert({(x1 - x0) / 6, (y1 - y0) / 6});
    std::printf("%s: paint %.2f, outline %d x %d px\n", scenes::kBusModels[n], paint, x1 - x0,
                y1 - y0);
  }
  EXPECT_GE(outlines.size(), 5u) << "buses drawn alike";
}

TEST_F(ModelWindow, ABusLevelOfEachEnvironmentShowsTheBusAndTheCity) {
  const char* names[] = {"night", "autumn", "snow", "day"};
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(names[mode]);
    Engine& e = eng_.runtime();
    e.store().SetInt(keys::SelectedBus, 0);
    e.store().SetInt(keys::Mode, mode);
    e.store().SetInt(keys::MyLevel, 0);
    auto env = scene_flow::BusEnvironmentScene(mode);
    ASSERT_TRUE(env.has_value());
    scene_flow::LoadLevelScenes(e, *env, scenes_names::BusGameScene);
    Image img = Picture(Shot(std::string("busline_level_") + names[mode]), 7.0);
    ASSERT_EQ(img.w, kW);
    // The bus from behind in the lower middle of the view.
    const double bus = Share(img, kW * 2 / 5, kH * 35 / 100, kW * 3 / 5, kH * 65 / 100, BusYellow);
    EXPECT_GT(bus, 0.08) << "the bus";
    // The city: the sides above the road are buildings, trees and lamps, not sky (its colour
    // taken above the bus, where the street opens); at night, lit windows.
    const unsigned char* sky = img.at(kW / 2, kH / 12);
    auto notSky = [sky](const unsigned char* p) {
      return std::abs(p[0] - sky[0]) + std::abs(p[1] - sky[1]) + std::abs(p[2] - sky[2]) > 60;
    };
    auto litWindow = [](const unsigned char* p) { return p[0] > 170 && p[1] > 130 && p[2] < 170; };
    const bool night = mode == 0;
    const double left = night ? Share(img, 0, kH / 8, kW / 3, kH / 2, litWindow)
                              : Share(img, 0, kH / 8, kW / 5, kH / 2, notSky);
    const double right = night ? Share(img, kW * 2 / 3, kH / 8, kW, kH / 2, litWindow)
                               : Share(img, kW * 4 / 5, kH / 8, kW, kH / 2, notSky);
    EXPECT_GT(std::max(left, right), night ? 0.05 : 0.4) << "buildings beside the street";
    std::printf("%s: bus %.2f, city left %.2f right %.2f\n", names[mode], bus, left, right);
  }
}

// A walking passenger's legs move between two frames half a stride apart. The stride is held
// still (a Walk state far longer than the run) so the pictures do not hang on frame timing; the
// same stride twice is the control for the turntable's turn between the two.
TEST_F(ModelWindow, AWalkingPassengersLegsMoveBetweenTwoFrames) {
  rt::Runtime& e = eng_.runtime();
  float stride = 0;
  e.RegisterScene("Stride", [&stride](Scene& s) {
    BuildModelViewer(s, "passenger_1");
    for (GameObject* root : s.rootObjects())
      for (size_t i = 0; i < root->childCount(); ++i)
        if (GameObject* c = root->child(i); c && c->name() == "Shown") {
          auto* anim = c->GetComponent<Animator>();
          anim->AddState("Walk", 1e6f, true);
          anim->Play("Walk", 0, stride);
        }
  });
  auto picture = [&](float at, const char* stem) {  // how far into the stride
    stride = at;
    e.scenes().LoadScene("Stride");
    return Picture(Shot(stem), 2.0);
  };
  const Image a = picture(0.25f, "busline_stride_a");
  const Image b = picture(0.75f, "busline_stride_b");
  const Image again = picture(0.25f, "busline_stride_a2");
  ASSERT_EQ(a.w, kW);
  ASSERT_EQ(b.w, kW);
  ASSERT_EQ(again.w, kW);
  // The lower middle of the picture: the figure's legs (it is framed in the middle).
  auto changed = [](const Image& x, const Image& y) {
    int hits = 0, all = 0;
    for (int py = kH * 55 / 100; py < kH * 92 / 100; ++py)
      for (int px = kW * 35 / 100; px < kW * 65 / 100; ++px, ++all) {
        const unsigned char *p = x.at(px, py), *q = y.at(px, py);
        hits += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
      }
    return static_cast<double>(hits) / all;
  };
  const double moved = changed(a, b), still = changed(a, again);
  std::printf("legs: %.3f of the pixels change between the strides, %.3f between equal ones\n",
              moved, still);
  EXPECT_GT(moved, 0.02);
  EXPECT_GT(moved, 4 * still);
}

// A waving figure below the view's lower edge: its body is out of the view, its raised hand in.
// Culled by its rest pose it would vanish whole; the picture must show the hand. The control is
// the same figure standing, wholly below the edge.
TEST_F(ModelWindow, AHandRaisedIntoTheViewIsDrawnWhileTheBodyIsBelowIt) {
  const ModelFileEntry* entry = nullptr;
  for (const ModelFileEntry& e : ModelFileEntries())
    if (std::string_view(e.name) == "passenger_1") entry = &e;
  ASSERT_NE(entry, nullptr);
  Model m;
  std::string error;
  ASSERT_TRUE(
      LoadGltfModel(std::string(BL_SOURCE_DIR) + "/assets/models/" + entry->file, *entry, m, error))
      << error;
  ASSERT_TRUE(m.skin);
  // The camera looks along +z with a 40° view, rolled so that its lower edge faces the raised
  // hand: that edge is a plane through the camera, its normal n the camera's up tilted 20°
  // forward. Along n the rest sphere must end below the plane and the hand rise above it.
  constexpr float kHalfFov = 20 * kDegToRad;
  const Vec3 at{0, 0, 3};
  const Vec3 restCentre = m.nativeBounds.center();
  const float restRadius = m.nativeBounds.size().Magnitude() * 0.5f;
  SkinScratch scratch;
  std::vector<Vertex> posed(m.skin->bind.size());
  auto pose = [&](float t) {
    MotionInputs in;
    in.gameTimeS = t;
    in.wave = 1;
    PoseFromMotion(*m.skin, in, 0, scratch);
    SkinVertices(*m.skin, scratch.matrices, posed.data());
  };
  pose(0);
  Vec3 far{};
  for (const Vertex& v : posed)
    if (Vec3 p{v.px, v.py, v.pz}; Distance(p, restCentre) > Distance(far, restCentre)) far = p;
  const Vec3 up = Vec3{far.x - restCentre.x, far.y - restCentre.y, 0}.Normalized();
  const Vec3 n = up * std::cos(kHalfFov) + Vec3::Forward() * std::sin(kHalfFov);
  const float restTop = Dot(n, at + restCentre) + restRadius;
  float handTop = 1e30f;  // the lowest the hand's top comes in the wave
  for (int i = 0; i < 24; ++i) {
    pose(4.8f * i / 24);
    float top = -1e30f;
    for (const Vertex& v : posed) top = std::max(top, Dot(n, at + Vec3{v.px, v.py, v.pz}));
    handTop = std::min(handTop, top);
  }
  ASSERT_GT(handTop - restTop, 0.06f) << "the hand must reach out of the rest sphere";
  const float edge = (restTop + handTop) / 2;
  const Vec3 camPos = up * (edge / Dot(n, up));  // on the plane n · p = edge

  bool waving = true;
  eng_.runtime().RegisterScene("EdgeWave", [&](Scene& s) {
    GameObject& root = s.CreateObject("EdgeWave");
    root.engine().graphics().SetQualityLevel(0);
    GameObject& sun = s.CreateObject("Sun", &root);
    sun.transform().SetRotation(Quat::LookRotation({-0.45f, -1.0f, -0.35f}));
    sun.AddComponent<Light>().type = LightType::Directional;
    GameObject& cam = s.CreateObject("Camera", &root);
    cam.AddComponent<Camera>().fieldOfView = 40;
    cam.transform().SetPosition(camPos);
    cam.transform().SetRotation(Quat::LookRotation(Vec3::Forward(), up));
    GameObject& fig = s.CreateObject("Figure", &root);
    fig.transform().SetPosition(at);
    auto& r = fig.AddComponent<MeshRenderer>();
    r.shape = MeshShape::Model;
    r.model = "passenger_1";
    auto& anim = fig.AddComponent<Animator>();
    anim.AddState("Wave", 1.2f, true);
    anim.AddState("Idle", 4.0f, true);
    anim.Play(waving ? "Wave" : "Idle");
  });
  auto picture = [&](bool wave, const char* stem) {
    waving = wave;
    eng_.runtime().scenes().LoadScene("EdgeWave");
    return Picture(Shot(stem), 1.5);
  };
  const Image wave = picture(true, "busline_edge_wave");
  const Image still = picture(false, "busline_edge_still");
  ASSERT_EQ(wave.w, kW);
  ASSERT_EQ(still.w, kW);
  // The bottom eighth of the picture, where the hand comes in.
  int changed = 0;
  for (int y = kH * 7 / 8; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const unsigned char *p = wave.at(x, y), *q = still.at(x, y);
      changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
    }
  std::printf(
      "the raised hand: %d pixels along the lower edge (it rises %.3f m above it, the "
      "rest sphere ends %.3f m below)\n",
      changed, handTop - edge, edge - restTop);
  EXPECT_GT(changed, 20) << "the hand in view was not drawn";
}

}  // namespace
}  // namespace bl::desktop
