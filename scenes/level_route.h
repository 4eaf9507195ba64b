#pragma once
// The route of the active level as the autopilot and traffic read it. The scene builder puts
// one on every level group; the live one belongs to the level being played.
#include <functional>
#include <memory>
#include <vector>

#include "platform/object.h"
#include "scenes/city_map.h"
#include "scenes/district_map.h"

namespace bl::scenes {

class LevelRoute : public Component {
 public:
  std::shared_ptr<const LanePath> lane;
  // Distances along the lane where the vehicle should arrive slowly (stops, checkposts, the
  // loading point) and where the route ends (final stop or finish line).
  std::vector<float> slowPoints;
  float endS = 0;
  bool parking = false;  // cones close on both sides: drive slowly
  // The next traffic light ahead of a distance along the lane.
  std::function<LightAhead(float fromS)> lightAhead;
  // Where it must wait for cross traffic and people on a crossing.
  std::shared_ptr<const HoldLines> holds;
};

}  // namespace bl::scenes
