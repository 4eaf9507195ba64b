// The real game in a window under Xvfb, played with the mouse: from build position 0 to the
// showroom, a night level started with the showroom's buttons, and the HUD's pause button.
//
// The window runs on measured frame time, so nothing here waits a fixed game time: each step
// waits for a state, with wall-clock limits generous enough for a busy machine.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/desktop_app.h"
#include "levels/game_managar.h"
#include "levels/player_bus_collider.h"
#include "platform/adverts.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "runtime/ui_system.h"
#include "scenes/game_scenes.h"
#include "scenes/menu_scene.h"
#include "scenes/scene_names.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"
#include "tests/desktop/xvfb.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

namespace mn = scenes::menu_names;
namespace mo = scenes::menu_objects;

constexpr int kWidth = 640, kHeight = 360;
constexpr double kStepLimitS = 90;  // wall clock for one step, on a loaded machine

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

// Pixel box (top-down rows) of a canvas rectangle in the picture.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Box PixelBox(const Rect& r, int w, int h) {
  return {static_cast<int>(r.x * w / kCanvasWidth),
          static_cast<int>((kCanvasHeight - r.y - r.height) * h / kCanvasHeight),
          static_cast<int>((r.x + r.width) * w / kCanvasWidth),
          static_cast<int>((kCanvasHeight - r.y) * h / kCanvasHeight)};
}
Box Inset(Box b, int px) { return {b.x0 + px, b.y0 + px, b.x1 - px, b.y1 - px}; }

// Share of pixels in the box that pass `pred`.
template <class F>
double Share(const Image& img, Box b, F pred) {
  int hits = 0, all = 0;
  for (int y = std::max(0, b.y0); y < std::min(img.h, b.y1); ++y)
    for (int x = std::max(0, b.x0); x < std::min(img.w, b.x1); ++x, ++all)
      hits += pred(img.at(x, y)) ? 1 : 0;
  return all ? static_cast<double>(hits) / all : 0;
}

// Within `tol` of a colour on every channel.
auto Near(int r, int g, int b, int tol) {
  return [=](const unsigned char* p) {
    return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
  };
}

bool Loaded(rt::Runtime& rt, std::string_view scene) {
  auto names = rt.scenes().loadedSceneNames();
  return std::find(names.begin(), names.end(), scene) != names.end();
}
bool Shown(rt::Runtime& rt, std::string_view object) { return rt.Find(object) != nullptr; }

bool IsOrIsUnder(const GameObject* o, const GameObject* ancestor) {
  for (; o; o = o->parent())
    if (o == ancestor) return true;
  return false;
}

// Whether the control is where a finger could press it: live, interactable, on top at its
// centre, and still (panels and buttons that slide in are pressed once they stop).
class ControlWatch {
 public:
  bool Ready(rt::Runtime& rt, rt::UiSystem& ui, std::string_view name) {
    GameObject* o = rt.Find(name);
    UiButton* b = o ? o->GetComponent<UiButton>() : nullptr;
    UiRect* r = o ? o->GetComponent<UiRect>() : nullptr;
    if (!b || !r || !b->isLive() || !b->interactable) {
      still_ = 0;
      return false;
    }
    rect_ = r->canvasRect();
    still_ = rect_ == last_ ? still_ + 1 : 0;
    last_ = rect_;
    return still_ >= 3 && IsOrIsUnder(ui.HitTest(rect_.Center()), o);
  }
  void Reset() { still_ = 0; }
  const Rect& rect() const { return rect_; }

 private:
  Rect rect_, last_;
  int still_ = 0;
};

// Plays the windowed game from its hooks, one step at a time: click a control with the mouse
// where the window draws it and wait for what the press does, wait for a state, or take a
// picture of the first frame drawn in a state. Quits the game when done or when a step times
// out.
class MouseScript {
 public:
  using Check = std::function<bool(rt::Runtime&, rt::UiSystem&)>;

  using Hook = std::function<void(rt::Runtime&)>;

  // `atPress` runs on the state just before the mouse button goes down.
  MouseScript& Click(std::string button, Check done, Hook atPress = {}) {
    steps_.push_back({Kind::Click, std::move(button), std::move(done), "", std::move(atPress)});
    return *this;
  }
  MouseScript& WaitFor(std::string what, Check done) {
    steps_.push_back({Kind::Wait, std::move(what), std::move(done), "", {}});
    return *this;
  }
  // `ready` is checked on the state the frame shows; `after` runs on that state.
  MouseScript& Picture(std::string what, Check ready, std::string path, Hook after = {}) {
    steps_.push_back(
        {Kind::Picture, std::move(what), std::move(ready), std::move(path), std::move(after)});
    return *this;
  }

