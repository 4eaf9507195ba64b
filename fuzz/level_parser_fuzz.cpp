// Any bytes as a level file: the parser must answer with a level or one error, never crash,
// overflow a conversion or hang. Whatever it accepts must also fit its stated limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scenes/city_map.h"
#include "scenes/level_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bl::scenes::LevelLoadResult r = bl::scenes::ParseLevel(text, "fuzz.json");
  if (r.level.has_value() == !r.error.empty()) std::abort();  // exactly one of the two
  if (r.level) {
    using L = bl::scenes::LevelLimits;
    const auto& level = *r.level;
    int cars = 0;
    for (const auto& t : level.traffic) cars += t.count;
    if (cars > L::kMaxCars || level.obstacles.size() > L::kMaxObstacles) std::abort();
    const float length = bl::scenes::MakeLanePath(level.routeNodes).length();
    if (!(length > 0) || length > L::kMaxRouteM) std::abort();
    for (const auto& st : level.stops)
      if (st.s < 0 || st.s > length) std::abort();
  }
  return 0;
}
