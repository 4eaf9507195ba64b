/*
 * Turns a mode number into an environment scene and requests it together with the flow's gameplay
 * scene. It also holds one pending return to the cargo panel, set by ReturnToCargoPanel and
 * consumed by TakeCargoPanelReturn.
 */
#include "shell/scene_flow.h"

#include "shell/keys.h"

namespace bl::scene_flow {

std::optional<std::string_view> BusEnvironmentScene(int mode) {
  switch (mode) {
    case keys::kBusModeNight:
      return scenes_names::Night;
    case keys::kBusModeAutumn:
      return scenes_names::Autumn;
    case keys::kBusModeSnow:
      return scenes_names::Snow;
    case keys::kBusModeDay:
      return scenes_names::Day;
    default:
      return std::nullopt;
  }
}

// The numbering differs from the bus table: mode 0 is Night there but Autumn here, so a mode must
// stay with its own flow.
std::optional<std::string_view> CargoEnvironmentScene(int mode) {
  switch (mode) {
    case keys::kCargoModeAutumn:
      return scenes_names::Autumn;
    case keys::kCargoModeSnow:
      return scenes_names::Snow;
    case keys::kCargoModeNight:
      return scenes_names::Night;
    case keys::kCargoModeDay:
      return scenes_names::Day;
    default:
      return std::nullopt;
  }
}

void LoadLevelScenes(Engine& engine, std::string_view environmentScene,
                     std::string_view gameplayScene) {
  // The single load has to come first, because it replaces the loaded scenes and the gameplay
  // scene must join the new one.
  engine.scenes().LoadScene(environmentScene, LoadMode::Single);
  engine.scenes().LoadScene(gameplayScene, LoadMode::Additive);
}

bool LoadBusLevel(Engine& engine, int mode) {
  const auto env = BusEnvironmentScene(mode);
  if (!env) return false;
  LoadLevelScenes(engine, *env, scenes_names::BusGameScene);
  return true;
}

bool LoadCargoLevel(Engine& engine, int mode) {
  const auto env = CargoEnvironmentScene(mode);
  if (!env) return false;
  LoadLevelScenes(engine, *env, scenes_names::GameScene);
  return true;
}

namespace {
struct CargoReturn {
  const Engine* engine = nullptr;
  int mode = 0;
};
// One slot serves the whole process, so a later request overwrites an earlier one.
CargoReturn& PendingCargoReturn() {
  static CargoReturn pending;
  return pending;
}
}  // namespace

void ReturnToCargoPanel(Engine& engine, int cargoMode) {
  PendingCargoReturn() = {&engine, cargoMode};
}

std::optional<int> TakeCargoPanelReturn(Engine& engine) {
  CargoReturn& pending = PendingCargoReturn();
  // The stored pointer is only compared, never dereferenced.
  const bool mine = pending.engine == &engine;
  // Copied before the reset, since pending refers to the shared slot itself.
  const int mode = pending.mode;
  pending = {};
  return mine ? std::optional<int>(mode) : std::nullopt;
}

}  // namespace bl::scene_flow