  void Attach(DesktopOptions& opt) {
    opt.width = kWidth;
    opt.height = kHeight;
    opt.quitAfterS = kStepLimitS * static_cast<double>(steps_.size() + 1);  // a safety net
    opt.onFrame = [this](rt::Runtime& rt, const FrameInfo& f) { OnFrame(rt, f); };
    opt.onDrawn = [this](rt::Runtime& rt, const FrameInfo& f) { return OnDrawn(rt, f); };
  }

  bool finished() const { return next_ >= steps_.size(); }
  std::string failure() const {
    if (finished()) return "";
    const Step& s = steps_[next_];
    return "step " + std::to_string(next_) + " (" + (s.kind == Kind::Click ? "click on " : "") +
           s.what + ") " + (timedOut_ ? "timed out" : "never ended");
  }

 private:
  enum class Kind { Click, Wait, Picture };
  struct Step {
    Kind kind;
    std::string what;
    Check check;
    std::string path;
    Hook after;  // a picture's; a click's at the press
  };
  enum class Phase { Start, Down, Up };

  void OnFrame(rt::Runtime& rt, const FrameInfo& f) {
    if (finished() || timedOut_) return;
    if (next_ != started_) {
      started_ = next_;
      stepStart_ = f.realTimeS;
      phase_ = Phase::Start;
      watch_.Reset();
    }
    if (f.realTimeS - stepStart_ > kStepLimitS) {
      timedOut_ = true;
      rt.os().Quit();
      return;
    }
    Step& s = steps_[next_];
    if (s.kind == Kind::Picture) return;
    if (s.kind == Kind::Click) {
      switch (phase_) {
        case Phase::Start:
          if (!watch_.Ready(rt, *f.ui, s.what)) return;
          if (s.after) s.after(rt);
          Push(SDL_MOUSEBUTTONDOWN, f);
          phase_ = Phase::Down;
          return;
        case Phase::Down:  // the press was read this frame; the release comes with the next
          Push(SDL_MOUSEBUTTONUP, f);
          phase_ = Phase::Up;
          return;
        case Phase::Up:
          break;
      }
    }
    if (s.check(rt, *f.ui)) Advance(rt);
  }

  std::string OnDrawn(rt::Runtime& rt, const FrameInfo& f) {
    if (finished() || timedOut_ || next_ != started_) return "";
    Step& s = steps_[next_];
    if (s.kind != Kind::Picture || !s.check(rt, *f.ui)) return "";
    if (s.after) s.after(rt);
    std::string path = s.path;
    Advance(rt);
    return path;
  }

  void Push(Uint32 type, const FrameInfo& f) {
    const Vec2 c = watch_.rect().Center();
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<int>(c.x * f.width / kCanvasWidth);
    e.button.y = static_cast<int>((kCanvasHeight - c.y) * f.height / kCanvasHeight);
    SDL_PushEvent(&e);
  }

  void Advance(rt::Runtime& rt) {
    ++next_;
    if (finished()) rt.os().Quit();
  }

  std::vector<Step> steps_;
  size_t next_ = 0, started_ = static_cast<size_t>(-1);
  double stepStart_ = 0;
  bool timedOut_ = false;
  Phase phase_ = Phase::Start;
  ControlWatch watch_;
};

class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!display_.Start(why)) GTEST_SKIP() << "window tests need a display: " << why;
    scenes::RegisterGameScenes(eng_.runtime());
  }
  void TearDown() override {
    if (std::getenv("BL_SCREENSHOT_DIR")) return;
    for (const std::string& p : pictures_) std::filesystem::remove(p);
  }
  // BL_SCREENSHOT_DIR keeps the pictures for a look.
  std::string PicturePath(const char* stem) {
    const char* keep = std::getenv("BL_SCREENSHOT_DIR");
    std::filesystem::path dir =
        keep ? std::filesystem::path(keep) : std::filesystem::temp_directory_path();
    pictures_.push_back((dir / (std::string(stem) + std::to_string(getpid()) + ".png")).string());
    return pictures_.back();
  }
  DesktopResult Run(MouseScript& script) {
    DesktopOptions opt;
    script.Attach(opt);
    return RunDesktopWithResult(eng_.runtime(), opt);
  }

  test::XvfbDisplay display_;
  test::TestEngine eng_;
  std::vector<std::string> pictures_;
};

