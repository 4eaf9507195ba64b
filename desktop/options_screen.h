#pragma once
// The desktop options screen (Dear ImGui), opened by its button over the showroom's settings
// panel and the pause panels: display, sound, controls (every action's keys and pad controls,
// with a reset), captions and the frame-rate read-out. Keyboard and pad move its focus.
//
// The game's own settings (quality, sound on or off, the two volumes) go through the game's
// controls when the open panel has them, so the panel shows and saves the same choice, else
// straight into the store the game reads them from.
#include <SDL.h>

#include <memory>
#include <optional>

#include "desktop/options.h"
#include "platform/engine.h"

struct ImFont;

namespace bl::desktop {

class OptionsScreen {
 public:
  OptionsScreen();
  ~OptionsScreen();
  bool isOpen() const;
  void Open(Engine& engine);
  void Close();
  // The panel the screen is reached from when the game shows one (the showroom's settings, a
  // pause panel), else nullptr.
  static GameObject* EntryPanel(Engine& engine);
  // Takes the event while a binding waits for its key or pad control. True when used.
  bool CaptureEvent(const SDL_Event& e, PlayerOptions& o);
  // Draws the entry button or the screen (inside an ImGui frame). Returns true when `o`
  // changed.
  bool Draw(Engine& engine, PlayerOptions& o, int width, int height, ImFont* font, float fontPx);
  // Where the entry button was last drawn (canvas units), while it shows.
  std::optional<Rect> entryRect() const;
  // For tests: starts waiting for a binding of `a` (pad: a pad control, else a key).
  void StartCapture(Action a, bool pad);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bl::desktop
