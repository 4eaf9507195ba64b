#pragma once
// Passenger stops. A pick-up stop holds the bus while its passengers walk to the door and
// board; a drop-off stop holds it while they walk off, then the bus drives on or, at the final
// stop, the level is won. The bus's side (doors, cameras, freezing, the outcome) is the
// sequences of Player_Bus_Collider, run on the stop's component so deactivating the stop ends
// them.
#include <vector>

#include "platform/object.h"
#include "platform/sequence.h"

namespace bl {

// Object names and tags the stops rely on.
namespace stop_names {
inline constexpr std::string_view BusPathPick = "BusPathPick";
inline constexpr std::string_view BusPathDrop = "BusPathDrop";
inline constexpr std::string_view Footsteps = "Footsteps";
inline constexpr std::string_view BusCivlians = "BusCivlians";
inline constexpr std::string_view PlayerTag = "Player";
inline constexpr std::string_view LastPassengerDetect = "LastPassengerDetect";
inline constexpr std::string_view DropLastPessenger = "DropLastPessenger";
}  // namespace stop_names

// On a pick-up stop object, which also carries a box trigger, a mesh renderer for the stop
// marking and a marker as its first child.
class Pick_Passengers : public Component {
 public:
  std::vector<Ref<GameObject>> Pessenger;  // each with a PathWalker and an Animator
  Ref<GameObject> BusPosNew;               // where the bus stands while passengers board

  // Boarding is over: the passengers vanish into the bus and the doors close.
  void PessengerPicked();

  // The bus ("Player") pulls in: it is placed and frozen and the passengers start walking.
  void OnTriggerEntered(Collider& other) override;
};

// On a drop-off stop object (same trigger, marking and marker as a pick-up stop).
class Drop_Passenger : public Component {
 public:
  std::vector<Ref<GameObject>> Pessenger;  // inactive until the drop-off activates them
  Ref<GameObject> BusPosNew;
  bool IsDropPoint = false;  // hide the seated figures when the passengers get off

  // The stop's own sequence: the bus's drop-off, and 5 s later the passengers walk off.
  Sequence PessengerDrop();
  // The final drop-off is over: the level is completed 2 s later.
  void PessengerDroped();
  // An intermediate drop-off is over: the bus drives on 2 s later.
  void PessengerDropedGoNext();

  void OnTriggerEntered(Collider& other) override;
};

// On a boarding passenger: walks the "BusPathPick" path; its end volume ends the boarding.
class GetBusPathPick : public Component {
 public:
  Ref<Pick_Passengers> PickScript;

  void OnSetUp() override;
  void OnTriggerEntered(Collider& other) override;
};

// On a leaving passenger: walks the "BusPathDrop" path; its end volume ends the drop-off.
class SetDropPath : public Component {
 public:
  Ref<Drop_Passenger> DropScript;
  bool IsDropPoint = false;  // true: the final stop, the level ends

  void OnSetUp() override;
  void OnTriggerEntered(Collider& other) override;
};

}  // namespace bl
