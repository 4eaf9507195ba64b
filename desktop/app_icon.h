#pragma once
// The game's icon, drawn in code at any size: the window's icon and the installed hicolor icons
// (tools/make_icons.cpp) come from the same drawing.
#include <cstdint>
#include <vector>

namespace bl::desktop {

// size × size RGBA pixels, rows top-down, straight (not premultiplied) alpha.
std::vector<uint8_t> AppIconRgba(int size);

}  // namespace bl::desktop
