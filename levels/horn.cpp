/*
 * Sounds the horn by enabling the button's own AudioSource on pointer down and disabling it on
 * pointer up; without a source, the press logs an error instead.
 */
#include "levels/horn.h"

#include "platform/audio.h"
#include "platform/engine.h"

namespace bl {
namespace {

void SetHorn(Component& button, bool on) {
  auto* source = button.gameObject().GetComponent<AudioSource>();
  if (!source) {
    button.engine().log().Error("Horn: button " + button.name() + " has no audio source");
    return;
  }
  source->SetEnabled(on);
}

}  // namespace

void Horn::OnPointerDown(const PointerEvent&) { SetHorn(*this, true); }
void Horn::OnPointerUp(const PointerEvent&) { SetHorn(*this, false); }

}  // namespace bl
