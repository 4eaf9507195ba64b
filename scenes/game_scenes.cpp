/*
 * Gives every scene of the game its number and its builder. BuildOrder holds the names by
 * position, and RegisterGameScenes ties each of the same names to the function that fills the
 * scene, then hands the order to the runtime. A scene added to one list needs an entry in the
 * other.
 */
#include "scenes/game_scenes.h"

#include "runtime/runtime.h"
#include "scenes/bus_game_scene.h"
#include "scenes/cargo_game_scene.h"
#include "scenes/environment.h"
#include "scenes/garage_scene.h"
#include "scenes/menu_scene.h"
#include "scenes/startup_scenes.h"
#include "shell/keys.h"

namespace bl::scenes {

// A scene's number is its index here, so an insertion in the middle shifts all later ones; new
// scenes belong at the end. The list is built on the first call and the returned reference stays
// valid afterwards.
const std::vector<std::string>& BuildOrder() {
  // Position 2 is what the first loading screen and the garage's level start load: the
  // showroom, where every flow begins.
  static const std::vector<std::string> order = {
      std::string(scene_ids::AdvertStartup),    // 0
      std::string(scene_ids::FirstLoading),     // 1
      std::string(scenes_names::MenuScene),     // 2
      std::string(scene_ids::Garage),           // 3
      std::string(scenes_names::Night),         // 4
      std::string(scenes_names::Autumn),        // 5
      std::string(scenes_names::Snow),          // 6
      std::string(scenes_names::Day),           // 7
      std::string(scenes_names::BusGameScene),  // 8
      std::string(scenes_names::GameScene),     // 9
      std::string(scene_ids::CargoStart),       // 10
  };
  return order;
}

// The four districts share one builder, and the lambdas supply the kind that the scene callback
// has no argument for. Note that GameScene is the cargo game, while CargoStart is a separate scene
// with its own builder.
void RegisterGameScenes(rt::Runtime& runtime) {
  runtime.RegisterScene(std::string(scene_ids::AdvertStartup), BuildAdvertStartupScene);
  runtime.RegisterScene(std::string(scene_ids::FirstLoading), BuildFirstLoadingScene);
  runtime.RegisterScene(std::string(scenes_names::MenuScene), BuildMenuScene);
  runtime.RegisterScene(std::string(scene_ids::Garage), BuildGarageScene);
  runtime.RegisterScene(std::string(scenes_names::Night),
                        [](Scene& s) { BuildEnvironmentScene(s, EnvironmentKind::Night); });
  runtime.RegisterScene(std::string(scenes_names::Autumn),
                        [](Scene& s) { BuildEnvironmentScene(s, EnvironmentKind::Autumn); });
  runtime.RegisterScene(std::string(scenes_names::Snow),
                        [](Scene& s) { BuildEnvironmentScene(s, EnvironmentKind::Snow); });
  runtime.RegisterScene(std::string(scenes_names::Day),
                        [](Scene& s) { BuildEnvironmentScene(s, EnvironmentKind::Day); });
  runtime.RegisterScene(std::string(scenes_names::BusGameScene),
                        [](Scene& s) { BuildBusGameScene(s); });
  runtime.RegisterScene(std::string(scenes_names::GameScene),
                        [](Scene& s) { BuildCargoGameScene(s); });
  runtime.RegisterScene(std::string(scene_ids::CargoStart), BuildCargoStartScene);
  runtime.SetBuildOrder(BuildOrder());
}

}  // namespace bl::scenes
