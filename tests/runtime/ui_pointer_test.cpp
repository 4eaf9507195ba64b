// Hit-testing and pointer routing: presses, clicks, drags, sliders and scroll views.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "runtime/ui_system.h"
#include "tests/support/engine_fixture.h"

namespace bl {
namespace {

using rt::UiSystem;

// Records the drag events it hears, like a snapping selector beside a scroll view.
class DragListener : public Component {
 public:
  // Event names in the order they arrive, so one comparison checks both order and count.
  std::vector<std::string> heard;
  void OnBeginDrag(const PointerEvent&) override { heard.push_back("begin"); }
  void OnEndDrag(const PointerEvent&) override { heard.push_back("end"); }
};

// A game component wired to press and release, like a held pedal.
class HoldListener : public Component {
 public:
  bool held = false;
  // Counts presses, which `held` alone cannot show once the control has been released.
  int downs = 0;
  bool AcceptsPointer() const override { return true; }
  void OnPointerDown(const PointerEvent&) override {
    held = true;
    ++downs;
  }
  void OnPointerUp(const PointerEvent&) override { held = false; }
};

class UiPointerTest : public ::testing::Test {
 protected:
  UiPointerTest() : ui(eng.engine(), [this] { eng.RunFrame(); }) {
    canvas = &eng.CreateObject("Canvas");
    canvas->AddComponent<UiCanvas>();
  }

  // `at` is the offset from the parent's centre, so {0, 0} directly under the canvas is hit at
  // (960, 540). A null `parent` means the canvas. The listener keeps the `clicks` pointer, so the
  // counter must live as long as the button can be clicked.
  UiButton& MakeButton(const std::string& name, Vec2 at, Vec2 size, int* clicks,
                       GameObject* parent = nullptr) {
    GameObject& o = eng.CreateObject(name, parent ? parent : canvas);
    o.AddComponent<UiRect>().Place(at, size);
    o.AddComponent<UiImage>();
    UiButton& b = o.AddComponent<UiButton>();
    b.AddListener([clicks] { ++*clicks; });
    return b;
  }

