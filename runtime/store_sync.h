#pragma once
// A store that writes behind the game's back. The engine tells it where frames end and when a
// scene changes; the window asks whether progress is waiting to be saved.
#include <string>

namespace bl::rt {

class StoreSync {
 public:
  virtual ~StoreSync() = default;
  // The sets of the frame just run go to the file together, in one transaction.
  virtual void EndFrame() = 0;
  // Waits until every set so far is in the file, or an attempt to write it failed (the writer
  // keeps retrying). True when everything is in the file.
  virtual bool WaitDurable() = 0;
  // Empty while nothing waits to be saved after a failed write; else what to tell the player,
  // such as "Progress not saved: disk full".
  virtual std::string UnsavedNotice() const = 0;
};

}  // namespace bl::rt
