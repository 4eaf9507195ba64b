#pragma once
// Level groups of the bus and parking levels, built from their level files: the route the
// autopilot and traffic follow, the start point, pick-up and drop-off stops with their
// passengers, the checkpoint chain, checkposts, tunnels, traffic, parking cones, fail zones and
// the finish line. Every group is built inactive; the level manager activates one.
#include <memory>
#include <string>
#include <vector>

#include "levels/directional_arrow.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "scenes/city_map.h"
#include "scenes/district_map.h"
#include "scenes/hud_builder.h"
#include "scenes/level_data.h"
#include "scenes/traffic.h"

namespace bl::scenes {

// What the level features refer to outside their group.
struct LevelContext {
  Ref<GameObject> driveCam;
  BusHud hud;
  Ref<Directional_Arrow> arrow;
  Ref<GameObject> arrowDefault, arrowTunnel;  // the arrow's placements outside and in a tunnel
  std::shared_ptr<const DistrictMap> map;     // the ground the lanes are lifted onto
};

struct LevelGroup {
  Ref<GameObject> group;  // inactive
  Ref<GameObject> start;  // the bus's start pose
};

// The level of `data`, in a group named `groupName`.
LevelGroup BuildBusLevel(Scene& scene, const LevelData& data, const LevelContext& ctx,
                         const std::string& groupName);
// A group with nothing in it (its level file could not be read), so the arrays stay indexed by
// level: the bus starts at the city centre and nothing happens.
LevelGroup BuildEmptyLevel(Scene& scene, const std::string& groupName);

// Where a feature at distance `s` along `lane` stands: on the lane, facing along it.
struct LanePose {
  Vec3 position;
  Quat rotation;
  Vec3 forward, right;
  Vec3 Local(Vec3 offset) const {
    return position + right * offset.x + Vec3::Up() * offset.y + forward * offset.z;
  }
};
LanePose PoseAt(const LanePath& lane, float s);

// Serves a level's stops in order: only the next stop is armed (its trigger, marking and marker
// on), the others wait switched off, so a stop driven past, or one further on, does nothing. The
// arrow points at the armed stop until it is served, then back at the checkpoint chain.
class StopOrder : public Component {
 public:
  std::vector<Ref<GameObject>> stops;  // in route order
  Ref<Directional_Arrow> arrow;

  void OnStart() override;
  void OnUpdate() override;
  // The stop now armed, or null when every stop is served.
  GameObject* live() const;

 private:
  void Arm(GameObject& stop, bool on);
  size_t next_ = 0;
  bool pointing_ = false;
};

// Gives the traffic of its level group the bus it must keep its distance from (the bus the
// level manager chose), when the group is switched on.
class LevelTrafficBinder : public Component {
 public:
  std::vector<std::shared_ptr<TrafficLane>> lanes;
  void OnSetUp() override;
};

}  // namespace bl::scenes
