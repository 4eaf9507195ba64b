#pragma once
// The advert package's start-up object: once its start-up has completed it loads the scene at
// the build position after its own scene's (single). Start-up counts as complete one frame
// after the component's start, so everything else in the start-up scene has started by then.
#include "platform/object.h"
#include "platform/sequence.h"

namespace bl::rt {

class AdvertStartup : public Component {
 public:
  void OnStart() override;
  bool loadRequested() const { return loadRequested_; }

 private:
  Sequence CompleteStartUp();
  void LoadNext();
  bool loadRequested_ = false;
};

}  // namespace bl::rt
