#pragma once
// Small effects of the result panels and menus: a star reveal, count-up numbers, moving
// objects, self-hiding panels and filling specification bars.
#include <functional>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/sequence.h"

namespace bl {

class UiText;
class UiSlider;
class AudioSource;

// Reveals the stars one after another, `delay` seconds apart. The down-arrow key restarts it.
class starFxController : public Component {
 public:
  std::vector<Ref<GameObject>> starFX;  // reveal order; at least three
  int ea = 0;                           // how many to reveal
  float delay = 0;
  int currentEa = 0;
  float currentDelay = 0;  // its scene value is the wait before the first star
  bool isEnd = false;

  void OnSetUp() override;  // hides every star
  void OnUpdate() override;
  void Reset();
};

// Counts the number in its object's text up to its value, one step per frame, then switches
// on NextText and removes itself. Switched off in the scene until the number is written.
class TextCount : public Component {
 public:
  bool count = true;  // false: show the value at once
  int Limit = 0;
  int counter = 0;
  Ref<TextCount> NextText;

  void OnStart() override;
  void OnLateUpdate() override;

 private:
  void Finish();
  Ref<UiText> text_;
  Ref<AudioSource> sound_;
  bool keepText_ = false;  // the text held no number: leave it as it stands
  bool pastEnd_ = false;   // counter reached the largest int and cannot step on
  bool finished_ = false;
};

using AnimationEventHandler = std::function<void()>;

// Spins an object, glides it to an offset, or glides it back and forth.
class AnimatedObject : public Component {
 public:
  bool isRotating = false;
  Vec3 rotationSpeed{};  // degrees per frame about the object's own axes
  bool isMoving = false;
  bool isPingPong = false;
  Vec3 moveDistance{};  // world units from the start position
  float speed = 1;      // world units per second
  Vec3 startPosition{};
  Vec3 newPosition{};
  Vec3 targetPosition{};
  // Rebuilt from the flags on every enabling, emptied on disabling.
  std::vector<AnimationEventHandler> OnAnimate;

  AnimatedObject() { OnAnimate.reserve(3); }
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;

 private:
  void Spin();
  void Glide();
  void TurnAround();
};

// Hides its object when the scene calls EnableFalse (an animation event, say).
class FadeDisable : public Component {
 public:
  void EnableFalse();
};

// Hides its object `delay` seconds (scaled) after each activation.
class EnableFalseAfterDelay : public Component {
 public:
  float delay = 1;
  void OnEnable() override;
  void EnableFalse();
};

// Fills the slider on its object from 0 up to the value just set, slowly first, then in a rush.
class Animate_Specification_Slider : public Component {
 public:
  void AnimateNow();
  Sequence StartAnim();

 private:
  float a = 0;
};

}  // namespace bl