  // Must stay declared before `ui`: members are built in this order, and the constructor of `ui`
  // is given eng.engine().
  test::TestEngine eng;
  UiSystem ui;
  GameObject* canvas = nullptr;
};

TEST_F(UiPointerTest, AClickOnAButtonRunsItsListenersOnceAndAMissRunsNothing) {
  int clicks = 0;
  MakeButton("Play", {0, 0}, {200, 100}, &clicks);
  EXPECT_TRUE(ui.ClickAt({960, 540}));
  EXPECT_EQ(clicks, 1);
  // The button covers x from 860 to 1060 and y from 490 to 590, so this point is outside it and
  // the click reports false.
  EXPECT_FALSE(ui.ClickAt({100, 100}));
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiPointerTest, TheTopmostTargetWinsByCanvasSortOrderThenHierarchyOrder) {
  int under = 0, over = 0, later = 0;
  MakeButton("Under", {0, 0}, {300, 300}, &under);
  MakeButton("Over", {0, 0}, {300, 300}, &over);  // later sibling: drawn over "Under"
  ui.ClickAt({960, 540});
  EXPECT_EQ(under, 0);
  EXPECT_EQ(over, 1);

  // A later canvas is above an earlier one of the same sort order...
  GameObject& second = eng.CreateObject("SecondCanvas");
  second.AddComponent<UiCanvas>();
  MakeButton("Later", {0, 0}, {100, 100}, &later, &second);
  ui.ClickAt({960, 540});
  EXPECT_EQ(later, 1);
  EXPECT_EQ(over, 1);
  // ...but a higher sort order puts the earlier one back on top.
  canvas->GetComponent<UiCanvas>()->sortOrder = 5;
  ui.ClickAt({960, 540});
  EXPECT_EQ(later, 1);
  EXPECT_EQ(over, 2);
}

TEST_F(UiPointerTest, InactiveObjectsAndSwitchedOffCanvasesAreNotHit) {
  int under = 0, over = 0;
  MakeButton("Under", {0, 0}, {300, 300}, &under);
  UiButton& top = MakeButton("Over", {0, 0}, {300, 300}, &over);
  // With the upper button inactive, the click must fall through to the one beneath it instead of
  // being lost.
  top.gameObject().SetActive(false);
  ui.ClickAt({960, 540});
  EXPECT_EQ(over, 0);
  EXPECT_EQ(under, 1);
  // Only the canvas component is switched off. Its objects stay active, yet none of them may be
  // hit.
  canvas->GetComponent<UiCanvas>()->SetEnabled(false);
  EXPECT_EQ(ui.HitTest({960, 540}), nullptr);
}

TEST_F(UiPointerTest, AGroupScaledToNothingStaysActiveButIsNotHit) {
  int under = 0, over = 0;
  MakeButton("Under", {0, 0}, {300, 300}, &under);
  GameObject& group = eng.CreateObject("Controls", canvas);
  group.AddComponent<UiRect>().Fill();
  MakeButton("Over", {0, 0}, {300, 300}, &over, &group);
  // Scaling to zero leaves the group active but its button without any area, so the click reaches
  // "Under" instead.
  group.transform().SetLocalScale({0, 0, 0});
  ui.ClickAt({960, 540});
  EXPECT_TRUE(group.activeInHierarchy());
  EXPECT_EQ(over, 0);
  EXPECT_EQ(under, 1);
  group.transform().SetLocalScale({1, 1, 1});
  ui.ClickAt({960, 540});
  EXPECT_EQ(over, 1);
}

TEST_F(UiPointerTest, AnImageOnTopBlocksUnlessItIsNoRaycastTarget) {
  int clicks = 0;
  MakeButton("Button", {0, 0}, {300, 300}, &clicks);
  GameObject& cover = eng.CreateObject("Cover", canvas);
  cover.AddComponent<UiRect>().Fill();
  // An image without a button still counts as the topmost hit, so it swallows the click meant for
  // the button beneath.
  UiImage& img = cover.AddComponent<UiImage>();
  ui.ClickAt({960, 540});
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(ui.HitTest({960, 540}), &cover);
  img.raycastTarget = false;
  ui.ClickAt({960, 540});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiPointerTest, APressOnALabelGoesToTheButtonAboveIt) {
  int clicks = 0;
  UiButton& b = MakeButton("Button", {0, 0}, {300, 100}, &clicks);
  GameObject& label = eng.CreateObject("Label", &b.gameObject());
  label.AddComponent<UiRect>().Fill();
  label.AddComponent<UiText>().text = "PLAY";
  // The hit test reports the label itself, since it lies on top. The press below then has to pass
  // up from the label to its parent, the button.
  EXPECT_EQ(ui.HitTest({960, 540}), &label);
  ui.PointerDown(1, {960, 540});
  EXPECT_TRUE(b.pressed());
  ui.PointerUp(1, {960, 540});
  EXPECT_FALSE(b.pressed());
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiPointerTest, AClickNeedsTheReleaseOverThePressedControl) {
  int a = 0, b = 0;
  UiButton& left = MakeButton("Left", {-300, 0}, {200, 100}, &a);
  MakeButton("Right", {300, 0}, {200, 100}, &b);
  ui.PointerDown(1, {660, 540});
  EXPECT_TRUE(left.pressed());
  // "Left" covers x from 560 to 760 and "Right" from 1160 to 1360. The release lands on "Right",
  // which was not pressed, so neither of them clicks.
  ui.PointerUp(1, {1260, 540});
  EXPECT_FALSE(left.pressed());
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

TEST_F(UiPointerTest, ANonInteractableButtonNeitherPressesNorClicks) {
  int clicks = 0;
  UiButton& b = MakeButton("Button", {0, 0}, {300, 100}, &clicks);
  b.interactable = false;
  ui.PointerDown(1, {960, 540});
  EXPECT_FALSE(b.pressed());
  ui.PointerUp(1, {960, 540});
  EXPECT_EQ(clicks, 0);
  // The flag also blocks a direct call, not just the pointer.
  EXPECT_FALSE(b.Click());
}

TEST_F(UiPointerTest, EveryPointerComponentOfThePressedObjectHearsPressAndRelease) {
  int clicks = 0;
  UiButton& b = MakeButton("Brake", {0, 0}, {200, 200}, &clicks);
  HoldListener& hold = b.gameObject().AddComponent<HoldListener>();
  // Press and release are matched by pointer id, here 3.
  ui.PointerDown(3, {960, 540});
  EXPECT_TRUE(hold.held);
  EXPECT_TRUE(b.pressed());
  ui.PointerUp(3, {960, 540});
  EXPECT_FALSE(hold.held);
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiPointerTest, AReleaseReachesAControlHiddenWhilePressedButDoesNotClickIt) {
  int clicks = 0;
  UiButton& b = MakeButton("Brake", {0, 0}, {200, 200}, &clicks);
  HoldListener& hold = b.gameObject().AddComponent<HoldListener>();
  ui.PointerDown(1, {960, 540});
  // The release below must go to the object that was pressed, although it can no longer be hit;
  // otherwise `held` would stay true. Only the click is withheld.
  b.gameObject().SetActive(false);
  ui.PointerUp(1, {960, 540});
  EXPECT_FALSE(hold.held);
  EXPECT_FALSE(b.pressed());
  EXPECT_EQ(clicks, 0);
}

TEST_F(UiPointerTest, TwoFingersPressTwoControlsIndependently) {
  int a = 0, b = 0;
  UiButton& gas = MakeButton("Gas", {300, 0}, {200, 200}, &a);
  UiButton& brake = MakeButton("Brake", {-300, 0}, {200, 200}, &b);
  ui.PointerDown(0, {1260, 540});
  ui.PointerDown(1, {660, 540});
  EXPECT_TRUE(gas.pressed());
  EXPECT_TRUE(brake.pressed());
  // Releasing pointer 1 must end only the press it began; "Gas" stays down under pointer 0.
  ui.PointerUp(1, {660, 540});
  EXPECT_TRUE(gas.pressed());
  EXPECT_FALSE(brake.pressed());
  ui.PointerUp(0, {1260, 540});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
}

TEST_F(UiPointerTest, AListenerThatDereferencesAnEmptyHandleIsLoggedAndTheOthersStillRun) {
  int clicks = 0;
  UiButton& b = MakeButton("Button", {0, 0}, {200, 100}, &clicks);
  Ref<GameObject> gone;
  // Put in front of the counting listener, so the count of 1 below proves that the list went on
  // after the failure. At the end of the list it would prove nothing.
  b.onClick.insert(b.onClick.begin(), [gone] { gone->SetActive(true); });
  EXPECT_TRUE(b.Click());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(eng.ErrorCount(), 1u);
}

// ------------------------------------------------------------------------ press by name

TEST_F(UiPointerTest, PressByNameClicksOnlyALiveInteractableButton) {
  int clicks = 0;
  UiButton& b = MakeButton("NextBtn", {0, 0}, {200, 100}, &clicks);
  EXPECT_TRUE(ui.PressByName("NextBtn"));
  EXPECT_EQ(clicks, 1);

  // Each condition is switched back before the next one is tried, so each refusal has a single
  // cause.
  b.interactable = false;
  EXPECT_FALSE(ui.PressByName("NextBtn"));
  b.interactable = true;
  b.SetEnabled(false);
  EXPECT_FALSE(ui.PressByName("NextBtn"));
  b.SetEnabled(true);
  b.gameObject().SetActive(false);
  EXPECT_FALSE(ui.PressByName("NextBtn"));
  EXPECT_FALSE(ui.PressByName("NoSuchButton"));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(eng.LogHas("no live interactable button named \"NoSuchButton\""));
}

// ------------------------------------------------------------------------------ sliders

class UiSliderTest : public UiPointerTest {
 protected:
  UiSliderTest() {
    GameObject& o = eng.CreateObject("Volume", canvas);
    o.AddComponent<UiRect>().Place({0, 0}, {400, 40});  // x from 760 to 1160
    o.AddComponent<UiImage>();
    slider = &o.AddComponent<UiSlider>();
    slider->minValue = 0;
    // A range of 2 keeps the value different from the fraction along the track, so mixing the two
    // up would show.
    slider->maxValue = 2;
    slider->onValueChanged.push_back([this](float v) { heard.push_back(v); });
  }
  UiSlider* slider = nullptr;
  std::vector<float> heard;
};

TEST_F(UiSliderTest, SetValueClampsAndNotifiesOnlyOnChange) {
  slider->SetValue(1.5f);
  slider->SetValue(1.5f);
  slider->SetValue(7);
  slider->SetValue(-1);
  // Four calls give three notifications: the repeated 1.5 is no change, 7 is clamped to 2, and -1
  // to 0.
  EXPECT_EQ(heard, (std::vector<float>{1.5f, 2, 0}));
  slider->SetValueWithoutNotify(1);
  EXPECT_EQ(slider->value(), 1);
  // Comparisons with NaN are false, so clamping by comparison alone could let it through. The
  // value must stay at 1 without a notification.
  slider->SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(slider->value(), 1);
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(UiSliderTest, APressAndADragSetTheValueFromThePointer) {
  // The pointer is at (1060 - 760) / 400 = 0.75 of the track, and 0.75 of the range 0 to 2 is 1.5.
  ui.PointerDown(1, {1060, 560});  // three quarters along
  EXPECT_FLOAT_EQ(slider->value(), 1.5f);
  ui.PointerMove(1, {860, 560});
  EXPECT_FLOAT_EQ(slider->value(), 0.5f);
  // The slider keeps following the pointer outside its rectangle until the release, with the value
  // clamped to the maximum.
  ui.PointerMove(1, {5000, 560});  // past the end
  EXPECT_FLOAT_EQ(slider->value(), 2);
  ui.PointerUp(1, {5000, 560});
  // One notification for the press and one for each move; the release at the same place changes
  // nothing and adds none.
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(UiSliderTest, ANonInteractableSliderIgnoresThePointer) {
  slider->interactable = false;
  ui.PointerDown(1, {1060, 560});
  ui.PointerUp(1, {1060, 560});
  EXPECT_EQ(slider->value(), 0);
  EXPECT_TRUE(heard.empty());
}

// -------------------------------------------------------------------------- scroll views

// ------------------------------------------------------------------------ named shortcuts

TEST_F(UiPointerTest, AShortcutClicksTheFirstLiveRegisteredButtonThatTakesIt) {
  int first = 0, second = 0, other = 0;
  UiButton& a = MakeButton("A", {0, 0}, {10, 10}, &first);
  // With false the action is a click, which is done at the press. The held shortcut test further
  // down passes true.
  a.gameObject().AddComponent<UiAction>(ui_actions::Pause, false);
  // "B" lies exactly over "A" and would win a pointer hit, but a shortcut goes by the order of
  // registration, so "A" comes first.
  UiButton& b = MakeButton("B", {0, 0}, {10, 10}, &second);
  b.gameObject().AddComponent<UiAction>(ui_actions::Pause, false);
  MakeButton("C", {0, 0}, {10, 10}, &other)
      .gameObject()
      .AddComponent<UiAction>(ui_actions::Horn, false);
  EXPECT_TRUE(ui.RunAction(ui_actions::Pause, true));
  EXPECT_FALSE(ui.RunAction(ui_actions::Pause, false));  // a click holds nothing
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  a.interactable = false;  // passes it on
  EXPECT_TRUE(ui.RunAction(ui_actions::Pause, true));
  EXPECT_EQ(second, 1);
  // Made interactable again, so that hiding the object is the only reason for passing the shortcut
  // on.
  a.interactable = true;
  a.gameObject().SetActive(false);  // hidden: passes it on
  EXPECT_TRUE(ui.RunAction(ui_actions::Pause, true));
  b.gameObject().GetComponent<UiAction>()->SetEnabled(false);  // no longer registered
  EXPECT_FALSE(ui.RunAction(ui_actions::Pause, true));
  EXPECT_FALSE(ui.RunAction(ui_actions::Lights, true));  // registered nowhere
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(other, 0);
}

TEST_F(UiPointerTest, AHeldShortcutPressesUntilItsUpOrACancelEvenIfTheControlHides) {
  // This object has no UiRect, so a shortcut can reach a control that the pointer could not hit.
  GameObject& o = eng.CreateObject("Horn", canvas);
  auto& horn = o.AddComponent<HoldListener>();
  o.AddComponent<UiAction>(ui_actions::Horn, true);
  ASSERT_TRUE(ui.RunAction(ui_actions::Horn, true));
  EXPECT_TRUE(horn.held);
  o.SetActive(false);
  // The release goes to the control that took the press, hidden or not; otherwise the horn would
  // stay held.
  EXPECT_TRUE(ui.RunAction(ui_actions::Horn, false));
  EXPECT_FALSE(horn.held);
  o.SetActive(true);
  ASSERT_TRUE(ui.RunAction(ui_actions::Horn, true));
  ui.CancelAll();  // the window lost focus
  EXPECT_FALSE(horn.held);
  // The cancel has already released the control, so the late key release finds nothing to end and
  // returns false.
  EXPECT_FALSE(ui.RunAction(ui_actions::Horn, false));
  EXPECT_EQ(horn.downs, 2);
}

class UiScrollTest : public UiPointerTest {
 protected:
  UiScrollTest() {
    GameObject& view = eng.CreateObject("Levels", canvas);
    view.AddComponent<UiRect>().Fill();
    view.AddComponent<UiImage>();
    scroll = &view.AddComponent<UiScrollView>();
    GameObject& contentObj = eng.CreateObject("Content", &view);
    content = &contentObj.AddComponent<UiRect>();
    // The content is 4000 wide in a 1920 view, which leaves (4000 - 1920) / 2 = 1040 hidden on
    // each side, so the drags of 200 and 300 below stay well within it.
    content->Place({0, 0}, {4000, 600});
    scroll->content = content;
    level = &MakeButton("Level1", {0, 0}, {200, 200}, &clicks, &contentObj);
  }
  UiScrollView* scroll = nullptr;
  UiRect* content = nullptr;
  UiButton* level = nullptr;
  int clicks = 0;
};

TEST_F(UiScrollTest, ADragMovesTheContentAlongItsAxisAndCancelsTheButtonPress) {
  // The pointer moves by 660 - 960 = -300 and the content follows by the same amount; the 60 units
  // upwards are ignored.
  ui.Drag({960, 540}, {660, 600}, 0.25);  // starts on the level button
  EXPECT_FLOAT_EQ(content->anchoredPosition.x, -300);
  EXPECT_FLOAT_EQ(content->anchoredPosition.y, 0);  // vertical scrolling is off
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(level->pressed());
}

TEST_F(UiScrollTest, AMovementBelowTheThresholdIsStillAClick) {
  ui.PointerDown(1, {960, 540});
  // A movement of 5 by 2 units must not start a drag, so the button keeps its press and the
  // content stays in place.
  ui.PointerMove(1, {965, 542});
  ui.PointerUp(1, {965, 542});
  EXPECT_EQ(clicks, 1);
  EXPECT_FLOAT_EQ(content->anchoredPosition.x, 0);
}

TEST_F(UiScrollTest, DragsReachEveryComponentOfTheScrollViewsObject) {
  DragListener& snap = scroll->gameObject().AddComponent<DragListener>();
  // The press lands on the level button, yet the drag has to reach the scroll view above it in the
  // hierarchy and the listener on the same object.
  ui.Drag({960, 540}, {760, 540}, 0.1);
  EXPECT_EQ(snap.heard, (std::vector<std::string>{"begin", "end"}));
  EXPECT_FLOAT_EQ(content->anchoredPosition.x, -200);
}

TEST_F(UiScrollTest, AfterAFlingTheContentCoastsSlowerAndSlowerThenStops) {
  ui.Drag({1500, 540}, {1200, 540}, 0.25);
  // 300 units in 0.25 s is 1200 units per second. The limit of 500 leaves room for how the speed
  // is measured.
  ASSERT_LT(scroll->velocity.x, -500);  // about 1200 units/s leftwards
  EXPECT_FALSE(scroll->dragging());
  float x0 = content->anchoredPosition.x;
  eng.RunFrame();
  float x1 = content->anchoredPosition.x;
  eng.RunFrame();
  float x2 = content->anchoredPosition.x;
  EXPECT_LT(x1, x0);
  EXPECT_LT(x2, x1);
  // The content moves towards smaller x, so each difference is the length of one frame's step. The
  // second must not exceed the first, apart from a small allowance for float rounding.
  EXPECT_LT(x1 - x2, x0 - x1 + 1e-3f) << "it slows down";
  eng.RunSeconds(6);
  // The speed has to reach exactly 0, not just become small; otherwise the content would go on
  // creeping during the next second.
  EXPECT_EQ(scroll->velocity.x, 0);
  const float stopped = content->anchoredPosition.x;
  eng.RunSeconds(1);
  EXPECT_EQ(content->anchoredPosition.x, stopped);
}

TEST_F(UiScrollTest, WithoutInertiaTheContentStopsWithTheFinger) {
  scroll->inertia = false;
  ui.Drag({1500, 540}, {1200, 540}, 0.25);
  // A few frames after the release give leftover speed a chance to show; the content must still be
  // where the finger left it, at 1200 - 1500 = -300.
  eng.RunFrames(3);
  EXPECT_FLOAT_EQ(content->anchoredPosition.x, -300);
}

}  // namespace
}  // namespace bl
