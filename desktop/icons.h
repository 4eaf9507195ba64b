#pragma once
// Sprites drawn as vector icons. A sprite name is matched, ignoring letter case, by the first
// keyword of this list that it contains (so "LeftIndicatorYellow" is a lit left indicator):
//   border (draws nothing: the cinematic border's bars come from its animator), fade / fill
//   (a plain full rectangle), unselected / selected (a frame outline, thick when selected),
//   round (a disc), link, touch, tilt, lights,
//   unlock, lock, star_empty / staroff, star, coin, sound_off / soundoff / mute, sound, music,
//   gear / setting, home, pause, play / resume, restart / retry / replay, share, camera, horn,
//   hazard, indicator (+ left / right, lit with yellow / on / lit), brake, reverse,
//   accelerator / gas / race, steering / wheel, close / cross / exit, check / tick / ok,
//   next / right, back / prev / left, up, down, bus, circle / dot, knob / handle.
// Anything else (and an empty sprite) is a plain rounded panel in the image colour.
#include <cstdint>
#include <string_view>

struct ImDrawList;
struct ImVec2;

namespace bl::desktop {

enum class Icon : uint8_t {
  Panel,
  Lock,
  Unlock,
  Star,
  StarEmpty,
  Coin,
  SoundOn,
  SoundOff,
  Music,
  Gear,
  Home,
  Pause,
  Play,
  Restart,
  Share,
  Camera,
  Horn,
  Hazard,
  IndicatorLeft,
  IndicatorRight,
  IndicatorLeftLit,
  IndicatorRightLit,
  Brake,
  Reverse,
  Accelerator,
  Steering,
  Close,
  Check,
  ArrowRight,
  ArrowLeft,
  ArrowUp,
  ArrowDown,
  Bus,
  Circle,
  Knob,
  Nothing,
  Fill,
  Frame,
  FrameSelected,
  Link,
  Touch,
  Tilt,
  Lights,
  // The cargo missions' loads, side on, in the load's own colour.
  CargoContainer,
  CargoTanker,
  CargoCrates,
  CargoPipes,
};

Icon IconForSprite(std::string_view spriteName);
// Whether the icon is a shape over the image (true) or the image itself (a panel).
inline bool IsShapeIcon(Icon i) {
  return i != Icon::Panel && i != Icon::Fill && i != Icon::Nothing && i != Icon::Circle &&
         i != Icon::Frame && i != Icon::FrameSelected;
}

// Draws the icon fitted (aspect kept) inside [min, max] in `color` (ImGui packed colour).
void DrawIcon(ImDrawList* dl, Icon icon, const ImVec2& min, const ImVec2& max, uint32_t color);

}  // namespace bl::desktop
