#pragma once
// Small helpers for building UI trees in scene builders. Positions are relative to the parent's
// centre on the 1920×1080 reference canvas (y up); sizes in canvas units.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace bl::scenes::ui {

// Sprite names the desktop draws as icons or panel shapes.
namespace sprites {
inline const Sprite Panel{"panel", {400, 300}, SpriteIcon::Panel};
inline const Sprite Button{"button", {300, 90}, SpriteIcon::Panel};
inline const Sprite Round{"round_button", {120, 120}, SpriteIcon::Circle};
inline const Sprite Star{"star", {96, 96}, SpriteIcon::Star};
inline const Sprite StarEmpty{"star_empty", {96, 96}, SpriteIcon::StarEmpty};
inline const Sprite Lock{"lock", {64, 64}, SpriteIcon::Lock};
inline const Sprite Unlock{"unlock", {64, 64}, SpriteIcon::Unlock};
inline const Sprite Coin{"coin", {64, 64}, SpriteIcon::Coin};
inline const Sprite SoundOn{"sound_on", {96, 96}, SpriteIcon::SoundOn};
inline const Sprite SoundOff{"sound_off", {96, 96}, SpriteIcon::SoundOff};
inline const Sprite Gear{"gear", {96, 96}, SpriteIcon::Gear};
inline const Sprite Pause{"pause", {96, 96}, SpriteIcon::Pause};
inline const Sprite Home{"home", {96, 96}, SpriteIcon::Home};
inline const Sprite Restart{"restart", {96, 96}, SpriteIcon::Restart};
inline const Sprite Next{"next", {96, 96}, SpriteIcon::ArrowRight};
inline const Sprite Back{"back", {96, 96}, SpriteIcon::ArrowLeft};
inline const Sprite ArrowLeft{"arrow_left", {140, 140}, SpriteIcon::ArrowLeft};
inline const Sprite ArrowRight{"arrow_right", {140, 140}, SpriteIcon::ArrowRight};
inline const Sprite Accelerator{"pedal_gas", {140, 200}, SpriteIcon::Accelerator};
inline const Sprite BrakePedal{"pedal_brake", {140, 200}, SpriteIcon::Brake};
inline const Sprite ReversePedal{"pedal_reverse", {120, 120}, SpriteIcon::Reverse};
inline const Sprite Wheel{"steering_wheel", {300, 300}, SpriteIcon::Steering};
inline const Sprite Horn{"horn", {110, 110}, SpriteIcon::Horn};
inline const Sprite IndicatorLeft{"indicator_left", {110, 110}, SpriteIcon::IndicatorLeft};
inline const Sprite IndicatorLeftLit{
    "indicator_left_lit", {110, 110}, SpriteIcon::IndicatorLeftLit};
inline const Sprite IndicatorRight{"indicator_right", {110, 110}, SpriteIcon::IndicatorRight};
inline const Sprite IndicatorRightLit{
    "indicator_right_lit", {110, 110}, SpriteIcon::IndicatorRightLit};
inline const Sprite Hazard{"hazard", {110, 110}, SpriteIcon::Hazard};
inline const Sprite Share{"share", {96, 96}, SpriteIcon::Share};
inline const Sprite Link{"link", {96, 96}, SpriteIcon::Link};
inline const Sprite Dot{"dot", {32, 32}, SpriteIcon::Circle};
inline const Sprite DotSelected{"dot_selected", {40, 40}, SpriteIcon::FrameSelected};
inline const Sprite Touch{"control_touch", {160, 160}, SpriteIcon::Touch};
inline const Sprite Tilt{"control_tilt", {160, 160}, SpriteIcon::Tilt};
inline const Sprite Selected{"frame_selected", {220, 220}, SpriteIcon::FrameSelected};
inline const Sprite Unselected{"frame_unselected", {220, 220}, SpriteIcon::Frame};
inline const Sprite Fade{"fade", {1920, 1080}, SpriteIcon::Fill};
inline const Sprite Border{"cinematic_border", {1920, 1080}, SpriteIcon::Nothing};
}  // namespace sprites

inline Color Rgba(int r, int g, int b, float a = 1) {
  return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}

// Text measure, close to the UI font's own (DejaVu Sans): the width of `text` on one line at
// `fontSize`, and the lines it takes word-wrapped to `width` (0 when a single word is wider
// than the width, which the UI would break mid-word).
float TextWidth(std::string_view text, float fontSize);
int WrappedLines(std::string_view text, float fontSize, float width);
inline float LineHeight(float fontSize) { return fontSize * 1.17f; }
// Whether `text` at `fontSize` fits a `box`, word-wrapped.
bool TextFits(std::string_view text, float fontSize, Vec2 box);
// The largest size up to `wanted` at which `text` fits `box` (at least 12).
int FitFontSize(std::string_view text, Vec2 box, int wanted);

