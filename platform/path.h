#pragma once
// Path following: a walker moves its object along a path at a set speed while enabled.
#include <functional>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace bl {

// A path is a list of world points: its explicit `points`, or else the world positions of its
// object's children in order.
class PathObject : public Component {
 public:
  std::vector<Vec3> points;  // local to the path object
  std::vector<Vec3> WorldPoints() const;
};

class PathWalker : public Component {
 public:
  float speedMps = 1.4f;
  bool faceDirection = true;
  // Called once when the walker reaches the last point of its path.
  std::vector<std::function<void()>> onReachedEnd;

  // The path's world points are read when it is assigned and again each time the walker is
  // enabled, so a walker switched on later follows a path that has moved since (a bus's
  // boarding path, assigned at the level's start and walked at a stop).
  void AssignPath(Ref<PathObject> path);
  // Finds the first active object named `name` with a PathObject; false (and a log line) if none.
  bool AssignPathByName(std::string_view name);
  Ref<PathObject> path() const { return path_; }
  bool finished() const { return finished_; }
  size_t nextPointIndex() const { return next_; }

  void OnEnable() override;
  void OnUpdate() override;

 private:
  Ref<PathObject> path_;
  std::vector<Vec3> cached_;
  size_t next_ = 0;
  bool finished_ = false;
};

}  // namespace bl
