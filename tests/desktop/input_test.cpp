// Keyboard and controller mapping to the player's vehicle controls, and frame statistics.
#include <gtest/gtest.h>

#include "desktop/frame_stats.h"
#include "desktop/input_map.h"

namespace bl::desktop {
namespace {

// Follows keys, controller and mouse on their way to the game, from the plain mapping functions up
// to an InputMapper fed with hand-made SDL events, and checks the frame time statistics beside
// them. The mapper needs no window: HandleEvent takes an event with the window size and works
// shortcut controls at once, while Apply publishes the frame's keys, touches and vehicle controls.
// A test therefore calls Apply before it reads those, and each Apply counts as one frame for a
// touch's phase.
TEST(DriveControls, KeysAndPadGiveTheExpectedControls) {
  struct Case {
    const char* what;
    DriveKeys keys;
    VehicleControls want;
    bool active;
  };
  // Starts from a default DriveKeys and lets the lambda set fields, so a case spells out only what
  // is pressed.
  auto keys = [](auto f) {
    DriveKeys k;
    f(k);
    return k;
  };
  // The wanted values stand in the order throttle, steering, brake, reverse. Reversing is full
  // throttle with the flag set, not a negative throttle. Keys that cancel out still count as
  // active, while a stick inside the dead zone does not.
  const Case cases[] = {
      {"nothing", DriveKeys{}, VehicleControls{}, false},
      {"up drives", keys([](DriveKeys& k) { k.up = true; }), {1, 0, 0, false}, true},
      {"down reverses", keys([](DriveKeys& k) { k.down = true; }), {1, 0, 0, true}, true},
      {"up and down cancel",
       keys([](DriveKeys& k) { k.up = k.down = true; }),
       {0, 0, 0, false},
       true},
      {"left steers left", keys([](DriveKeys& k) { k.left = true; }), {0, -1, 0, false}, true},
      {"left and right cancel",
       keys([](DriveKeys& k) { k.left = k.right = true; }),
       {0, 0, 0, false},
       true},
      {"space brakes over throttle",
       keys([](DriveKeys& k) { k.up = k.brake = true; }),
       {0, 0, 1, false},
       true},
      {"trigger drives partly",
       keys([](DriveKeys& k) { k.accelTrigger = 0.5f; }),
       {0.5f, 0, 0, false},
       true},
      {"stick inside the dead zone", keys([](DriveKeys& k) { k.stickX = 0.1f; }), VehicleControls{},
       false},
      {"stick and key add up to the limit",
       keys([](DriveKeys& k) {
         // Together with the full 1 of the key this goes past the end of the range, so the
         // steering is held at 1.
         k.stickX = 0.6f;
         k.right = true;
       }),
       {0, 1, 0, false},
       true},
  };
  for (const Case& c : cases) {
    bool active = false;
    VehicleControls got = DriveControls(c.keys, active);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(active, c.active) << c.what;
  }
}

TEST(DriveControls, ScancodesMapToTheGameKeys) {
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_UP), Key::Up);
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_W), Key::W);
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_SPACE), Key::Space);
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_H), Key::H);
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_ESCAPE), Key::Escape);
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_KP_ENTER), Key::Enter);
  // Key::Count is the answer for a scancode the game has no key for.
  EXPECT_EQ(KeyForScancode(SDL_SCANCODE_Z), Key::Count);
}

TEST(FrameStats, MedianAndPercentileUseNearestRank) {
  EXPECT_EQ(Median({}), 0);
  EXPECT_EQ(Percentile({}, 95), 0);
  EXPECT_EQ(Median({3, 1, 2}), 2);
  // An even count has no middle value: sorted, 2 and 3 are the middle pair, and their mean is 2.5.
  EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
  std::vector<double> v;
  // Filled from 100 down to 1, so the results are right only if the values get sorted. With 100
  // values the rank equals the percentage: 95 percent is the 95th value, 95. Zero percent has no
  // rank of its own and gives the smallest.
  for (int i = 1; i <= 100; ++i) v.push_back(101 - i);
  EXPECT_EQ(Percentile(v, 95), 95);
  EXPECT_EQ(Percentile(v, 100), 100);
  EXPECT_EQ(Percentile(v, 0), 1);
  EXPECT_EQ(Percentile({7}, 95), 7);
}

}  // namespace
}  // namespace bl::desktop

