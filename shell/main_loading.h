#pragma once
// The first loading screen: 6 s after it is set up it loads the scene at build position 2.
#include "platform/object.h"
#include "platform/sequence.h"

namespace bl {

class Main_Loading : public Component {
 public:
  void OnSetUp() override;

  Sequence Loading();
};

}  // namespace bl
