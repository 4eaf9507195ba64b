/*
 * Runs each stop as a chain of trigger events. When the bus, tagged Player, enters a stop, the
 * stop snaps it to BusPosNew, switches its own trigger off and starts a sequence built by the
 * active Player_Bus_Collider, while the passengers walk a named path. A passenger entering the
 * tagged end volume reports back through PickScript or DropScript, and that call removes the
 * passengers and starts the sequence that closes the stop. The end of a stop therefore depends on
 * a passenger arriving, not on a timer.
 */
#include "levels/passenger_stops.h"

#include <string>

#include "levels/player_bus_collider.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace bl {
namespace {

// The bus's top object takes the stop's pose and leaves whatever parent it had.
void PlaceBus(GameObject& bus, const GameObject& busPos) {
  bus.transform().SetPosition(busPos.transform().position());
  bus.transform().SetRotation(busPos.transform().rotation());
  // The pose is set first, and keepWorld holds it in world space while the parent is dropped.
  bus.SetParent(nullptr, /*keepWorld=*/true);
}

// The marking, its marker and the trigger go off together: the stop is used once.
void DisarmStop(GameObject& stop) {
  if (auto* mesh = stop.GetComponent<MeshRenderer>()) mesh->SetEnabled(false);
  if (auto* box = stop.GetComponent<BoxCollider>()) box->SetEnabled(false);
  if (stop.childCount() > 0) stop.child(0)->SetActive(false);
}

void SetFootsteps(Engine& engine, bool on) {
  GameObject* obj = engine.Find(stop_names::Footsteps);
  AudioSource* source = obj ? obj->GetComponent<AudioSource>() : nullptr;
  if (!source) {
    engine.log().Error("passenger stop: no sound object Footsteps");
    return;
  }
  source->SetEnabled(on);
}

void SetSeatedFigures(Engine& engine, bool shown) {
  GameObject* group = engine.Find(stop_names::BusCivlians);
  GameObject* figures = group && group->childCount() > 0 ? group->child(0) : nullptr;
  if (!figures) {
    engine.log().Error("passenger stop: no seated figures under BusCivlians");
    return;
  }
  figures->SetActive(shown);
}

void StartWalking(GameObject& passenger) {
  if (auto* walker = passenger.GetComponent<PathWalker>()) walker->SetEnabled(true);
  if (auto* anim = passenger.GetComponentInChildren<Animator>()) anim->Play("Walk");
}

void RemovePassengers(const std::vector<Ref<GameObject>>& passengers) {
  for (const Ref<GameObject>& p : passengers) {
    GameObject* obj = p.get();
    if (!obj) continue;  // already gone
    if (auto* anim = obj->GetComponentInChildren<Animator>()) anim->Play("Idle");
    Destroy(obj);
  }
}

// Player_Bus_Collider::OnSetUp fills the instance, so it must have run before a bus enters a stop.
Player_Bus_Collider& ActiveBus() { return *Player_Bus_Collider::instance; }

}  // namespace

// ----------------------------------------------------------------------------- pick-up stop

void Pick_Passengers::OnTriggerEntered(Collider& other) {
  if (!other.gameObject().CompareTag(stop_names::PlayerTag)) return;
  // A stop with no passengers lets the bus drive through and stays armed. If it froze the bus,
  // nobody would reach the end volume to call PessengerPicked, and the bus would stay held.
  if (Pessenger.empty()) return;
  PlaceBus(other.gameObject(), *BusPosNew);
  for (const Ref<GameObject>& p : Pessenger)
    if (GameObject* obj = p.get()) StartWalking(*obj);
  SetFootsteps(engine(), true);
  StartSequence("PickPessengers", ActiveBus().PickPessengers());
  // The stop object itself stays active, because the boarding sequence just started runs on this
  // component.
  DisarmStop(gameObject());
}

// One arrival ends boarding for the whole list: passengers still walking are removed too.
void Pick_Passengers::PessengerPicked() {
  RemovePassengers(Pessenger);
  SetFootsteps(engine(), false);
  SetSeatedFigures(engine(), true);
  StartSequence("PessengerPicked", ActiveBus().PessengerPicked(&gameObject()));
}

// ---------------------------------------------------------------------------- drop-off stop

void Drop_Passenger::OnTriggerEntered(Collider& other) {
  if (!other.gameObject().CompareTag(stop_names::PlayerTag)) return;
  PlaceBus(other.gameObject(), *BusPosNew);
  DisarmStop(gameObject());
  StartSequence("PessengerDrop", PessengerDrop());
}

// At 0 s the bus freezes and opens its door, at 2 s its own sequence plays Dropping_Pessengers,
// and at 5 s the passengers appear and walk.
Sequence Drop_Passenger::PessengerDrop() {
  StartSequence("PessengerDrop", ActiveBus().PessengerDrop());
  co_await Wait(5);
  if (IsDropPoint) SetSeatedFigures(engine(), false);
  SetFootsteps(engine(), true);
  for (const Ref<GameObject>& p : Pessenger) {
    GameObject* obj = p.get();
    if (!obj) continue;
    obj->SetActive(true);
    StartWalking(*obj);
  }
}

void Drop_Passenger::PessengerDroped() {
  RemovePassengers(Pessenger);
  StartSequence("PessengerDropped", ActiveBus().PessengerDropped(&gameObject()));
}

// Silences the footsteps at once, whereas the final stop leaves that to the bus's PessengerDropped
// sequence, which does it after a 2 s wait.
void Drop_Passenger::PessengerDropedGoNext() {
  SetFootsteps(engine(), false);
  RemovePassengers(Pessenger);
  StartSequence("GoForNextJob", ActiveBus().GoForNextJob(&gameObject()));
}

// ------------------------------------------------------------------------------- passengers

void GetBusPathPick::OnSetUp() {
  auto* walker = gameObject().GetComponent<PathWalker>();
  if (!walker) {
    engine().log().Error("GetBusPathPick: passenger " + name() + " has no walker");
    return;
  }
  walker->AssignPathByName(stop_names::BusPathPick);
}

void GetBusPathPick::OnTriggerEntered(Collider& other) {
  if (other.gameObject().CompareTag(stop_names::LastPassengerDetect)) PickScript->PessengerPicked();
}

void SetDropPath::OnSetUp() {
  auto* walker = gameObject().GetComponent<PathWalker>();
  if (!walker) {
    engine().log().Error("SetDropPath: passenger " + name() + " has no walker");
    return;
  }
  walker->AssignPathByName(stop_names::BusPathDrop);
}

void SetDropPath::OnTriggerEntered(Collider& other) {
  if (!other.gameObject().CompareTag(stop_names::DropLastPessenger)) return;
  engine().log().Write("DropLastPessenger:True");
  // This flag belongs to the passenger and picks the outcome; the stop's own IsDropPoint only
  // decides whether the seated figures are hidden. A final stop needs both set to get both
  // effects.
  if (IsDropPoint)
    DropScript->PessengerDroped();
  else
    DropScript->PessengerDropedGoNext();
}

}  // namespace bl
