#pragma once
// Adds the cargo gameplay scene beside the environment scene it sits in, once, at set-up.
#include "platform/object.h"

namespace bl {

class LoadAditiveScene : public Component {
 public:
  void OnSetUp() override;
};

}  // namespace bl
