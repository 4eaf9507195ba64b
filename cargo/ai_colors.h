#pragma once
// Paint a vehicle model with the body skin or seat material chosen in the showroom. Each reads
// the store once, at set-up; a later choice repaints only at the next set-up.
#include <vector>

#include "platform/object.h"
#include "platform/render.h"

namespace bl {

class AiTruckColor : public Component {
 public:
  Ref<MeshRenderer> truckBody;
  std::vector<MaterialRef> TruckMat;  // one per skin 0..3
  void OnSetUp() override;            // truckBody gets TruckMat["TruckSkin"]
};

class AiSeatColor : public Component {
 public:
  Ref<MeshRenderer> truckBody;
  std::vector<MaterialRef> TruckMat;  // one per seat choice 0..3
  void OnSetUp() override;            // truckBody gets TruckMat["TruckSeatNo"]
};

}  // namespace bl
