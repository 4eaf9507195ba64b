#pragma once
#include <ostream>

#include "app/cli.h"

namespace bl::app {

// `busline store list|get|set`. Returns the exit code.
int RunStoreCommand(const StoreCommand& cmd, std::ostream& out, std::ostream& err);

}  // namespace bl::app
