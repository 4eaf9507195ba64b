#include "levels/directional_arrow.h"

#include "platform/engine.h"

namespace bl {

void Directional_Arrow::OnSetUp() {
  // The level's first checkpoint may be activated by the level set-up in the same frame.
  Invoke("GetTarget", 0.3, [this] { GetTarget(); });
}

void Directional_Arrow::GetTarget() {
  GameObject* first = engine().Find("Checkpoint");
  if (!first) engine().log().Error("Directional_Arrow: no object named Checkpoint");
  target = first;
  IsTarget = true;
}

void Directional_Arrow::OnUpdate() {
  if (!IsTarget) return;
  // An empty target (never found, or its checkpoint just removed) leaves the arrow as it is.
  if (GameObject* t = target.get()) transform().LookAt(t->transform().position(), Vec3::Up());
}

}  // namespace bl
