#include "scenes/game_scenes.h"

#include "runtime/runtime.h"
#include "scenes/environment.h"
#include "shell/keys.h"

namespace bl::scenes {

const std::vector<std::string>& BuildOrder() {
  static const std::vector<std::string> order = {
      std::string(scenes_names::Night), std::string(scenes_names::Autumn),
      std::string(scenes_names::Snow), std::string(scenes_names::Day)};
  return order;
}

void RegisterGameScenes(rt::Runtime& runtime) {
  runtime.RegisterScene(std::string(scenes_names::Night), [](Scene& s) { BuildEnvironmentScene(s, EnvironmentKind::Night); });
  runtime.RegisterScene(std::string(scenes_names::Autumn), [](Scene& s) { BuildEnvironmentScene(s, EnvironmentKind::Autumn); });
  runtime.RegisterScene(std::string(scenes_names::Snow), [](Scene& s) { BuildEnvironmentScene(s, EnvironmentKind::Snow); });
  runtime.RegisterScene(std::string(scenes_names::Day), [](Scene& s) { BuildEnvironmentScene(s, EnvironmentKind::Day); });
  runtime.SetBuildOrder(BuildOrder());
}

}  // namespace bl::scenes
