/*
 * Requests the gameplay scene additively, so the environment scene stays loaded.
 */
#include "shell/load_aditive_scene.h"

#include "platform/engine.h"
#include "shell/keys.h"

namespace bl {

void LoadAditiveScene::OnSetUp() {
  engine().scenes().LoadScene(scenes_names::GameScene, LoadMode::Additive);
}

}  // namespace bl
