#pragma once
// The engine as the game code sees it: its services and object lookup.
#include <string_view>

#include "platform/adverts.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/os.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/store.h"
#include "platform/time.h"
#include "platform/vehicle.h"

namespace bl {

class Engine {
 public:
  virtual ~Engine() = default;

  virtual Time& time() = 0;
  virtual SceneManager& scenes() = 0;
  virtual Store& store() = 0;
  virtual AudioSystem& audio() = 0;
  virtual Adverts& adverts() = 0;
  virtual OsServices& os() = 0;
  virtual Log& log() = 0;
  virtual Input& input() = 0;
  virtual Graphics& graphics() = 0;
  virtual VehicleSystem& vehicles() = 0;

  // First active object with this name in any loaded scene (scene load order, then creation
  // order); nullptr when none.
  virtual GameObject* Find(std::string_view name) = 0;
  // The first live component of type T (enabled, on an object active in the hierarchy) in the
  // same order as Find; nullptr when none.
  template <class T>
  T* FindComponent() {
    T* found = nullptr;
    ForEachObject([&](GameObject& o) {
      if (found || !o.activeInHierarchy()) return;
      if (auto* c = o.GetComponent<T>(); c && c->enabled()) found = c;
    });
    return found;
  }
  // Visits every object of the loaded scenes (active or not), parents before children.
  virtual void ForEachObject(const std::function<void(GameObject&)>& fn) = 0;
  // The camera that is drawn: the deepest live Camera.
  virtual class Camera* mainCamera() = 0;
};

}  // namespace bl
