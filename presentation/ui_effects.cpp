/*
 * Effects for panels and menus, driven by per-frame updates, delayed calls or sequences. The star
 * reveal and the text count step through a counter; AnimatedObject instead runs a list of actions
 * built when it is enabled. TextCount can be chained: finishing one enables the next. The slider
 * fill remembers its goal in a member that its overlapping runs share.
 */
#include "presentation/ui_effects.h"

#include <charconv>
#include <climits>
#include <string>
#include <system_error>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace bl {

// ------------------------------------------------------------------------- starFxController

void starFxController::OnSetUp() {
  for (const auto& star : starFX)
    if (star) star->SetActive(false);
}

void starFxController::OnUpdate() {
  if (!isEnd) {
    currentDelay -= engine().time().deltaTime();
    if (currentDelay <= 0) {
      if (currentEa == ea) {
        isEnd = true;
        currentEa = 0;
        currentDelay = delay;
      } else {
        // With ea at 3, the first three expiries show stars 0 to 2 and the fourth ends the run.
        currentDelay = delay;
        // An ea larger than the list still counts up, but shows nothing for the missing stars.
        if (currentEa >= 0 && currentEa < static_cast<int>(starFX.size())) {
          if (starFX[currentEa]) starFX[currentEa]->SetActive(true);
        }
        ++currentEa;
      }
    }
  }
  // Checked outside the isEnd test, so a finished reveal can be restarted too.
  if (engine().input().GetKeyDown(Key::Down)) Reset();
}

void starFxController::Reset() {
  // Only the first three: the panels that use this have three stars.
  for (size_t i = 0; i < 3 && i < starFX.size(); ++i)
    if (starFX[i]) starFX[i]->SetActive(false);
  currentEa = 0;
  isEnd = false;
  currentDelay = delay;
}

// -------------------------------------------------------------------------------- TextCount

void TextCount::OnStart() {
  transform().SetLocalScale(Vec3::One());
  text_ = gameObject().GetComponent<UiText>();
  sound_ = gameObject().GetComponent<AudioSource>();

  Limit = 0;
  if (text_) {
    const std::string& s = text_->text;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), Limit);
    // The whole text must be a number: "250" is counted up to, while "250m", an empty text or a
    // number too large for an int is kept as it stands.
    keepText_ = ec != std::errc() || end != s.data() + s.size();
    // For "250m" from_chars has already stored 250, so it is cleared here.
    if (keepText_) Limit = 0;
  } else {
    keepText_ = true;
  }
  // Only the last 50 are counted: 200 starts at 150. A Limit of 50 or less starts above itself, so
  // 30 gives 80 and the first late update finishes at once.
  counter = Limit > 50 ? Limit - 50 : Limit + 50;

  if (sound_) {
    sound_->loop = true;
    sound_->Play();
  }
  engine().log().Write("Counter Start : " + std::to_string(Limit));
}

void TextCount::OnLateUpdate() {
  if (finished_ || !text_) {
    if (!finished_) Finish();
    return;
  }
  if (!count || counter > Limit || pastEnd_ || keepText_) {
    Finish();
    return;
  }
  text_->text = std::to_string(counter);
  // Stepping past INT_MAX would be undefined, so the flag ends the count in the next late update
  // instead.
  if (counter == INT_MAX)
    pastEnd_ = true;
  else
    ++counter;
}

void TextCount::Finish() {
  finished_ = true;
  // Written from Limit, not counter, so the result is right even when the count was skipped.
  if (text_ && !keepText_) text_->text = std::to_string(Limit);
  if (sound_) {
    sound_->SetEnabled(true);
    sound_->Stop();
    sound_->loop = false;
    sound_->SetEnabled(false);
  }
  if (NextText) NextText->SetEnabled(true);
  Destroy(this);
}

// --------------------------------------------------------------------------- AnimatedObject

void AnimatedObject::OnEnable() {
  if (isRotating) OnAnimate.emplace_back([this] { Spin(); });
  if (isMoving) {
    // Taken afresh on each enabling, so the offset is measured from where the object stands then.
    startPosition = transform().position();
    newPosition = targetPosition = startPosition + moveDistance;
    OnAnimate.emplace_back([this] { Glide(); });
    // Added after Glide, so the turn is judged on the position reached in the same frame.
    if (isPingPong) OnAnimate.emplace_back([this] { TurnAround(); });
  }
}

void AnimatedObject::OnDisable() { OnAnimate.clear(); }

void AnimatedObject::OnUpdate() {
  // An action must not add to or clear this list while it runs, as that would invalidate the
  // loop's iterators.
  for (const auto& action : OnAnimate) action();
}

void AnimatedObject::Spin() { transform().Rotate(rotationSpeed); }

void AnimatedObject::Glide() {
  Vec3 pos = transform().position();
  Vec3 toTarget = targetPosition - pos;
  float dist = toTarget.Magnitude();
  float step = speed * engine().time().deltaTime();
  // A step that would reach or pass the target lands on it. The zero test keeps a negative speed
  // from dividing by zero.
  if (dist <= step || dist == 0)
    transform().SetPosition(targetPosition);
  else
    transform().SetPosition(pos + toTarget / dist * step);
}

void AnimatedObject::TurnAround() {
  if (Distance(transform().position(), targetPosition) >= 0.1f) return;
  constexpr float kTolerance = 0.00001f;
  // The target is a copy of one of the two ends, so comparing it with the start tells which end
  // was just reached.
  bool atStart = (targetPosition - startPosition).SqrMagnitude() < kTolerance * kTolerance;
  targetPosition = atStart ? newPosition : startPosition;
}

// ---------------------------------------------------------------- FadeDisable, delayed hide

void FadeDisable::EnableFalse() { gameObject().SetActive(false); }

void EnableFalseAfterDelay::OnEnable() {
  Invoke("EnableFalse", delay, [this] { EnableFalse(); });
}

void EnableFalseAfterDelay::EnableFalse() { gameObject().SetActive(false); }

// ------------------------------------------------------------- Animate_Specification_Slider

void Animate_Specification_Slider::AnimateNow() {
  UiSlider* slider = gameObject().GetComponent<UiSlider>();
  if (!slider) {
    engine().log().Error("Animate_Specification_Slider on \"" + name() + "\" has no slider");
    return;
  }
  // The slider must already hold its final value, which becomes the goal before the bar is
  // emptied.
  a = slider->value();
  slider->SetValue(0);
  if (gameObject().activeInHierarchy()) StartSequence("StartAnim", StartAnim());
}

Sequence Animate_Specification_Slider::StartAnim() {
  // Every run waits here first, so the first run adds its early steps alone before the others join
  // in.
  co_await Wait(0.1);
  Ref<UiSlider> slider = gameObject().GetComponent<UiSlider>();
  // Every pass starts one more run, so the fill speeds up as it goes.
  while (slider && slider->value() < a) {
    slider->SetValue(slider->value() + 0.01f);
    co_await Wait(0.01);
    StartSequence("StartAnim", StartAnim());
  }
}

}  // namespace bl