Rect CanvasRectOf(rt::Runtime& rt, std::string_view name) {
  GameObject* o = rt.Find(name);
  UiRect* r = o ? o->GetComponent<UiRect>() : nullptr;
  return r ? r->canvasRect() : Rect{};
}

// The cinematic border has slid out (a level starts with it going).
bool BorderAway(rt::Runtime& rt) {
  GameObject* border = rt.Find("UiScreenBorder");
  Animator* anim = border ? border->GetComponent<Animator>() : nullptr;
  if (!anim || !anim->isLive() || anim->currentState().empty()) return true;
  return anim->currentState() == "UIBorderOut" && anim->currentNormalizedTime() >= 1;
}

// The control of that name is pressable and still on screen (the picture shows it settled).
MouseScript::Check Settled(std::string name) {
  auto watch = std::make_shared<ControlWatch>();
  return [watch, name](rt::Runtime& rt, rt::UiSystem& ui) { return watch->Ready(rt, ui, name); };
}

TEST_F(GameWindow, StartsAtBuildPositionZeroAndTheShowroomShowsTheBusAndTheMenu) {
  rt::Runtime& rt = eng_.runtime();
  rt.scenes().LoadScene(0);
  Rect play, garage;
  const std::string shot = PicturePath("busline_showroom_");
  MouseScript script;
  script
      .WaitFor("the first loading screen",
               [](rt::Runtime& r, rt::UiSystem&) { return Loaded(r, "Loading_Scene"); })
      .Picture(
          "the showroom, its PLAY and GARAGE buttons settled",
          [settledPlay = Settled(std::string(mn::Play)),
           settledGarage = Settled(std::string(mn::Garage))](rt::Runtime& r, rt::UiSystem& ui) {
            return Loaded(r, scenes_names::MenuScene) && Shown(r, mo::MainPanel) &&
                   settledPlay(r, ui) && settledGarage(r, ui);
          },
          shot,
          [&](rt::Runtime& r) {
            play = CanvasRectOf(r, mn::Play);
            garage = CanvasRectOf(r, mn::Garage);
          });
  DesktopResult res = Run(script);
  ASSERT_EQ(res.exitCode, 0) << res.error;
  ASSERT_TRUE(script.finished()) << script.failure();
  Image img = Load(shot);
  ASSERT_EQ(img.w, kWidth);
  ASSERT_EQ(img.h, kHeight);
  // The bus in its first paint scheme (a fresh store), lit yellow, fills the middle.
  auto litYellow = [](const unsigned char* p) {
    return p[0] > 90 && p[1] > p[0] * 0.55 && p[1] < p[0] * 0.95 && p[2] < p[0] * 0.35;
  };
  const Box middle{kWidth / 4, kHeight * 30 / 100, kWidth * 3 / 4, kHeight * 65 / 100};
  const double bus = Share(img, middle, litYellow);
  EXPECT_GT(bus, 0.1) << "bus body in the middle";
  // The PLAY and GARAGE buttons in their colours where their rectangles put them (their labels
  // take a little of each).
  const double playGreen =
      Share(img, Inset(PixelBox(play, kWidth, kHeight), 4), Near(40, 170, 90, 25));
  const double garageBlue =
      Share(img, Inset(PixelBox(garage, kWidth, kHeight), 4), Near(40, 120, 220, 25));
  EXPECT_GT(playGreen, 0.6) << "PLAY button";
  EXPECT_GT(garageBlue, 0.6) << "GARAGE button";
  // The showroom's sky over the walls.
  const double sky = Share(img, {0, 0, kWidth, kHeight / 10},
                           [](const unsigned char* p) { return p[2] > 150 && p[2] > p[0] + 50; });
  EXPECT_GT(sky, 0.3) << "sky at the top";
  std::printf("showroom: bus %.2f, PLAY %.2f, GARAGE %.2f, sky %.2f\n", bus, playGreen, garageBlue,
              sky);
}

