#include "scenes/traffic_sounds.h"

#include <algorithm>

#include "platform/engine.h"

namespace bl::scenes {

void TrafficSounds::OnStart() {
  if (AudioSource* s = source.get()) {
    s->loop = true;
    s->Play();
  }
}

void TrafficSounds::OnLateUpdate() {
  TrafficCar* c = car.get();
  AudioSource* s = source.get();
  if (!c || !s) return;
  const float speed = std::max(0.0f, c->speedMps);
  s->pitch = 0.8f + speed * 0.07f;
  s->volume = 0.45f + std::min(speed / 14, 1.0f) * 0.35f;
  if (!s->isPlaying() && s->isLive()) s->Play();

  const GameObject* player = c->lane ? c->lane->player.get() : nullptr;
  bool blocked = false;
  if (speed < 0.3f && player && player->activeInHierarchy()) {
    const Vec3 d = player->transform().position() - c->transform().position();
    blocked = d.Magnitude() < playerNearM && Dot(d, c->transform().forward()) > 0;
  }
  waitedS_ = blocked ? waitedS_ + engine().time().deltaTime() : 0;
  if (waitedS_ >= honkAfterS) {
    s->PlayOneShot(horn);
    ++honks_;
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
