#pragma once
// UI state. Objects under a UiCanvas are laid out on a 1920×1080 reference canvas (origin lower
// left, y up) that the desktop scales to its window. Drawing order is hierarchy order: later
// siblings are drawn over earlier ones, and hit-testing picks the topmost live target.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace bl {

constexpr float kCanvasWidth = 1920;
constexpr float kCanvasHeight = 1080;

// What the desktop draws for a sprite: a vector icon over the image's rectangle, or (Panel) the
// rectangle itself in the image colour. Fill is a plain full rectangle, Nothing draws nothing
// (the cinematic border's bars come from its animator), Frame / FrameSelected an outline.
enum class SpriteIcon : uint8_t {
  Panel,
  Lock,
  Unlock,
  Star,
  StarEmpty,
  Coin,
  SoundOn,
  SoundOff,
  Music,
  Gear,
  Home,
  Pause,
  Play,
  Restart,
  Share,
  Camera,
  Horn,
  Hazard,
  IndicatorLeft,
  IndicatorRight,
  IndicatorLeftLit,
  IndicatorRightLit,
  Brake,
  Reverse,
  Accelerator,
  Steering,
  Close,
  Check,
  ArrowRight,
  ArrowLeft,
  ArrowUp,
  ArrowDown,
  Bus,
  Circle,
  Knob,
  Nothing,
  Fill,
  Frame,
  FrameSelected,
  Link,
  Touch,
  Tilt,
  Lights,
  // The cargo missions' loads, side on, in the load's own colour.
  CargoContainer,
  CargoTanker,
  CargoCrates,
  CargoPipes,
};

struct Sprite {
  std::string name;  // the sprite's identity (what game code compares); empty = none
  Vec2 nativeSize{100, 100};
  SpriteIcon icon = SpriteIcon::Panel;
  bool empty() const { return name.empty(); }
  bool operator==(const Sprite& o) const { return name == o.name; }
};

struct PointerEvent {
  int pointerId = 0;
  Vec2 position;       // canvas units
  Vec2 delta;          // since the last event
  Vec2 pressPosition;  // where the press began
};

class UiCanvas : public Component {
 public:
  int sortOrder = 0;  // higher canvases draw on top and are hit first
};

// Rectangle of a UI object relative to its parent's rectangle.
class UiRect : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{};
  Vec2 sizeDelta{100, 100};  // size relative to the anchors

  // Local rectangle (relative to the pivot) and the rectangle on the canvas.
  Rect rect() const;
  Rect canvasRect() const;
  // Convenience for builders: fixed size at a position relative to the parent's centre.
  void Place(Vec2 position, Vec2 size) {
    anchorMin = anchorMax = pivot = {0.5f, 0.5f};
    anchoredPosition = position;
    sizeDelta = size;
  }
  // Stretch over the whole parent.
  void Fill() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {};
    sizeDelta = {};
  }
};

class UiImage : public Component {
 public:
  Sprite sprite;
  Color color = Color::White();
  bool raycastTarget = true;
  float fillAmount = 1;  // bars
  void SetNativeSize();  // sets the rect size to the sprite's native size
};

enum class TextAlign { UpperLeft, UpperCenter, MiddleLeft, MiddleCenter, MiddleRight, LowerCenter };

class UiText : public Component {
 public:
  std::string text;
  int fontSize = 36;
  Color color = Color::White();
  TextAlign align = TextAlign::MiddleCenter;
  bool bold = false;
};

class UiButton : public Component {
 public:
  bool interactable = true;
  std::vector<std::function<void()>> onClick;
  void AddListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
  // Runs the listeners if the button is live and interactable. Returns whether it did.
  bool Click();
  bool pressed() const { return pressed_; }  // a pointer is down on it (the pressed look)

  bool AcceptsPointer() const override { return true; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void OnPointerClick(const PointerEvent& e) override;

 private:
  bool pressed_ = false;
};

// The shortcuts a keyboard key or pad button stands for, by name. A control answers to one
// with a UiAction; the UI system works it as a finger would (see rt::UiSystem::RunAction).
namespace ui_actions {
inline constexpr std::string_view Pause = "pause";
inline constexpr std::string_view Horn = "horn";
inline constexpr std::string_view LeftIndicator = "left_indicator";
inline constexpr std::string_view RightIndicator = "right_indicator";
inline constexpr std::string_view Lights = "lights";
inline constexpr std::string_view Camera = "camera";
// The window lost focus: only a pause button takes it, so a paused game stays paused.
inline constexpr std::string_view Suspend = "suspend";
}  // namespace ui_actions

// Registers this object's control for a shortcut. Of several live ones the first in hierarchy
// order whose control takes it is worked (a hidden pause button leaves it to the resume button).
class UiAction : public Component {
 public:
  UiAction() = default;
  UiAction(std::string_view name, bool holdWhileDown) : action(name), hold(holdWhileDown) {}
  std::string action;
  // Pressed for as long as the shortcut is held (the horn); otherwise clicked as it goes down.
  bool hold = false;
};

class UiSlider : public Component {
 public:
  float minValue = 0;
  float maxValue = 1;
  bool interactable = true;
  std::vector<std::function<void(float)>> onValueChanged;

  float value() const { return value_; }
  // Clamps to the range; listeners run when the value changes.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);

  bool AcceptsPointer() const override { return true; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;

 private:
  float value_ = 0;
};

// A scroll view moves its content while a finger drags and carries on with inertia.
class UiScrollView : public Component {
 public:
  Ref<UiRect> content;
  bool horizontal = true;
  bool vertical = false;
  bool inertia = true;
  float decelerationRate = 0.135f;  // fraction of velocity kept per second
  Vec2 velocity{};                  // canvas units per second

  bool dragging() const { return dragging_; }
  bool AcceptsPointer() const override { return true; }
  void OnBeginDrag(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;
  void OnEndDrag(const PointerEvent& e) override;
  void OnLateUpdate() override;

 private:
  bool dragging_ = false;
  Vec2 lastDelta_{};
  float lastDragDt_ = 0;
};

// The highlight that sweeps across a button; its enable flag is the component's own.
class UiShineEffect : public Component {};

// Immediate-mode GUI pass: components draw labels here; headless records them.
struct LabelStyle {
  int fontSize = 14;
  Color textColor = Color::White();
  TextAlign align = TextAlign::UpperLeft;
};

class Gui {
 public:
  struct Label {
    Rect rectPx;  // screen pixels, origin upper left
    std::string text;
    LabelStyle style;
  };
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }
  void DrawLabel(Rect rectPx, std::string text, const LabelStyle& style) {
    labels_.push_back({rectPx, std::move(text), style});
  }
  const std::vector<Label>& labels() const { return labels_; }

  // Runtime side.
  void BeginPass(int w, int h) {
    width_ = w;
    height_ = h;
    labels_.clear();
  }

 private:
  int width_ = 1920, height_ = 1080;
  std::vector<Label> labels_;
};

}  // namespace bl
