// Path objects and the walker that follows them.
#include "platform/engine.h"
#include "platform/path.h"

namespace bl {

// Explicit points are local and go through the transform; only when there are none do the
// children's world positions serve, in child order.
std::vector<Vec3> PathObject::WorldPoints() const {
  std::vector<Vec3> out;
  if (!points.empty()) {
    out.reserve(points.size());
    for (Vec3 p : points) out.push_back(transform().TransformPoint(p));
  } else {
    out.reserve(gameObject().childCount());
    for (const GameObject* c : gameObject().children()) out.push_back(c->transform().position());
  }
  return out;
}

void PathWalker::AssignPath(Ref<PathObject> path) {
  path_ = path;
  // Reset before the null check, so a null path leaves the cache empty and OnUpdate stands still.
  next_ = 0;
  finished_ = false;
  cached_.clear();
  PathObject* p = path.get();
  if (!p) {
    engine().log().Error("walker '" + name() + "': no path to follow");
    return;
  }
  cached_ = p->WorldPoints();
  if (cached_.empty()) engine().log().Error("path '" + p->name() + "' has no points");
}

void PathWalker::OnEnable() {
  // Walking starts (or resumes) from where the path is now; the points already passed stay
  // passed.
  if (PathObject* p = path_.get()) cached_ = p->WorldPoints();
}

bool PathWalker::AssignPathByName(std::string_view name) {
  GameObject* o = engine().Find(name);
  PathObject* p = o ? o->GetComponent<PathObject>() : nullptr;
  // A failed lookup returns before AssignPath, so the walker keeps its current path.
  if (!p) {
    engine().log().Error("walker '" + this->name() + "': no path object named '" +
                         std::string(name) + "'");
    return false;
  }
  AssignPath(p);
  return true;
}

void PathWalker::OnUpdate() {
  if (finished_ || cached_.empty()) return;
  const float dt = engine().time().deltaTime();
  float step = speedMps * dt;
  // Written this way to stop on NaN as well as on zero or negative steps.
  if (!(step > 0)) return;
  Transform& t = transform();
  Vec3 pos = t.position();
  Vec3 heading{};
  // Spends one frame's distance across several points. With step 5 and a point 2 away, it lands
  // there and walks the remaining 3 towards the next.
  while (next_ < cached_.size()) {
    Vec3 to = cached_[next_] - pos;
    float d = to.Magnitude();
    // A point already reached gives no direction, so the previous heading stays.
    if (d > 1e-6f) heading = to / d;
    if (d <= step) {
      pos = cached_[next_];
      step -= d;
      ++next_;
      continue;
    }
    pos += heading * step;
    break;
  }
  // Height is dropped to keep the walker upright; a vertical leg leaves its rotation alone.
  Vec3 flat{heading.x, 0, heading.z};
  if (faceDirection && flat.SqrMagnitude() > 1e-8f)
    t.SetPositionAndRotation(pos, Quat::LookRotation(flat));
  else
    t.SetPosition(pos);
  if (next_ < cached_.size()) return;
  // Set before the callbacks, so one that assigns a new path is not marked finished afterwards.
  finished_ = true;
  for (size_t i = 0; i < onReachedEnd.size(); ++i)
    if (onReachedEnd[i]) onReachedEnd[i]();
}

}  // namespace bl
