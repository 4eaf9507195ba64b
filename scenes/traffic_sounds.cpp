/*
 * Gives a traffic car an engine loop that follows its speed, and a horn for when the player stands
 * in its way. AddTrafficSounds puts source and component on the car's object; loopStamp_ then
 * links Start, the loop check and the horn.
 */
#include "scenes/traffic_sounds.h"

#include <algorithm>

#include "platform/engine.h"

namespace bl::scenes {

void TrafficSounds::Start(AudioSource& s) {
  const uint64_t before = s.changeStamp();
  s.Play();
  // A play that took with a clip sets the source playing until its next play or stop.
  if (s.changeStamp() != before && !s.clip.empty()) loopStamp_ = s.changeStamp();
}

void TrafficSounds::OnStart() {
  if (AudioSource* s = source.get()) {
    s->loop = true;
    Start(*s);
  }
}

void TrafficSounds::OnLateUpdate() {
  TrafficCar* c = car.get();
  AudioSource* s = source.get();
  if (!c || !s) return;
  const float speed = std::max(0.0f, c->speedMps);
  s->pitch = 0.8f + speed * 0.07f;
  // Loudness stops rising at 14 m/s while pitch goes on: 7 m/s gives 0.625 and 1.29.
  s->volume = 0.45f + std::min(speed / 14, 1.0f) * 0.35f;
  const bool looping = s->changeStamp() == loopStamp_ && s->loop && s->isLive();
  if (!looping && !s->isPlaying() && s->isLive()) Start(*s);

  const GameObject* player = nullptr;
  bool blocked = false;
  if (speed < 0.3f && c->lane && (player = c->lane->player.get()) && player->activeInHierarchy()) {
    const Vec3 d = player->transform().position() - c->transform().position();
    blocked = d.Magnitude() < playerNearM && Dot(d, c->transform().forward()) > 0;
  }
  waitedS_ = blocked ? waitedS_ + engine().time().deltaTime() : 0;
  if (waitedS_ >= honkAfterS) {
    // Adopt the horn's stamp only if the loop was known to play before it; otherwise a stopped
    // loop would pass as running.
    const bool known = s->changeStamp() == loopStamp_;
    s->PlayOneShot(horn);  // the loop plays on
    if (known) loopStamp_ = s->changeStamp();
    ++honks_;
    // Goes to -4 with the defaults, so the next honk takes 7 s more; moving off resets it to 0.
    waitedS_ = honkAfterS - honkAgainS;
  }
}

TrafficSounds& AddTrafficSounds(TrafficCar& car) {
  GameObject& o = car.gameObject();
  auto& src = o.AddComponent<AudioSource>();
  src.clip = AudioClip{"car_engine", 1};
  src.spatial = true;
  src.minDistanceM = 5;
  src.maxDistanceM = 70;
  auto& sounds = o.AddComponent<TrafficSounds>();
  sounds.car = &car;
  sounds.source = &src;
  return sounds;
}

}  // namespace bl::scenes
