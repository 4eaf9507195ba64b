#pragma once
// The level's single guidance arrow, its tunnel placements and the cut-scene viewpoints ride on
// whichever bus the level manager chose; the drive camera follows that bus. Set up right after
// the level manager, so its chosen bus is known and already at the level's start point.
#include <vector>

#include "levels/game_managar.h"
#include "platform/object.h"
#include "platform/vehicle.h"

namespace bl::scenes {

class SelectedBusRig : public Component {
 public:
  static constexpr int kSetUpOrder = Game_Managar::kSetUpOrder + 1;

  // Moved under the chosen bus, keeping their local pose (authored relative to a bus).
  std::vector<Ref<GameObject>> riders;
  Ref<FollowCamera> driveCam;

  int SetUpOrder() const override { return kSetUpOrder; }
  void OnSetUp() override;
};

}  // namespace bl::scenes
