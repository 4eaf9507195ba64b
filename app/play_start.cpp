#include "app/play_start.h"

#include <optional>
#include <string_view>

#include "shell/keys.h"
#include "shell/scene_flow.h"

namespace bl::app {

bool StartLevel(Engine& engine, const PlayChoice& choice) {
  engine.store().SetInt(keys::Mode, choice.mode);
  engine.store().SetInt(keys::MyLevel, choice.level);
  if (choice.flow == "bus") {
    // The parking levels have no environment of their own; they are driven in the day city,
    // as the level manager's restart and next level do.
    auto env = choice.mode == keys::kBusModeParking
                   ? std::optional<std::string_view>(scenes_names::Day)
                   : scene_flow::BusEnvironmentScene(choice.mode);
    if (!env) {
      engine.log().Write("no environment scene for bus mode " + std::to_string(choice.mode));
      return false;
    }
    scene_flow::LoadLevelScenes(engine, *env, scenes_names::BusGameScene);
    return true;
  }
  auto env = scene_flow::CargoEnvironmentScene(choice.mode);
  if (!env) {
    engine.log().Write("no environment scene for cargo mode " + std::to_string(choice.mode));
    return false;
  }
  scene_flow::LoadLevelScenes(engine, *env, scenes_names::GameScene);
  return true;
}

}  // namespace bl::app
