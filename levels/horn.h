#pragma once
// The press-and-hold horn button: its own audio source sounds while a finger is down on it.
#include "platform/object.h"

namespace bl {

class Horn : public Component {
 public:
  bool AcceptsPointer() const override { return true; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
};

}  // namespace bl