TEST_F(GameWindow, ANightLevelStartedWithTheShowroomsButtonsShowsTheRoadTheBusAndTheHud) {
  rt::Runtime& rt = eng_.runtime();
  rt.scenes().LoadScene(2);  // where the first loading screen leads
  auto shown = [](std::string_view panel) {
    return [panel](rt::Runtime& r, rt::UiSystem&) { return Shown(r, panel); };
  };
  Rect pause, chances, count;
  const std::string shot = PicturePath("busline_night_level_");
  MouseScript script;
  script.Click(std::string(mn::Play), shown(mo::TruckPanel))
      .Click(std::string(mn::SelectTruck), shown(mo::ModesPanel))
      .Click(std::string(mn::Environment), shown(mo::EnvironmentPanel))
      .Click(std::string(mn::Night), shown(mo::LevelPanel))
      .Click(mn::Level(0),
             [](rt::Runtime& r, rt::UiSystem&) {
               return Loaded(r, scenes_names::Night) && Loaded(r, scenes_names::BusGameScene) &&
                      !Loaded(r, scenes_names::MenuScene) && Game_Managar::Instance;
             })
      .Picture(
          "the level with its pause button settled",
          [settled = Settled(std::string(scenes::names::BusPause))](rt::Runtime& r,
                                                                    rt::UiSystem& ui) {
            return Player_Bus_Collider::instance && BorderAway(r) && settled(r, ui);
          },
          shot,
          [&](rt::Runtime& r) {
            pause = CanvasRectOf(r, scenes::names::BusPause);
            chances = CanvasRectOf(r, "DamageChance");
            count = CanvasRectOf(r, "ChanceText");
          });
  DesktopResult res = Run(script);
  ASSERT_EQ(res.exitCode, 0) << res.error;
  ASSERT_TRUE(script.finished()) << script.failure();
  EXPECT_EQ(rt.store().GetInt(keys::Mode), keys::kBusModeNight);
  EXPECT_EQ(rt.store().GetInt(keys::MyLevel), 0);
  Image img = Load(shot);
  ASSERT_EQ(img.w, kWidth);
  ASSERT_EQ(img.h, kHeight);
  // The road ahead: a grey band over the lower part, between the driving buttons, with its
  // white markings.
  const Box road{kWidth / 5, kHeight * 68 / 100, kWidth * 78 / 100, kHeight * 92 / 100};
  const double grey = Share(img, road, [](const unsigned char* p) {
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return hi - lo < 14 && lo >= 12 && hi <= 110;
  });
  const double markings =
      Share(img, {0, kHeight * 60 / 100, kWidth, kHeight * 85 / 100},
            [](const unsigned char* p) { return p[0] > 170 && p[1] > 170 && p[2] > 170; });
  EXPECT_GT(grey, 0.6) << "road";
  EXPECT_GT(markings, 0.005) << "road markings";
  // The bus from behind, low in the middle with the road ahead above it: its paint, dim yellow
  // under the street lights, and its red tail lights.
  const Box centre{kWidth * 40 / 100, kHeight * 46 / 100, kWidth * 60 / 100, kHeight * 74 / 100};
  const double body = Share(img, centre, [](const unsigned char* p) {
    return p[0] >= 10 && p[0] < 120 && p[1] >= p[0] * 0.6 && p[1] <= p[0] && p[2] * 2.5 < p[0];
  });
  const double tailLights = Share(
      img, centre, [](const unsigned char* p) { return p[0] > 100 && p[1] < 40 && p[2] < 40; });
  EXPECT_GT(body, 0.1) << "bus body";
  EXPECT_GT(tailLights, 0.005) << "tail lights";
  // The HUD: the white pause sign at its button; the chances read-out, its label in white and
  // the count in yellow.
  const double pauseWhite =
      Share(img, PixelBox(pause, kWidth, kHeight),
            [](const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; });
  const double chancesLabel =
      Share(img, PixelBox(chances, kWidth, kHeight),
            [](const unsigned char* p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; });
  const double chancesCount = Share(img, PixelBox(count, kWidth, kHeight), Near(255, 215, 64, 40));
  EXPECT_GT(pauseWhite, 0.07) << "pause button";
  EXPECT_GT(chancesLabel, 0.01) << "chances label";
  EXPECT_GT(chancesCount, 0.018) << "chances count";
  std::printf(
      "night level: road %.2f, markings %.3f, bus %.2f, tail lights %.3f, pause %.2f, "
      "chances %.3f and %.3f\n",
      grey, markings, body, tailLights, pauseWhite, chancesLabel, chancesCount);
}

// What a press of the pause button leaves behind.
struct PauseLook {
  bool pausePanel = false, driveControls = false, advertCover = false, busKinematic = false;
  float masterVolume = 0, timeScale = 0;
  int clickSounds = 0;  // since the press
  std::string lastClick;
  std::vector<AdvertCall> adverts;  // since the press
  bool operator==(const PauseLook&) const = default;
};

void PrintTo(const PauseLook& l, std::ostream* os) {
  *os << "{pause panel " << l.pausePanel << ", controls " << l.driveControls << ", advert cover "
      << l.advertCover << ", bus kinematic " << l.busKinematic << ", master volume "
      << l.masterVolume << ", time scale " << l.timeScale << ", clicks " << l.clickSounds << " ("
      << l.lastClick << "), adverts";
  for (AdvertCall c : l.adverts) *os << ' ' << AdvertCallName(c);
  *os << '}';
}

