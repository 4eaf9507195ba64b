/*
 * Both components hand their own store key, renderer and materials to one shared helper, which
 * uses the stored number as an index into the materials.
 */
#include "cargo/ai_colors.h"

#include <string>

#include "platform/engine.h"
#include "shell/keys.h"

namespace bl {

namespace {

// A choice outside the list is logged and changes nothing: with four materials, 0 to 3 paint and 4
// or -1 do not. An empty body reference is passed over silently.
void PaintFromStore(Component& self, const char* who, std::string_view key,
                    const Ref<MeshRenderer>& body, const std::vector<MaterialRef>& mats) {
  Engine& e = self.engine();
  const int choice = e.store().GetInt(key);
  if (choice < 0 || static_cast<size_t>(choice) >= mats.size()) {
    e.log().Write(std::string(who) + ": stored " + std::string(key) + " " + std::to_string(choice) +
                  " has no material (" + std::to_string(mats.size()) +
                  " materials); paint left as it is");
    return;
  }
  if (MeshRenderer* r = body.get()) r->SetMaterial(mats[static_cast<size_t>(choice)]);
}

}  // namespace

void AiTruckColor::OnSetUp() {
  PaintFromStore(*this, "AiTruckColor", keys::TruckSkin, truckBody, TruckMat);
}

void AiSeatColor::OnSetUp() {
  PaintFromStore(*this, "AiSeatColor", keys::TruckSeatNo, truckBody, TruckMat);
}

}  // namespace bl
