/*
 * Turns the level manager's result panels into one settled outcome, a frame at a time. Each call
 * picks the bus or cargo manager, restarts the timing when that manager changes, and records the
 * result on the frame a panel first shows. Later calls wait out the settling time, then fill in
 * coins and chances.
 */
#include "app/outcome_watch.h"

#include <cstdio>

#include "cargo/game_controller.h"
#include "levels/game_managar.h"
#include "shell/keys.h"

namespace bl::app {

std::string Outcome::Line() const {
  char buf[256];
  std::snprintf(
      buf, sizeof buf, "result: %s flow=%s mode=%d level=%d coins=%d chances=%d game_seconds=%.1f",
      complete ? "complete" : "failed", flow.c_str(), mode, level, coins, chances, gameSeconds);
  return buf;
}

namespace {
bool Shown(const Ref<GameObject>& panel) { return panel && panel->activeInHierarchy(); }
}  // namespace

std::optional<Outcome> OutcomeWatch::AfterFrame(Engine& engine) {
  const double now = engine.time().time();
  Game_Managar* bus = Game_Managar::Instance.get();
  Game_Controller* cargo = Game_Controller::instance.get();
  // The bus manager takes precedence if both exist.
  const void* key = bus ? static_cast<const void*>(bus) : static_cast<const void*>(cargo);
  if (key != levelKey_) {
    // A new level was set up (or the level is gone): start timing afresh.
    levelKey_ = key;
    setUpTime_ = now;
    pending_.reset();
  }
  if (!key) return std::nullopt;
  if (!pending_) {
    std::optional<bool> complete;
    if (bus) {
      if (Shown(bus->LevelCompletePenal))
        complete = true;
      else if (Shown(bus->LevelFailPenal))
        complete = false;
    } else {
      if (Shown(cargo->CompletePanel))
        complete = true;
      else if (Shown(cargo->FailPanel))
        complete = false;
    }
    if (!complete) return std::nullopt;
    Outcome o;
    o.complete = *complete;
    o.flow = bus ? "bus" : "cargo";
    o.mode = bus ? bus->Mode : engine.store().GetInt(keys::Mode);
    o.level = bus ? bus->levelNo : cargo->LevelNo;
    o.gameSeconds = now - setUpTime_;
    pending_ = o;
    panelTime_ = now;
    return std::nullopt;
  }
  // The small tolerance absorbs rounding in summed frame times: a panel seen at 10 s settles at 16
  // s even if the clock reads a hair less. pending_ stays set, so later frames keep returning a
  // result until the level changes.
  if (now - panelTime_ + 1e-9 < kSettleSeconds) return std::nullopt;
  Outcome o = *pending_;
  o.coins = engine.store().GetInt(keys::TotalCoins);
  o.chances = bus ? bus->chances() : cargo->chances();
  return o;
}

}  // namespace bl::app
