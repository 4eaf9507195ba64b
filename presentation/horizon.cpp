/*
 * Copies the main camera's x and z to its object in each late update, keeping its height.
 */
#include "presentation/horizon.h"

#include "platform/engine.h"
#include "platform/render.h"

namespace bl {

void HorizonFollow::OnLateUpdate() {
  Camera* cam = engine().mainCamera();
  if (!cam) return;
  const Vec3 at = cam->transform().position();
  Transform& t = transform();
  t.SetPosition({at.x, t.position().y, at.z});
}

}  // namespace bl
