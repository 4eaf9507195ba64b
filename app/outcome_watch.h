#pragma once
// Watches the running level (bus or cargo) for its result panel and reports the outcome once it
// has settled: 6 s of game time after the panel first shows, so the reward has been paid.
#include <optional>
#include <string>

#include "platform/engine.h"

namespace bl::app {

struct Outcome {
  bool complete = false;
  std::string flow;  // "bus" or "cargo"
  int mode = 0;
  int level = 0;
  int coins = 0;
  int chances = 0;
  double gameSeconds = 0;    // from the level's set-up to the panel
  std::string Line() const;  // "result: complete flow=bus mode=0 level=0 coins=319 ..."
};

class OutcomeWatch {
 public:
  static constexpr double kSettleSeconds = 6;
  // Call after every frame. Returns the outcome once it has settled.
  std::optional<Outcome> AfterFrame(Engine& engine);

 private:
  const void* levelKey_ = nullptr;  // the level manager seen last
  double setUpTime_ = 0;
  std::optional<Outcome> pending_;
  double panelTime_ = 0;
};

}  // namespace bl::app
