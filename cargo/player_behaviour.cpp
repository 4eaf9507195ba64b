/*
 * Turns a cargo number into the trailer, paint or load visible on the truck, and passes contacts
 * with tagged traffic to the mission controller. Both paths look up Game_Controller::instance at
 * the moment of use and, finding none, log a line and stop there. Empty references and arrays that
 * are too short are skipped, so an incompletely wired scene shows less instead of failing.
 */
#include "cargo/player_behaviour.h"

#include <string>

#include "cargo/game_controller.h"
#include "platform/engine.h"

namespace bl {

namespace {

void Show(const Ref<GameObject>& obj, bool on) {
  if (GameObject* o = obj.get()) o->SetActive(on);
}

// Entry `index` of a scene array, or nullptr and one log line when the array is too short.
template <class T>
const T* Entry(Engine& engine, const std::vector<T>& array, size_t index, const char* what) {
  if (index < array.size()) return &array[index];
  engine.log().Write(std::string("Player_Behaviour: ") + what + " has no entry " +
                     std::to_string(index) + " (" + std::to_string(array.size()) +
                     " entries); skipped");
  return nullptr;
}

// Takes Entry's result as it comes: nullptr, from a paint list that is too short, leaves the body
// in the paint it has.
void Paint(const Ref<MeshRenderer>& body, const MaterialRef* mat) {
  if (!mat) return;
  if (MeshRenderer* r = body.get()) r->SetMaterial(*mat);
}

}  // namespace

void Player_Behaviour::ActiveCargo(int i) {
  for (const Ref<GameObject>& t : Tailers) Show(t, false);
  for (const Ref<GameObject>& p : CargoProps) Show(p, false);

  Engine& e = engine();
  auto trailer = [&](size_t n) {
    if (const Ref<GameObject>* t = Entry(e, Tailers, n, "Tailers")) Show(*t, true);
  };
  if (i >= 0 && i <= 3) {
    trailer(0);
    Paint(ContainerBody, Entry(e, ContainerMat, static_cast<size_t>(i), "ContainerMat"));
  } else if (i >= 4 && i <= 6) {
    trailer(1);
    // Tanker paints count from 0 again, so cargo 5 takes TankerMat[1].
    Paint(TankerBody, Entry(e, TankerMat, static_cast<size_t>(i - 4), "TankerMat"));
  } else if (i == 7 || i == 8) {
    trailer(2);
    // Cargo 7 and 8 share the flatbed and differ only in the load: 8 shows CargoProps[1].
    if (const Ref<GameObject>* p = Entry(e, CargoProps, static_cast<size_t>(i - 7), "CargoProps"))
      Show(*p, true);
  }

  // The truck is already switched by now. This part also runs for a number outside 0..8, after
  // hiding everything.
  Game_Controller* gc = Game_Controller::instance.get();
  if (!gc) {
    e.log().Write("Player_Behaviour: no Game_Controller; spark and final panel not shown");
    return;
  }
  Show(gc->SparkBrust, false);  // off and on again restarts the effect
  Show(gc->SparkBrust, true);
  Show(gc->CargoFinalPenal, true);
}

void Player_Behaviour::OnTriggerEntered(Collider& other) {
  if (other.gameObject().CompareTag(kTrafficTag)) {
    // Traffic: nothing here. The scene decides what a contact costs (Truck_Traffic_Hit).
  }
}

void Truck_Traffic_Hit::OnTriggerEntered(Collider& other) {
  if (!other.gameObject().CompareTag(Player_Behaviour::kTrafficTag)) return;
  Game_Controller* gc = Game_Controller::instance.get();
  if (!gc) {
    engine().log().Write("Truck_Traffic_Hit: no Game_Controller; traffic contact ignored");
    return;
  }
  if (warningOnly)
    gc->TrafficCollision();
  else
    gc->GetHit();
}

}  // namespace bl
