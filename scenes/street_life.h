#pragma once
// Life along a level's route beyond its own lanes: cross traffic at the junctions it passes
// (obeying the lights, else giving way to the route), cars parked along the kerbs, people
// walking the pavements and crossing at zebra crossings. Everything is placed from the level
// and its district alone, so a level looks and plays the same every time.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "platform/vehicle.h"
#include "scenes/district_map.h"
#include "scenes/level_data.h"
#include "scenes/traffic.h"

namespace bl::scenes {

// Who has the way where the route meets a cross street or a zebra crossing, worked out once a
// frame, and the walkers, moved by this one component (they are plain objects: no bodies, no
// components of their own but their look and walk cycle).
class StreetLife : public Component {
 public:
  // A lane through a place of conflict: where its traffic comes in and where it is through.
  struct Way {
    std::shared_ptr<TrafficLane> lane;
    float entryS = 0, exitS = 0;
    size_t firstCar = 0;  // where the lane's first car in reach stood in its order last frame
  };
  struct Zone {
    Vec3 centre;
    float radius = 8;
    bool lit = false;             // a junction with lights (the lights order the cross traffic)
    std::vector<Way> main;        // the route's own lane and its oncoming lane: they have the way
    std::vector<Way> cross;       // cross streets: they give way
    int walkersOn = 0;            // people on the zebra now
    int askers = 0;               // people at its kerbs asking for the way (since last judged)
    float mainWaitS = 0;          // how long something has stood waiting at the line
    bool mainInside = false;      // a vehicle of the route's lanes is in the zone
    bool mainBusy = false;        // ... or will be in a few seconds
    bool mainCannotStop = false;  // ... or is too close to stop for someone stepping out
    bool mainWaiting = false;     // ... or stands waiting at the line
    std::shared_ptr<bool> mainHold = std::make_shared<bool>(false);   // read by the route's lanes
    std::shared_ptr<bool> crossHold = std::make_shared<bool>(false);  // read by the cross lanes
  };
  struct Walker {
    Ref<GameObject> body;
    Ref<Animator> anim;
    Vec3 a, b;         // the two ends of its walk (pavement stretch, or kerb to kerb)
    float length = 1;  // from a to b
    float t = 0;       // metres from a
    float speedMps = 1.3f;
    float waitS = 0;      // standing still (at a kerb) this much longer
    float kerbS = 0;      // kept at a zebra's kerb by the traffic this long
    int zone = -1;        // the zebra it crosses, or -1 on a pavement
    bool forward = true;  // towards b
    bool onRoad = false;  // between the kerbs of its zebra
    bool moving = false;
  };

  std::vector<Zone> zones;
  std::vector<Walker> walkers;
  std::shared_ptr<TrafficLane> route;  // the player's lane: it follows the player
  // How far the player's vehicle reaches ahead of and behind its origin (a bus; a truck with
  // its trailer reaches further back).
  float playerFrontM = 6.5f, playerRearM = 6.5f;
  std::shared_ptr<const DistrictMap> map;

  void OnUpdate() override;
  // The player's front along the route and its speed, as last seen (negative s: not on it).
  float playerFrontS() const { return playerFrontS_; }

 private:
  void Judge(Zone& z, uint64_t frame, float dt);
  void Walk(Walker& w, float dt);
  static void Place(const Walker& w, GameObject& body, const DistrictMap* ground);
  float playerFrontS_ = -1, playerHint_ = -1, playerSpeedMps_ = 0;
  Vec3 playerPoints_[4];    // along the vehicle, rear to front
  float playerReachM_ = 0;  // how far the points lie from its centre at most
  bool playerSeen_ = false;
  Ref<VehicleController> playerVehicle_;
};

// What the street life of a level is built around.
struct StreetLifeSetup {
  const LevelData* data = nullptr;
  std::shared_ptr<const DistrictMap> map;
  std::shared_ptr<TrafficLane> ahead;     // the route's lane
  std::shared_ptr<TrafficLane> oncoming;  // null on a route with no way back
  // Distances along the route kept free of parked cars and zebras (stops, gates, tunnels...).
  std::vector<RangeData> keepClear;
  // Distances along the route where no cross traffic may meet it (in a tunnel).
  std::vector<RangeData> noCrossTraffic;
  // Adds a moving car to a lane (the level's traffic numbering and paint).
  std::function<void(const std::shared_ptr<TrafficLane>&, float laneS, float speedKmh)> addCar;
  // Makes a parked car at a pose (a static body that still counts a hit when rammed).
  std::function<void(Vec3 position, Quat rotation)> addParked;
};

// Builds the cross lanes, parked cars, walkers and zebras of a level into `group`; the cross
// lanes come back so their cars can be told about the player.
struct StreetLifeBuilt {
  StreetLife* life = nullptr;
  std::vector<std::shared_ptr<TrafficLane>> crossLanes;
};
StreetLifeBuilt BuildStreetLife(Scene& scene, GameObject& group, const StreetLifeSetup& setup);

}  // namespace bl::scenes
