#pragma once
// Which scenes the menus and level managers load, and loading them.
#include <optional>
#include <string_view>

#include "platform/engine.h"

namespace bl::scene_flow {

// Environment scene of a "Mode" value in the showroom and the bus levels: 0 "Night 1",
// 1 "Autumn 1", 2 "Snow 1", 3 "Day 1"; none for any other value.
std::optional<std::string_view> BusEnvironmentScene(int mode);
// The same for the cargo missions: 0 "Autumn 1", 1 "Snow 1", 2 "Night 1", 3 "Day 1".
std::optional<std::string_view> CargoEnvironmentScene(int mode);

// A level start: the environment scene alone, then the gameplay scene beside it, both
// requested in this one call (they take effect together at the start of the next frame).
void LoadLevelScenes(Engine& engine, std::string_view environmentScene,
                     std::string_view gameplayScene);

// The same from a "Mode" value: the environment of the bus (or cargo) table and "BusGameScene"
// (or "GameScene"). A mode without an environment loads nothing and returns false.
bool LoadBusLevel(Engine& engine, int mode);
bool LoadCargoLevel(Engine& engine, int mode);

inline void LoadSingle(Engine& engine, std::string_view scene) {
  engine.scenes().LoadScene(scene, LoadMode::Single);
}
inline void LoadAdditive(Engine& engine, std::string_view scene) {
  engine.scenes().LoadScene(scene, LoadMode::Additive);
}
inline void LoadBuildPosition(Engine& engine, int position) { engine.scenes().LoadScene(position); }

// A cargo mission's Next leads back to the cargo panel on the environment just played (cargo
// numbering). Nothing in the store says which flow was played last, so this is kept for the
// running program only, for the engine that asked; taking it clears it.
void ReturnToCargoPanel(Engine& engine, int cargoMode);
std::optional<int> TakeCargoPanelReturn(Engine& engine);

}  // namespace bl::scene_flow
