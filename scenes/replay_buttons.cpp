/*
 * Puts the replay buttons on a level's panels and passes each press as a ReplayRequest to one
 * shared handler. The handler has to be set before AddReplayButtons runs, which otherwise adds
 * nothing.
 */
#include "scenes/replay_buttons.h"

#include "levels/game_managar.h"
#include "scenes/ui_builder.h"

namespace bl::scenes {

namespace {
std::function<void(ReplayRequest)>& Handler() {
  static std::function<void(ReplayRequest)> handler;
  return handler;
}
}  // namespace

void SetReplayHandler(std::function<void(ReplayRequest)> handler) {
  Handler() = std::move(handler);
}
bool HaveReplayHandler() { return static_cast<bool>(Handler()); }

void AddReplayButtons(Scene& s, Game_Managar& gm) {
  if (!HaveReplayHandler()) return;
  using namespace ui;
  auto request = [](ReplayRequest r) {
    // Captures only the request and looks the handler up at the press, so a handler replaced later
    // is the one called, and after a clear the press does nothing.
    return [r] {
      if (Handler()) Handler()(r);
    };
  };
  const Vec2 size{360, 80};
  const Color colour = Rgba(60, 90, 160);
  // Below each panel's row of buttons, clear of them and of the screen's edge.
  if (GameObject* panel = gm.LevelCompletePenal.get())
    Button(s, *panel, kWatchReplayButton, "Watch replay", {0, -455}, size,
           request(ReplayRequest::WatchRun), sprites::Button, colour);
  if (GameObject* panel = gm.LevelFailPenal.get()) {
    // The pair sits 400 apart and each is 360 wide, which leaves 40 between them.
    Button(s, *panel, kFailWatchReplayButton, "Watch replay", {-200, -390}, size,
           request(ReplayRequest::WatchRun), sprites::Button, colour);
    Button(s, *panel, kFailLastSecondsButton, "Last 10 s", {200, -390}, size,
           request(ReplayRequest::LastSeconds), sprites::Button, colour);
  }
  if (GameObject* panel = gm.LevelPausePenal.get())
    Button(s, *panel, kPauseLastSecondsButton, "Last 10 s", {0, -450}, size,
           request(ReplayRequest::LastSeconds), sprites::Button, colour);
}

}  // namespace bl::scenes
