#pragma once
// The small scenes around the menus: the advert package's start-up scene, the first loading
// screen, and the scene that adds the cargo gameplay scene beside an environment.
#include <string_view>

#include "platform/scene.h"

namespace bl::scenes {

// Scene names of this game that no component loads by name (the build order and the menus'
// own buttons do). The others are in shell/keys.h.
namespace scene_ids {
inline constexpr std::string_view AdvertStartup = "Advert_Startup";
inline constexpr std::string_view FirstLoading = "Loading_Scene";
inline constexpr std::string_view Garage = "Garage_Scene";
// Added beside a cargo environment; its LoadAditiveScene adds "GameScene".
inline constexpr std::string_view CargoStart = "Cargo_Start";
}  // namespace scene_ids

// Build position 0: a splash with the advert package's start-up object, which loads position 1.
void BuildAdvertStartupScene(Scene& scene);
// Build position 1: the first loading screen (Main_Loading loads position 2 after 6 s).
void BuildFirstLoadingScene(Scene& scene);
// A scene of one object carrying LoadAditiveScene.
void BuildCargoStartScene(Scene& scene);

}  // namespace bl::scenes
