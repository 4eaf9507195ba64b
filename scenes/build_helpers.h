#pragma once
// Small makers the scene builders share: objects placed by local or world pose, model and
// primitive renderers, trigger volumes.
#include <string>
#include <string_view>
#include <vector>

#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace bl::scenes {

// An object under `parent` (the scene root when null) at a pose relative to the parent.
GameObject& Place(Scene& scene, std::string name, GameObject* parent, Vec3 localPosition,
                  Quat localRotation = {});
// The same at a pose in the world.
GameObject& PlaceWorld(Scene& scene, std::string name, GameObject* parent, Vec3 position,
                       Quat rotation = {});

// A named model (drawn by the desktop) stretched to `size`, with a material per slot.
MeshRenderer& Model(GameObject& o, std::string model, std::vector<MaterialRef> materials,
                    Vec3 size = {1, 1, 1});
// A box, cylinder or other primitive of `size`.
MeshRenderer& Shape(GameObject& o, MeshShape shape, Vec3 size, MaterialRef material);

// A trigger box of `size` around `centre` (object space); tags the object when `tag` is given.
BoxCollider& Trigger(GameObject& o, Vec3 size, Vec3 centre, std::string_view tag = {});

// The rotation that looks from `from` towards `to`, world up as up.
inline Quat Looking(Vec3 from, Vec3 to) { return Quat::LookRotation(to - from); }

}  // namespace bl::scenes
