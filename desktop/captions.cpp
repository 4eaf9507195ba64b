/*
 * Puts the words of spoken clips on screen by watching the play counters of the audio sources.
 * Each Update takes the caller's clock in seconds, passes the live sources through See, which adds
 * a caption for a newly started spoken clip, and then drops those whose time is up. Showing reads
 * what is left.
 */
#include "desktop/captions.h"

#include <algorithm>

#include "platform/audio.h"

namespace bl::desktop {

namespace {

struct Spoken {
  const char* clip;
  const char* words;
  double seconds;  // on screen, a little longer than the clip
};
// The words of assets/sounds/make_sounds.sh.
constexpr Spoken kSpoken[] = {
    {"Pessenger_entring", "Passengers, please get on board.", 3.0},
    {"Goto_Destination", "All aboard. Now drive to the destination.", 3.5},
    {"Dropping_Pessengers", "Dropping passengers. Please mind the step.", 3.5},
    {"GoForNextJob", "Well done. Go for the next job.", 3.0},
    {"greetings", "Good day, driver! The gate is open.", 3.0},
};

// The name must match exactly; clips without words, such as horn, give nullptr and so no caption.
const Spoken* Find(const std::string& clip) {
  for (const Spoken& s : kSpoken)
    if (clip == s.clip) return &s;
  return nullptr;
}

}  // namespace

const char* CaptionForClip(const std::string& clip) {
  const Spoken* s = Find(clip);
  return s ? s->words : nullptr;
}

CaptionWatch::CaptionWatch() {
  // Built once, so the walk over the objects needs no new function each frame.
  visitor_ = [this](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (const auto& c : o.components())
      if (auto* s = dynamic_cast<AudioSource*>(c.get()); s && s->enabled()) See(*s);
  };
}

void CaptionWatch::See(AudioSource& s) {
  const uint32_t i = s.handleIndex();
  if (i >= tracks_.size()) tracks_.resize(i + 64);
  Track& t = tracks_[i];
  if (t.generation != s.handleGeneration()) {
    // A source seen for the first time may already be playing: that start counts too.
    t = Track{};
    t.generation = s.handleGeneration();
  }
  // A repeated line replaces its earlier entry instead of showing twice: greetings at 10 s and
  // again at 12 s leaves one caption, until 15 s. The history still records both.
  auto show = [&](const std::string& clip) {
    const Spoken* sp = Find(clip);
    if (!sp) return;
    shown_.erase(std::remove_if(shown_.begin(), shown_.end(),
                                [&](const Shown& x) { return x.text == sp->words; }),
                 shown_.end());
    shown_.push_back({sp->words, now_ + sp->seconds});
    history_.push_back(sp->words);
  };
  if (s.playCount() != t.playCount) {
    t.playCount = s.playCount();
    if (s.isPlaying() && !s.clip.empty()) show(s.clip.name);
  }
  if (s.oneShotCount() != t.oneShotCount) {
    t.oneShotCount = s.oneShotCount();
    if (!s.lastOneShot().empty()) show(s.lastOneShot().name);
  }
}

void CaptionWatch::Update(Engine& engine, double realTimeS) {
  now_ = realTimeS;
  engine.ForEachObject(visitor_);
  Expire(realTimeS);
}

void CaptionWatch::Update(const std::vector<AudioSource*>& sources, double realTimeS) {
  now_ = realTimeS;
  for (AudioSource* s : sources) See(*s);
  Expire(realTimeS);
}

void CaptionWatch::Expire(double realTimeS) {
  // A caption that ends at 15 s is gone at exactly 15 s, matching the test in Showing.
  shown_.erase(std::remove_if(shown_.begin(), shown_.end(),
                              [&](const Shown& x) { return x.until <= realTimeS; }),
               shown_.end());
}

// Tests the time again, so a call made later than the last Update leaves out captions that have
// ended since.
std::vector<std::string> CaptionWatch::Showing(double realTimeS) const {
  std::vector<std::string> out;
  for (const Shown& s : shown_)
    if (s.until > realTimeS) out.push_back(s.text);
  return out;
}

}  // namespace bl::desktop
