/*
 * Records a run as timed bus poses and plays such a path back on a see-through bus. Recorder and
 * driver share only the sample list, whose times count from the level's set-up and rise from entry
 * to entry. After Drive, OnUpdate poses the ghost through PoseAt until the last sample's time has
 * passed, then drops the path and hides the body.
 */
#include "scenes/ghost.h"

#include <algorithm>

#include "platform/render.h"
#include "scenes/build_helpers.h"
#include "scenes/bus_vehicle_builder.h"

namespace bl::scenes {

void GhostDriver::Drive(std::vector<GhostSample> path, double start) {
  path_ = std::move(path);
  start_ = start;
  Show(!path_.empty());
  if (!path_.empty()) {
    // Posed at once, so the ghost does not appear for a frame where it last stood.
    const GhostSample p = PoseAt(path_, static_cast<float>(engine().time().time() - start_));
    transform().SetPositionAndRotation(p.position, p.rotation);
  }
}

void GhostDriver::OnUpdate() {
  if (path_.empty()) return;
  const float t = static_cast<float>(engine().time().time() - start_);
  if (t > path_.back().t) {
    // The best run has ended here: the ghost leaves the road to the player.
    path_.clear();
    Show(false);
    return;
  }
  const GhostSample p = PoseAt(path_, t);
  transform().SetPositionAndRotation(p.position, p.rotation);
}

void GhostDriver::SetModel(const std::string& model) {
  for (GameObject* child : gameObject().children())
    if (child->name() == kGhostBodyName)
      if (auto* look = child->GetComponent<MeshRenderer>()) look->model = model;
}

// Switches the body child, not this object, so the driver itself keeps updating.
void GhostDriver::Show(bool shown) {
  for (GameObject* child : gameObject().children())
    if (child->name() == kGhostBodyName) child->SetActive(shown);
}

GhostSample GhostDriver::PoseAt(const std::vector<GhostSample>& path, float t) {
  if (path.empty()) return {};
  if (t <= path.front().t) return path.front();
  if (t >= path.back().t) return path.back();
  // The early returns leave t strictly inside the path, so a sample exists on both sides. Between
  // samples at 0.2 and 0.4, t 0.25 gives f 0.25.
  auto after = std::upper_bound(path.begin(), path.end(), t,
                                [](float v, const GhostSample& s) { return v < s.t; });
  const GhostSample& b = *after;
  const GhostSample& a = *(after - 1);
  const float span = b.t - a.t;
  const float f = span > 0 ? (t - a.t) / span : 1.0f;
  return {t, Lerp(a.position, b.position, f), Nlerp(a.rotation, b.rotation, f)};
}

void BuildGhostBus(Scene& s) {
  GameObject& ghost = s.CreateObject(kGhostBusName);
  ghost.AddComponent<GhostDriver>();
  GameObject& body = s.CreateObject(kGhostBodyName, &ghost);
  // Pale and see-through, so it reads as a memory of a run rather than a vehicle to avoid.
  Model(body, kBusModels[0],
        {MakeMaterial("GhostBody", Color{0.75f, 0.9f, 1.0f, 0.35f}),
         MakeMaterial("GhostSeats", Color{0.75f, 0.9f, 1.0f, 0.35f})});
  body.SetActive(false);
}

void GhostRecorder::AfterFrame(Engine& engine, const GameObject* playerVehicle, double levelStart) {
  if (!playerVehicle) return;
  const float t = static_cast<float>(engine.time().time() - levelStart);
  // The small margin keeps float rounding from putting a sample off by a frame.
  if (!samples_.empty() && t < samples_.back().t + kGhostSampleSeconds - 1e-4f) return;
  samples_.push_back(
      {t, playerVehicle->transform().position(), playerVehicle->transform().rotation()});
}

}  // namespace bl::scenes
