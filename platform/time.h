#pragma once
// Frame time. Headless runs use a fixed real frame time; the desktop the measured one.
#include <cstdint>

namespace bl {

namespace rt {
class Runtime;
}

class Time {
 public:
  // Scaled seconds of the current frame (real × time scale).
  float deltaTime() const { return static_cast<float>(deltaTime_); }
  // Real seconds of the current frame, whatever the time scale.
  float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }
  // Scaled and real seconds since start (doubles, so long sessions keep precision).
  double time() const { return time_; }
  double realtimeSinceStartup() const { return realTime_; }
  uint64_t frameCount() const { return frameCount_; }

  // How far this frame stands between the last physics step and the next one, 0..1: the
  // runtime draws moving bodies that far between their last two step poses (DrawnPose in
  // platform/physics.h). Set after the frame's physics steps.
  float stepFraction() const { return static_cast<float>(stepFraction_); }

  float timeScale() const { return static_cast<float>(timeScale_); }
  void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }

  // Where the clock stands, so a recorded run can be run again on the same clock (the sums of
  // frame times round the same way only from the same start).
  struct Clock {
    double time = 0, realTime = 0, timeScale = 1;
    uint64_t frameCount = 0;
  };
  Clock clock() const { return {time_, realTime_, timeScale_, frameCount_}; }

 private:
  // Only the runtime moves the clock: at the start of every frame, and back to where a recorded
  // run began.
  friend class rt::Runtime;
  void AdvanceFrame(double realDelta) {
    ++frameCount_;
    unscaledDeltaTime_ = realDelta;
    deltaTime_ = realDelta * timeScale_;
    realTime_ += realDelta;
    time_ += deltaTime_;
  }
  void Restore(const Clock& c) {
    time_ = c.time;
    realTime_ = c.realTime;
    timeScale_ = c.timeScale;
    frameCount_ = c.frameCount;
  }

  double timeScale_ = 1;
  double stepFraction_ = 0;
  double deltaTime_ = 0;
  double unscaledDeltaTime_ = 0;
  double time_ = 0;
  double realTime_ = 0;
  uint64_t frameCount_ = 0;
};

}  // namespace bl
