/*
 * Lists enabled audio sources and canvases of active objects, keeping one cached entry per object
 * handle slot. Update decides whether a walk is due, then its stored visitor fetches entries
 * through SeenOf and stamps active objects with the walk number, which their children check in
 * turn.
 */
#include "desktop/scene_scan.h"

#include "platform/audio.h"
#include "platform/ui.h"
#include "runtime/runtime.h"

namespace bl::desktop {

SceneScan::Seen& SceneScan::SeenOf(const GameObject& o) {
  const uint32_t i = o.handleIndex();
  if (i >= seen_.size()) seen_.resize(i + 256);
  Seen& s = seen_[i];
  if (s.filled && s.generation == o.handleGeneration() && s.version == o.componentsVersion())
    return s;
  // The stamp outlives a refill for the same object, so its children still find it active in this
  // walk. A new generation means another object took the slot, and the old stamp must not pass to
  // it.
  const uint64_t active = s.generation == o.handleGeneration() ? s.activeWalk : 0;
  s = Seen{};
  s.filled = true;
  s.generation = o.handleGeneration();
  s.version = o.componentsVersion();
  s.activeWalk = active;
  for (const auto& c : o.components()) {
    if (dynamic_cast<AudioSource*>(c.get())) s.hasSource = true;
    if (!s.canvas) s.canvas = dynamic_cast<UiCanvas*>(c.get());
  }
  return s;
}

void SceneScan::Update(Engine& engine) {
  if (const auto* rt = dynamic_cast<const rt::Runtime*>(&engine)) {
    if (walked_ == &engine && walkedAt_ == rt->liveChanges()) return;
    walked_ = &engine;
    walkedAt_ = rt->liveChanges();
  }
  ++walk_;
  sources_.clear();
  canvases_.clear();
  if (!visit_) {
    visit_ = [this](GameObject& o) {
      if (!o.activeSelf()) return;
      // Parents come first in the walk: a parent seen active in this walk makes the object's
      // answer one step instead of a climb to the top.
      if (const GameObject* p = o.parent(); p && SeenOf(*p).activeWalk != walk_) return;
      // Taken after the parent's lookup, because SeenOf may resize seen_ and leave an earlier
      // reference dangling.
      Seen& s = SeenOf(o);
      s.activeWalk = walk_;
      if (s.hasSource)
        for (const auto& c : o.components())
          if (auto* src = dynamic_cast<AudioSource*>(c.get()); src && src->enabled())
            sources_.push_back(src);
      if (s.canvas && s.canvas->enabled()) canvases_.emplace_back(s.canvas->sortOrder, &o);
    };
  }
  engine.ForEachObject(visit_);
}

}  // namespace bl::desktop