class PauseWatch {
 public:
  void AtPress(Engine& e) {
    advertsBefore_ = e.adverts().calls().size();
    Game_Managar* gm = Game_Managar::Instance.get();
    clicksBefore_ = gm && gm->ButtonClick ? gm->ButtonClick->oneShotCount() : 0;
    before = Look(e);
  }
  PauseLook Look(Engine& e) const {
    PauseLook l;
    Game_Managar* gm = Game_Managar::Instance.get();
    if (!gm) return l;
    l.pausePanel = gm->LevelPausePenal->activeInHierarchy();
    l.driveControls = gm->UIAllControls->activeInHierarchy();
    l.advertCover = gm->LoadingAdvertisementPanel->activeInHierarchy();
    if (Player_Bus_Collider* bus = Player_Bus_Collider::instance.get())
      if (RigidBody* body = bus->gameObject().GetComponentInParent<RigidBody>())
        l.busKinematic = body->isKinematic();
    l.masterVolume = e.audio().masterVolume();
    l.timeScale = e.time().timeScale();
    if (gm->ButtonClick) {
      l.clickSounds = gm->ButtonClick->oneShotCount() - clicksBefore_;
      l.lastClick = gm->ButtonClick->lastOneShot().name;
    }
    const auto& calls = e.adverts().calls();
    l.adverts.assign(calls.begin() + static_cast<long>(std::min(advertsBefore_, calls.size())),
                     calls.end());
    return l;
  }
  PauseLook before;

 private:
  size_t advertsBefore_ = 0;
  int clicksBefore_ = 0;
};

void StartNightLevelZero(Engine& e) {
  e.store().SetInt(keys::Mode, keys::kBusModeNight);
  e.store().SetInt(keys::MyLevel, 0);
  scene_flow::LoadLevelScenes(e, scenes_names::Night, scenes_names::BusGameScene);
}

TEST_F(GameWindow, AMouseClickOnTheHudsPauseButtonPausesAsThePressByNameDoesHeadless) {
  const std::string pauseName(scenes::names::BusPause);
  // Headless: the same level, the same button pressed by name at the same point.
  PauseWatch headless;
  PauseLook headlessAfter;
  {
    test::TestEngine h;
    scenes::RegisterGameScenes(h.runtime());
    rt::UiSystem ui(h.runtime());
    StartNightLevelZero(h.engine());
    ControlWatch ready;
    auto pressable = [&] {
      return Player_Bus_Collider::instance && BorderAway(h.runtime()) &&
             ready.Ready(h.runtime(), ui, pauseName);
    };
    for (int i = 0; i < 1200 && !pressable(); ++i) h.RunFrame();
    ASSERT_TRUE(Player_Bus_Collider::instance) << "no bus headless";
    headless.AtPress(h.engine());
    ASSERT_TRUE(ui.PressByName(pauseName));
    headlessAfter = headless.Look(h.engine());
  }

  rt::Runtime& rt = eng_.runtime();
  StartNightLevelZero(rt);
  PauseWatch window;
  PauseLook windowAfter;
  MouseScript script;
  script
      .WaitFor("the level's bus, the border gone",
               [](rt::Runtime& r, rt::UiSystem&) {
                 return Player_Bus_Collider::instance && BorderAway(r);
               })
      .Click(
          pauseName,
          [&](rt::Runtime& r, rt::UiSystem&) {
            windowAfter = window.Look(r);
            return windowAfter.pausePanel;
          },
          [&](rt::Runtime& r) { window.AtPress(r); });
  DesktopResult res = Run(script);
  ASSERT_EQ(res.exitCode, 0) << res.error;
  ASSERT_TRUE(script.finished()) << script.failure();

  // Before: driving. After: the pause panel over a quiet, held game.
  EXPECT_FALSE(window.before.pausePanel);
  EXPECT_FALSE(window.before.busKinematic);
  EXPECT_EQ(window.before, headless.before);
  EXPECT_TRUE(windowAfter.pausePanel);
  EXPECT_FALSE(windowAfter.driveControls);
  EXPECT_TRUE(windowAfter.busKinematic);
  EXPECT_FLOAT_EQ(windowAfter.masterVolume, 0.05f);
  EXPECT_EQ(windowAfter, headlessAfter);
}

}  // namespace
}  // namespace bl::desktop