#include "platform/ui.h"
#include "runtime/ui_system.h"
#include "tests/support/engine_fixture.h"

namespace bl::desktop {
namespace {

// A control that is no UiButton. Presses and releases are counted apart, so one still held (1
// down, 0 up) can be told from a finished one.
struct PressRecorder : Component {
  int downs = 0, ups = 0;
  bool AcceptsPointer() const override { return true; }
  void OnPointerDown(const PointerEvent&) override { ++downs; }
  void OnPointerUp(const PointerEvent&) override { ++ups; }
};

// Everything but the type, the scancode and the repeat flag stays zero, so the mapper has only the
// scancode to go by.
SDL_Event KeyEvent(SDL_Scancode sc, bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = sc;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

TEST(InputMapper, ShortcutKeysWorkTheControlsRegisteredForTheirShortcuts) {
  test::TestEngine eng;
  rt::UiSystem ui(eng.runtime());
  InputMapper input(eng.engine(), ui);
  // What reaches the UI system is what a replay records.
  std::vector<std::string> seen;
  // Set before the first event, so the list holds every key press and release from the start;
  // other kinds of input are left out.
  ui.observer = [&](int kind, int, Vec2, std::string_view name) {
    if (kind == 5 || kind == 6) seen.push_back((kind == 5 ? "down " : "up ") + std::string(name));
  };
  int pauses = 0, resumes = 0;
  GameObject& pause = eng.CreateObject("AnyPauseName");
  pause.AddComponent<UiButton>().AddListener([&] { ++pauses; });
  pause.AddComponent<UiAction>(ui_actions::Pause, false);
  GameObject& resume = eng.CreateObject("AnyResumeName");
  resume.AddComponent<UiButton>().AddListener([&] { ++resumes; });
  resume.AddComponent<UiAction>(ui_actions::Pause, false);
  // Both buttons are registered for Pause. With this one inactive, the first P can only reach the
  // other.
  resume.SetActive(false);
  GameObject& hornObject = eng.CreateObject("AnyHornName");
  auto& horn = hornObject.AddComponent<PressRecorder>();
  // True here alone: the horn is to stay pressed until its key goes up, while the controls
  // registered with false are done with at key down.
  hornObject.AddComponent<UiAction>(ui_actions::Horn, true);
  // Lights: a control that is no button gets a press, a release and a click.
  GameObject& lights = eng.CreateObject("AnyLightsName");
  auto& lightsPresses = lights.AddComponent<PressRecorder>();
  lights.AddComponent<UiAction>(ui_actions::Lights, false);

  input.HandleEvent(KeyEvent(SDL_SCANCODE_P, true), 1280, 720);
  input.HandleEvent(KeyEvent(SDL_SCANCODE_P, true, true), 1280, 720);  // key repeat: nothing more
  input.HandleEvent(KeyEvent(SDL_SCANCODE_P, false), 1280, 720);
  EXPECT_EQ(pauses, 1);
  // While paused the pause button is hidden: Escape resumes.
  pause.SetActive(false);
  resume.SetActive(true);
  input.HandleEvent(KeyEvent(SDL_SCANCODE_ESCAPE, true), 1280, 720);
  EXPECT_EQ(resumes, 1);
  // Unchanged, so the shared shortcut worked only the button that was active.
  EXPECT_EQ(pauses, 1);

  // The horn is held for as long as H is.
  input.HandleEvent(KeyEvent(SDL_SCANCODE_H, true), 1280, 720);
  EXPECT_EQ(horn.downs, 1);
  EXPECT_EQ(horn.ups, 0);
  input.HandleEvent(KeyEvent(SDL_SCANCODE_H, false), 1280, 720);
  EXPECT_EQ(horn.ups, 1);

  // No key up follows, so the release counted below comes with the key down itself.
  input.HandleEvent(KeyEvent(SDL_SCANCODE_L, true), 1280, 720);
  EXPECT_EQ(lightsPresses.downs, 1);
  EXPECT_EQ(lightsPresses.ups, 1);
  // A key of no shortcut (the indicator's, with no control for it) still reaches the UI system.
  input.HandleEvent(KeyEvent(SDL_SCANCODE_Q, true), 1280, 720);
  // P and Escape are both recorded as "pause". Escape, L and Q are never let go here, so they have
  // no "up" entry, and the repeated P adds nothing.
  const std::vector<std::string> want = {"down pause",         "up pause", "down pause",
                                         "down horn",          "up horn",  "down lights",
                                         "down left_indicator"};
  EXPECT_EQ(seen, want);

  // And the keys reach Input for the game code that reads them.
  input.HandleEvent(KeyEvent(SDL_SCANCODE_DOWN, true), 1280, 720);
  input.Apply(eng.engine(), 1280, 720);
  EXPECT_TRUE(eng.input().GetKeyDown(Key::Down));
  EXPECT_TRUE(eng.engine().vehicles().deviceActive);
  EXPECT_TRUE(eng.engine().vehicles().deviceControls.reverse);
}

TEST(InputMapper, MouseIsFingerZeroAndTheUiPointer) {
  test::TestEngine eng;
  rt::UiSystem ui(eng.runtime());
  InputMapper input(eng.engine(), ui);
  GameObject& canvas = eng.CreateObject("Canvas");
  canvas.AddComponent<UiCanvas>();
  canvas.AddComponent<UiRect>().Fill();
  GameObject& btn = eng.CreateObject("Button", &canvas);
  // Large enough for the press and the slightly moved release to land on it, which makes them one
  // click.
  btn.AddComponent<UiRect>().Place({0, 0}, {400, 200});  // centred on the canvas
  int clicks = 0;
  btn.AddComponent<UiButton>().AddListener([&] { ++clicks; });
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 640;
  e.button.y = 360;
  input.HandleEvent(e, 1280, 720);
  input.Apply(eng.engine(), 1280, 720);
  ASSERT_EQ(eng.input().touchCount(), 1);
  EXPECT_EQ(eng.input().touches()[0].fingerId, 0);
  EXPECT_EQ(eng.input().touches()[0].phase, TouchPhase::Began);
  EXPECT_EQ(eng.input().touches()[0].position, (Vec2{640, 360}));  // origin lower left
  // SDL_Event is a union, so each kind of event gets its own position fields filled in before it
  // is sent.
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 650;
  e.motion.y = 350;
  input.HandleEvent(e, 1280, 720);
  input.Apply(eng.engine(), 1280, 720);
  EXPECT_EQ(eng.input().touches()[0].phase, TouchPhase::Moved);
  // SDL counts y from the top: 350 there is 720 - 350 = 370 from the bottom, 10 above the 360 of
  // the press.
  EXPECT_EQ(eng.input().touches()[0].deltaPosition, (Vec2{10, 10}));
  e.type = SDL_MOUSEBUTTONUP;
  e.button.x = 650;
  e.button.y = 350;
  input.HandleEvent(e, 1280, 720);
  input.Apply(eng.engine(), 1280, 720);
  EXPECT_EQ(eng.input().touches()[0].phase, TouchPhase::Ended);
  EXPECT_EQ(clicks, 1);
  // Ended lasts for one frame; the next Apply, with no new event, drops the touch.
  input.Apply(eng.engine(), 1280, 720);
  EXPECT_EQ(eng.input().touchCount(), 0);
}

}  // namespace
}  // namespace bl::desktop
