// Audio source state. Headless runs only keep it; the desktop mixer plays what isPlaying says.
#include "platform/audio.h"

#include <algorithm>

#include "platform/engine.h"

namespace bl {

namespace {
double Now(const Component& c) { return c.engine().time().realtimeSinceStartup(); }
}  // namespace

void AudioSource::Play() {
  if (!isLive()) {
    // As a player would hear it: a source that is switched off or hidden stays silent.
    engine().log().Write("audio: \"" + name() + "\" is not live; Play ignored");
    return;
  }
  playing_ = !clip.empty();
  playStartedAt_ = Now(*this);
  ++playCount_;
  ++stamp_;
}

void AudioSource::PlayOneShot(const AudioClip& c) {
  if (!isLive()) {
    engine().log().Write("audio: \"" + name() + "\" is not live; PlayOneShot ignored");
    return;
  }
  const double now = Now(*this);
  if (!c.empty()) oneShotEndsAt_ = std::max(oneShotEndsAt_, now + c.lengthS);
  lastOneShot_ = c;
  ++oneShotCount_;
  ++stamp_;
}

void AudioSource::Stop() {
  if (!playing_ && oneShotEndsAt_ == 0) return;
  playing_ = false;
  oneShotEndsAt_ = 0;
  ++stamp_;
}

bool AudioSource::isPlaying() const {
  if (!isLive()) return false;
  const double now = Now(*this);
  // Real time: a paused game (time scale ~0) still lets a clip finish.
  if (playing_ && (loop || now < playStartedAt_ + clip.lengthS)) return true;
  return now < oneShotEndsAt_;
}

float AudioSystem::GainOf(const AudioSource& s) const {
  auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  float g = unit(s.volume) * unit(master_);
  return s.leadsGroup ? g : g * unit(groupLevel(s.group));
}

void AudioSource::OnEnable() {
  if (playOnEnable) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace bl
