#pragma once
// The mini-map of the driving HUDs: the player's vehicle at its centre pointing up, the guidance
// arrow's target as a dot where it lies around the vehicle (held at the rim when farther than
// the map shows), and the distance to it.
#include "levels/directional_arrow.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace bl::scenes {

class MapRadar : public Component {
 public:
  static constexpr float kRangeM = 160;  // from the centre to the map's edge

  Ref<GameObject> truck;  // the vehicle at the centre
  Ref<Directional_Arrow> arrow;
  Ref<UiRect> map, targetDot;
  Ref<UiText> distance;

  void OnLateUpdate() override;

 private:
  void SetDistance(int metres);
  int shownM_ = -2;
};

// A mini-map of `size` at `pos` under `parent` (its target dot, centre arrow and distance).
MapRadar& AddMapRadar(Scene& scene, GameObject& parent, Vec2 pos, float size);

}  // namespace bl::scenes
