#pragma once
// The ghost bus: the player's best run of a level, driven again beside the player as a
// see-through bus. It is a drawn model only: no body, no collider, no part of the traffic,
// so it can never touch anything or change the level's outcome.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace bl::scenes {

inline constexpr const char* kGhostBusName = "GhostBus";
inline constexpr const char* kGhostBodyName = "GhostBusBody";  // the drawn bus, shown while driving
// How often a run's bus pose is kept for its ghost (game seconds).
inline constexpr float kGhostSampleSeconds = 0.2f;

struct GhostSample {
  float t = 0;  // game seconds since the level's set-up
  Vec3 position;
  Quat rotation;
  bool operator==(const GhostSample&) const = default;
};

class GhostDriver : public Component {
 public:
  // Drives `path` with its time 0 at `start` (the level's set-up, in game time); the ghost
  // shows while it runs.
  void Drive(std::vector<GhostSample> path, double start);
  // Draws the ghost with this model (the bus the best run drove).
  void SetModel(const std::string& model);
  void OnUpdate() override;
  bool driving() const { return !path_.empty(); }
  const std::vector<GhostSample>& path() const { return path_; }

  // The pose `t` seconds into the path, blended between samples.
  static GhostSample PoseAt(const std::vector<GhostSample>& path, float t);

 private:
  void Show(bool shown);

  std::vector<GhostSample> path_;
  double start_ = 0;
};

// The ghost bus of a bus level: its body is hidden until a path is given to its driver.
void BuildGhostBus(Scene& s);

// Keeps a run's bus poses every kGhostSampleSeconds of game time since the level's set-up.
class GhostRecorder {
 public:
  // Call after every frame with the player's vehicle object (null when there is none).
  void AfterFrame(Engine& engine, const GameObject* playerVehicle, double levelStart);
  void Clear() { samples_.clear(); }
  const std::vector<GhostSample>& samples() const { return samples_; }

 private:
  std::vector<GhostSample> samples_;
};

}  // namespace bl::scenes
