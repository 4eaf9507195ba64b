#pragma once
// Components of the player's truck: the cargo display, and the contact with traffic that the
// scene wires to the mission controller's hits.
#include <vector>

#include "platform/object.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace bl {

// Shows the trailer and load picked in the cargo panel. The choice lives only in which
// objects are active; nothing is stored.
class Player_Behaviour : public Component {
 public:
  std::vector<Ref<GameObject>> Tailers;     // [0] container, [1] tanker, [2] flatbed for CargoProps
  std::vector<Ref<GameObject>> CargoProps;  // loads carried by Tailers[2]
  std::vector<MaterialRef> ContainerMat;    // paints of cargo 0..3
  std::vector<MaterialRef> TankerMat;       // paints of cargo 4..6
  Ref<MeshRenderer> ContainerBody;
  Ref<MeshRenderer> TankerBody;

  // Hides every trailer and load, shows cargo i (0..8; anything else shows none), then restarts
  // the controller's spark and shows its final cargo panel.
  void ActiveCargo(int i);

  // Traffic vehicles are tagged "IaCar"; the truck itself takes no action on them. Hits are
  // wired through Truck_Traffic_Hit.
  void OnTriggerEntered(Collider& other) override;

  static constexpr const char* kTrafficTag = "IaCar";
};

// On the truck (its body's object, or the object of one of its colliders): every new entry into
// a traffic vehicle's trigger volume tagged "IaCar" costs a chance through
// Game_Controller::instance->GetHit(), whose 4-second guard absorbs the repeated contacts of one
// crash. With `warningOnly` the contact is
// a bump instead (TrafficCollision: fade and buzzer, no chance lost).
class Truck_Traffic_Hit : public Component {
 public:
  bool warningOnly = false;
  void OnTriggerEntered(Collider& other) override;
};

}  // namespace bl
