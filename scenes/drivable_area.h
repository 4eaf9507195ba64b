#pragma once
// Watches that the player's vehicle stays where a vehicle may be: on a road, a junction or a
// paved yard of the district, and not below its ground. A vehicle off it for a second (driven
// past the kerbs, over the edge, into the water) fails the level through the level's own failure
// path, so a level can never be left without an end.
#include <functional>
#include <memory>

#include "platform/object.h"
#include "scenes/district_map.h"

namespace bl::scenes {

class DrivableAreaWatch : public Component {
 public:
  // Chosen when the watch first runs (the level's mode is known only after set-up).
  std::function<std::shared_ptr<const DistrictMap>()> chooseMap;
  std::function<GameObject*()> vehicle;
  std::function<bool()> ended;  // a result panel shows: nothing more to watch
  std::function<void()> fail;

  float graceS = 1.0f;   // off the drivable area this long fails the level
  float marginM = 3.5f;  // the vehicle's centre may be this far beyond a road's edge
  float fallM = 4.0f;    // this far below the surface counts as off at once

  void OnUpdate() override;
  float offSeconds() const { return off_; }
  bool failed() const { return failed_; }
  const DistrictMap* map() const { return map_.get(); }

 private:
  std::shared_ptr<const DistrictMap> map_;
  bool chosen_ = false;
  float off_ = 0;
  bool failed_ = false;
};

}  // namespace bl::scenes
