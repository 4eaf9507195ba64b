#pragma once
// The vector icons of sprites (platform/ui.h: each sprite says which icon it is).
#include <cstdint>

#include "platform/ui.h"

struct ImDrawList;
struct ImVec2;

namespace bl::desktop {

using Icon = SpriteIcon;

// Whether the icon is a shape over the image (true) or the image itself (a panel).
inline bool IsShapeIcon(Icon i) {
  return i != Icon::Panel && i != Icon::Fill && i != Icon::Nothing && i != Icon::Circle &&
         i != Icon::Frame && i != Icon::FrameSelected;
}

// Draws the icon fitted (aspect kept) inside [min, max] in `color` (ImGui packed colour).
void DrawIcon(ImDrawList* dl, Icon icon, const ImVec2& min, const ImVec2& max, uint32_t color);

}  // namespace bl::desktop
