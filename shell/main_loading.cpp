#include "shell/main_loading.h"

#include "platform/engine.h"
#include "shell/keys.h"

namespace bl {

void Main_Loading::OnSetUp() { StartSequence("Loading", Loading()); }

Sequence Main_Loading::Loading() {
  // Two waits back to back, nothing between them: the load comes 6 s after set-up.
  co_await Wait(4);
  co_await Wait(2);
  engine().scenes().LoadScene(scenes_names::kAfterLoadingBuildIndex);
}

}  // namespace bl
