#pragma once
// "BusGameScene": the bus levels' gameplay scene, loaded on top of an environment scene. The
// level manager with its HUD and panels, the six buses, the cameras, the named sound objects,
// the guidance arrow, and one level group per bus and parking level read from the level files.
#include <string>

#include "platform/scene.h"

namespace bl::scenes {

struct BusGameSceneOptions {
  std::string assetDir;  // level files under <assetDir>/levels; empty: the game's own assets
};

void BuildBusGameScene(Scene& scene);
void BuildBusGameScene(Scene& scene, const BusGameSceneOptions& options);

// Level groups per mode: seven for each environment (modes 0 to 3), five parking levels.
constexpr int kBusLevelsPerEnvironment = 7;
constexpr int kParkingLevels = 5;

}  // namespace bl::scenes