// Colours an image by the sprite its owner last gave it: `on` while it shows `selected`, `off`
// otherwise. Components that mark a choice by swapping sprites (selected and unselected frames
// that draw alike) read as chosen through it.
class SelectedLook : public Component {
 public:
  Sprite selected;
  Color on = Color::White();
  Color off = Color::White();
  void OnSetUp() override { image_ = gameObject().GetComponent<UiImage>(); }
  void OnLateUpdate() override {
    if (UiImage* img = image_.get()) img->color = img->sprite == selected ? on : off;
  }

 private:
  Ref<UiImage> image_;
};

// Lights the button of the control scheme in use in a row of scheme buttons (the schemes are
// chosen through the level's controller, which shows no choice of its own).
class SchemeLook : public Component {
 public:
  struct Choice {
    Ref<UiImage> image;
    ControlScheme scheme;
  };
  std::vector<Choice> choices;
  Color on = Rgba(255, 190, 40);
  Color off = Color::White();
  void OnLateUpdate() override;
};

// Shows its followers exactly while `leader` is switched on (a price beside its buy button).
// Sits on an object that is live while they are on screen.
class ShownWith : public Component {
 public:
  Ref<GameObject> leader;
  std::vector<Ref<GameObject>> followers;
  void OnLateUpdate() override {
    const GameObject* l = leader.get();
    const bool on = l && l->activeSelf();
    for (const Ref<GameObject>& f : followers)
      if (GameObject* o = f.get(); o && o->activeSelf() != on) o->SetActive(on);
  }
};

// A canvas root covering the screen.
GameObject& Canvas(Scene& scene, std::string name, int sortOrder = 0);
// A plain rectangle (a panel root when it has no image).
GameObject& Node(Scene& scene, GameObject& parent, std::string name, Vec2 pos, Vec2 size);
// A node stretched over its parent.
GameObject& FillNode(Scene& scene, GameObject& parent, std::string name);
UiImage& Image(Scene& scene, GameObject& parent, std::string name, Vec2 pos, Vec2 size,
               const Sprite& sprite, Color color = Color::White());
// A full-parent backdrop panel (image), shown or hidden as a whole.
GameObject& Panel(Scene& scene, GameObject& parent, std::string name, Color color,
                  bool active = true);
UiText& Text(Scene& scene, GameObject& parent, std::string name, std::string text, Vec2 pos,
             Vec2 size, int fontSize = 40, Color color = Color::White(),
             TextAlign align = TextAlign::MiddleCenter);
// A button with an image and a centred label child ("Label").
UiButton& Button(Scene& scene, GameObject& parent, std::string name, std::string label, Vec2 pos,
                 Vec2 size, std::function<void()> onClick, const Sprite& sprite = sprites::Button,
                 Color color = Rgba(40, 120, 220));
// Gives the labels of a row of buttons the size of the smallest, so the row reads as one.
void SameLabelSize(const std::vector<UiButton*>& row);
// A button as Button, that also plays the menus' shared click when touched (the scene needs an
// object named "Button_Sound" with an audio source).
UiButton& ClickButton(Scene& scene, GameObject& parent, std::string name, std::string label,
                      Vec2 pos, Vec2 size, std::function<void()> onClick,
                      const Sprite& sprite = sprites::Button, Color color = Rgba(40, 120, 220));
// A screen-wide tint, switched off at first, that switches itself off `seconds` after each
// showing so it can show again (fades and flashes); it never takes a touch.
GameObject& SelfHidingTint(Scene& scene, GameObject& parent, std::string name, Color color,
                           float seconds);
// The coin balance at the top right: a coin and the figure beside it (returned).
UiText& CoinCount(Scene& scene, GameObject& parent, std::string name);

// A button action calling `f` (a member function or a callable taking the component) on
// `component` through a handle, so a press once the component is gone does nothing.
template <class C, class F>
std::function<void()> Bind(C& component, F f) {
  Ref<C> ref(&component);
  return [ref, f] {
    if (C* c = ref.get()) std::invoke(f, *c);
  };
}

UiSlider& Slider(Scene& scene, GameObject& parent, std::string name, Vec2 pos, Vec2 size,
                 float value = 0.5f);

}  // namespace bl::scenes::ui
