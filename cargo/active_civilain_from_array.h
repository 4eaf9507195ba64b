#pragma once
// Shows one figure of a group. Every group in the game shares the stored "CivilianNo", so each
// group set-up shows the next figure of the cycle 0..11.
#include <vector>

#include "platform/object.h"

namespace bl {

class Active_Civilain_From_Array : public Component {
 public:
  std::vector<Ref<GameObject>> Civilian;  // at least 12 figures
  void OnSetUp() override;

  static constexpr int kLastFigure = 11;
};

}  // namespace bl
