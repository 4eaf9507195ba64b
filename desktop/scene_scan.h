#pragma once
// One walk a frame over the loaded scenes for what the window's parts read beside the 3D view:
// the live audio sources (sound and captions) and the enabled canvases (the UI pass), in
// hierarchy order. Each object's components are looked at again only when its component list
// changes, and whether it is active comes from its parent's answer in the same walk, so the
// walk costs little more than visiting the objects once. With the runtime's own engine the walk
// is skipped while no component started or stopped being live and nothing moved in the tree.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace bl::desktop {

class SceneScan {
 public:
  // After the runtime's frame; the lists hold until the next update.
  void Update(Engine& engine);
  // Walks so far (the ones skipped not counted), for tests.
  uint64_t walks() const { return walk_; }
  // Enabled audio sources on objects active in the hierarchy, every one of an object.
  const std::vector<AudioSource*>& audioSources() const { return sources_; }
  // Objects active in the hierarchy with an enabled canvas, with its sort order.
  const std::vector<std::pair<int, GameObject*>>& canvases() const { return canvases_; }

 private:
  struct Seen {
    uint32_t generation = 0, version = 0;
    bool filled = false;
    bool hasSource = false;
    UiCanvas* canvas = nullptr;  // the object's first canvas
    uint64_t activeWalk = 0;     // the walk in which it was found active
  };
  Seen& SeenOf(const GameObject& o);
  std::vector<Seen> seen_;
  std::vector<AudioSource*> sources_;
  std::vector<std::pair<int, GameObject*>> canvases_;
  std::function<void(GameObject&)> visit_;
  uint64_t walk_ = 0;
  const Engine* walked_ = nullptr;
  uint64_t walkedAt_ = 0;  // the runtime's live changes when last walked
};

}  // namespace bl::desktop
