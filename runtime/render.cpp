// Out-of-line members of the drawable components.
#include "platform/render.h"

#include "platform/engine.h"

namespace bl {

// Scaled time, like every other effect clock, so a paused game holds the effect too.
void ParticleEffect::OnEnable() { startedAt_ = engine().time().time(); }

}  // namespace bl
