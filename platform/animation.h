#pragma once
// Animation state: named states, boolean parameters, an enabled flag, what was played last.
// The desktop renderer turns states into motion; state-end events let scenes bind callbacks
// (a wave that ends calls the guard's next step).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/object.h"

namespace bl {

class Animator : public Component {
 public:
  struct StateInfo {
    std::string name;
    float lengthS = 1.0f;
    bool loop = false;
  };
  std::string defaultState;  // played each time the animator becomes live
  std::vector<StateInfo> states;

  void AddState(std::string name, float lengthS, bool loop = false);
  void Play(std::string_view state, int layer = 0, float normalizedTime = 0);
  void SetBool(std::string_view param, bool value);
  bool GetBool(std::string_view param) const;

  const std::string& currentState() const { return current_; }
  float currentNormalizedStart() const { return normalizedStart_; }
  double currentStartedAt() const { return startedAt_; }  // scaled time
  // Normalised time of the current state now (0 at start, 1 at its end, growing if looping).
  float currentNormalizedTime() const;
  const std::vector<std::string>& playHistory() const { return history_; }
  int playCount(std::string_view state) const;

  // Called once each time `state` has run to its end (non-looping states).
  void OnStateEnd(std::string state, std::function<void()> fn);

  void OnEnable() override;
  void OnUpdate() override;

 private:
  const StateInfo* find(std::string_view state) const;
  const StateInfo* currentInfo() const;
  std::string current_;
  int currentIndex_ = -1;  // into states, so the per-frame check looks nothing up by name
  float normalizedStart_ = 0;
  double startedAt_ = 0;
  bool endFired_ = true;
  std::map<std::string, bool, std::less<>> bools_;
  std::vector<std::string> history_;
  std::vector<std::pair<std::string, std::function<void()>>> endEvents_;
};

}  // namespace bl
