#pragma once
// Captions for what is spoken: each of the bus's announcements and the guard's greeting shows
// its words at the bottom of the window while it plays. The watch notices a source starting
// its clip (Play) or a one-shot of it, whatever plays the sound.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace bl::desktop {

// The words of a spoken clip (English; the drawer translates), or nullptr.
const char* CaptionForClip(const std::string& clip);

class CaptionWatch {
 public:
  CaptionWatch();
  // Once per frame after the runtime's frame.
  void Update(Engine& engine, double realTimeS);
  // The same with the frame's live sources already found (scene_scan.h), in hierarchy order.
  void Update(const std::vector<AudioSource*>& sources, double realTimeS);
  // Captions showing now, oldest first.
  std::vector<std::string> Showing(double realTimeS) const;
  // Every caption shown so far, for tests.
  const std::vector<std::string>& history() const { return history_; }

 private:
  struct Track {
    uint32_t generation = 0;
    int playCount = 0, oneShotCount = 0;
  };
  struct Shown {
    std::string text;
    double until = 0;
  };
  void See(AudioSource& s);
  void Expire(double realTimeS);
  std::vector<Track> tracks_;
  std::vector<Shown> shown_;
  std::vector<std::string> history_;
  double now_ = 0;
  std::function<void(GameObject&)> visitor_;
};

}  // namespace bl::desktop
