#pragma once
// Keeps the far skyline ring centred under the camera, so it always stands at the same distance
// and closes every view however far the bus drives.
#include "platform/object.h"

namespace bl {

class HorizonFollow : public Component {
 public:
  void OnLateUpdate() override;
};

}  // namespace bl
