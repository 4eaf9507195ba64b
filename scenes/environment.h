#pragma once
// The four environment scenes ("Night 1", "Autumn 1", "Snow 1", "Day 1"): one city grid of
// streets, blocks of buildings, trees and street lights, each with its own sky, fog and colours.
#include <string_view>

#include "platform/scene.h"

namespace bl::scenes {

enum class EnvironmentKind { Night, Autumn, Snow, Day };

std::string_view EnvironmentName(EnvironmentKind kind);  // "Night", ...
void BuildEnvironmentScene(Scene& scene, EnvironmentKind kind);

}  // namespace bl::scenes
