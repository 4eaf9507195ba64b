#pragma once
// Every scene the game loads, registered with the runtime, and the build order.
#include <string>
#include <vector>

namespace bl::rt {
class Runtime;
}

namespace bl::scenes {

// Build positions: 0 advert start-up, 1 first loading screen, 2 "Menu_Scene", then the rest.
const std::vector<std::string>& BuildOrder();
void RegisterGameScenes(rt::Runtime& runtime);

}  // namespace bl::scenes
