/*
 * Finds each leftover package object by name and destroys it if present.
 */
#include "shell/destroy_on_load.h"

#include "platform/engine.h"

namespace bl {

void DestroyOnLoad::DestroyMapEtc() {
  for (std::string_view name : package_objects::LeftBehind) {
    if (GameObject* obj = engine().Find(name)) Destroy(obj);
  }
}

}  // namespace bl
