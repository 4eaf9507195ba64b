#pragma once
// `busline --view-model NAME`: one model turning on a plinth in daylight, framed by a camera,
// for checking models by eye. Figures walk, wave and stand, 5 s each; the rest stands still but
// for the turn.
#include <string>

#include "platform/engine.h"

namespace bl::desktop {

// Builds the viewer for model `name` into `scene` (an unknown name shows the renderer's log
// line and an empty plinth).
void BuildModelViewer(Scene& scene, const std::string& name);

}  // namespace bl::desktop
