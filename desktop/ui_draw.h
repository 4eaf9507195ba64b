#pragma once
// Draws the runtime's UI tree with Dear ImGui draw lists, laid out from the 1920×1080 reference
// canvas stretched over the window (the same mapping UiSystem::ScreenToCanvas uses for the
// pointer), then the immediate-mode labels of the GUI pass, the advert placeholders and short
// notices.
//
// Per object, in hierarchy order (later siblings over earlier ones, canvases by sortOrder):
//   UiImage   its sprite (icons.h) or a panel in its colour; fillAmount < 1 fills from the left;
//             a new "star" sprite pops in
//   UiButton  darker while pressed, faded when not interactable
//   UiSlider  track, fill to its value, handle
//   UiText    at its font size (canvas units), colour and alignment, wrapped to its rect
//   UiScrollView  clips its children to its rect
//   UiShineEffect a highlight sweeping across the rect
//   Animator "UIBorderIn"/"UIBorderOut"  black cinematic bars sliding in / out at the top and
//             bottom of the rect, over the state's length
//   Animator state containing "Fade"     the object fades in over the state
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

struct ImFont;

namespace bl::desktop {

struct UiFonts {
  // Baked sizes (pixels), regular and bold; the nearest larger one is used and scaled.
  std::vector<std::pair<float, ImFont*>> regular, bold;
  int iconRect = -1;  // the font atlas rectangle kept for finished shapes (icon_atlas.h)
};

// The regular and bold sans-serif faces fontconfig offers with the shipped languages' letters
// (assets/fonts/DejaVuSans*.ttf when the data folder has them); empty when none.
std::pair<std::string, std::string> FindUiFontFiles(const std::string& assetDir);
// Loads those faces into the ImGui atlas, with the Latin-1 letters the translations use; falls
// back to ImGui's built-in font. Call before the renderer backend builds the font texture.
UiFonts LoadUiFonts(const std::string& assetDir);

// The controls card's texts, in English (the card shows them through the catalogue).
struct ControlsCardColumn {
  const char* title;
  std::vector<const char*> lines;
};
const std::vector<ControlsCardColumn>& ControlsCardColumns();
inline constexpr const char* kControlsCardFirstRunFoot =
    "Press any key or click to start. F1 shows this again.";
inline constexpr const char* kControlsCardHelpFoot = "F1 or Esc closes this help.";

class UiDrawer {
 public:
  explicit UiDrawer(UiFonts fonts);
  ~UiDrawer();
  // Draws into ImGui's foreground draw list for a window of width × height pixels: the UI tree,
  // then the labels of the GUI pass `gui`, the advert placeholders and the notice.
  void Draw(Engine& engine, const Gui& gui, int width, int height, double realTimeS);
  // Later draws take the canvases from this frame's scan instead of walking the scenes
  // themselves (nullptr: walk again).
  void UseSceneScan(const class SceneScan* scan);
  // Finished shapes from the font atlas (icon_atlas.h); needs the GL context the UI draws with
  // and the atlas built.
  void UseIconAtlas(bool on);
  // Shapes drawn from that atlas last frame, for tests.
  int shapesFromAtlas() const;
  // A short message at the bottom of the window (e.g. "Copied to the clipboard").
  void ShowNotice(std::string text, double untilRealTimeS);
  // Texts of the UI tree drawn this many times their size (the player's UI text size).
  void SetTextScale(float scale);
  // Lines of speech shown over the bottom of the window (empty: none).
  void SetCaptions(std::vector<std::string> lines);
  // A frames-per-second read-out in the bottom left corner (below 0: none).
  void SetFrameRate(double fps);
  // The grey advert boxes, for checking layouts (the desktop shows no adverts).
  void SetAdvertPlaceholders(bool on);
  // The controls card: keyboard, mouse or touch, game controller; the first-run card asks for
  // any key, the help (F1) says how to close it.
  void ShowControlsCard(bool firstRun);
  void HideControlsCard();
  bool controlsCardShown() const;
  // A ring round this canvas rectangle (the keyboard and pad focus); nullopt: none.
  void SetFocusRing(std::optional<Rect> canvasRect);
  // The texts drawn last frame, as shown (translated), for tests.
  const std::vector<std::string>& drawnTexts() const;
  // The nearest baked regular font for `px` pixels.
  ImFont* FontFor(float px) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bl::desktop
