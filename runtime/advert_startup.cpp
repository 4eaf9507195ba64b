/*
 * One frame after its start, the component looks up its own scene's build position and requests
 * the next scene, once at most.
 */
#include "runtime/advert_startup.h"

#include <string>

#include "platform/engine.h"

namespace bl::rt {

void AdvertStartup::OnStart() { StartSequence("CompleteStartUp", CompleteStartUp()); }

Sequence AdvertStartup::CompleteStartUp() {
  co_await NextFrame();
  LoadNext();
}

void AdvertStartup::LoadNext() {
  if (loadRequested_) return;
  SceneManager& scenes = engine().scenes();
  const std::string& own = gameObject().scene().name();
  const int index = scenes.buildIndexOf(own);
  // Without this return, an index of -1 would load the scene at position 0.
  if (index < 0) {
    engine().log().Write("adverts: start-up scene \"" + own +
                         "\" is not in the build; nothing to load after it");
    return;
  }
  loadRequested_ = true;
  scenes.LoadScene(index + 1);
}

}  // namespace bl::rt
