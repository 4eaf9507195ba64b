/*
 * Gives the scene builders one-call makers: Place and PlaceWorld create an object and pose it,
 * while Model, Shape and Trigger add a component to an object that already exists. Each returns a
 * reference to what it made, so the caller can go on to set further fields.
 */
#include "scenes/build_helpers.h"

namespace bl::scenes {

GameObject& Place(Scene& scene, std::string name, GameObject* parent, Vec3 localPosition,
                  Quat localRotation) {
  GameObject& o = scene.CreateObject(std::move(name), parent);
  o.transform().SetLocalPosition(localPosition);
  o.transform().SetLocalRotation(localRotation);
  return o;
}

GameObject& PlaceWorld(Scene& scene, std::string name, GameObject* parent, Vec3 position,
                       Quat rotation) {
  GameObject& o = scene.CreateObject(std::move(name), parent);
  // Set after parenting, so the world pose holds whatever the parent's own pose is at this moment.
  o.transform().SetPositionAndRotation(position, rotation);
  return o;
}

MeshRenderer& Model(GameObject& o, std::string model, std::vector<MaterialRef> materials,
                    Vec3 size) {
  auto& r = o.AddComponent<MeshRenderer>();
  r.shape = MeshShape::Model;
  r.model = std::move(model);
  r.size = size;
  r.materials = std::move(materials);
  return r;
}

MeshRenderer& Shape(GameObject& o, MeshShape shape, Vec3 size, MaterialRef material) {
  auto& r = o.AddComponent<MeshRenderer>();
  r.shape = shape;
  r.size = size;
  r.SetMaterial(std::move(material));
  return r;
}

BoxCollider& Trigger(GameObject& o, Vec3 size, Vec3 centre, std::string_view tag) {
  if (!tag.empty()) o.SetTag(std::string(tag));
  auto& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = size;
  box.center = centre;
  return box;
}

}  // namespace bl::scenes
