/*
 * Start sets the engine and squeal loops playing silently; each late update then reads the vehicle
 * and sets their volume and pitch. One-shot effects fire on changes, which the remembered rolling
 * and indicator states reveal. Without a vehicle nothing is updated.
 */
#include "presentation/vehicle_sounds.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace bl {

namespace {
constexpr float kRollingKmh = 6;  // fast enough that a stop afterwards hisses
constexpr float kStandingKmh = 0.8f;
}  // namespace

void VehicleSounds::OnStart() {
  for (AudioSource* s : {engineSound.get(), squeal.get()}) {
    if (!s) continue;
    s->loop = true;
    s->volume = 0;
    s->Play();
  }
}

void VehicleSounds::OnLateUpdate() {
  VehicleController* v = vehicle.get();
  if (!v) return;
  const VehicleTuning& t = v->tuning;
  const float dt = engine().time().deltaTime();
  const float kmh = std::fabs(v->speedKmh());
  if (AudioSource* e = engineSound.get()) {
    const float rpm = v->engineRpm();
    if (!v->engineOn() || rpm <= 1) {
      // Silenced, not stopped, so the loop is already running when the engine starts.
      e->volume = 0;
    } else {
      // Runs from 0 at idle to 1 at maximum revs; the floor of 1 prevents a division by zero.
      const float revs =
          std::clamp((rpm - t.idleRpm) / std::max(1.0f, t.maxRpm - t.idleRpm), 0.0f, 1.0f);
      // At 1600 rpm a loop made at 800 plays at pitch 2.
      e->pitch = rpm / clipRpm;
      e->volume = engineVolume * (0.35f + 0.35f * v->engineLoad() + 0.3f * revs);
    }
    if (!e->isPlaying() && e->isLive()) e->Play();
  }
  if (AudioSource* s = squeal.get()) {
    // Squeal starts at slip 0.15 and is full at 0.6, faded below 12 km/h: slip 0.375 at 6 km/h
    // gives 0.5 × 0.5 = 0.25.
    const float want =
        std::clamp((v->wheelSlip() - 0.15f) / 0.45f, 0.0f, 1.0f) * std::clamp(kmh / 12, 0.0f, 1.0f);
    // Quick to start, a little slower to die away, so it does not flutter.
    const float rate = want > squealLevel_ ? 20.0f : 6.0f;
    // The exponential keeps the easing the same at any frame rate.
    squealLevel_ += (want - squealLevel_) * (1 - std::exp(-rate * dt));
    s->volume = 0.7f * squealLevel_;
    s->pitch = 0.9f + 0.25f * squealLevel_;
    if (!s->isPlaying() && s->isLive()) s->Play();
  }
  if (AudioSource* fx = effects.get()) {
    if (kmh > kRollingKmh) rolling_ = true;
    // The gap between the two speeds allows one hiss per stop.
    if (rolling_ && kmh < kStandingKmh) {
      rolling_ = false;
      fx->PlayOneShot(airBrake);
    }
    const bool lit = v->indicatorLit();
    if (lit != lit_) {
      lit_ = lit;
      if (lit)
        fx->PlayOneShot(tick);
      else if (v->indicator != IndicatorState::Off)
        fx->PlayOneShot(tock);
    }
  }
  if (AudioSource* r = reverseBeep.get()) {
    const bool want = v->gear() < 0;
    if (r->enabled() != want) r->SetEnabled(want);
  }
}

}  // namespace bl
