/*
 * Builds a level scene in code and hands tests raw pointers to its parts, so that they can drive
 * the manager and inspect the result. Build runs Populate, which creates the objects, wires them
 * to the manager and applies the optional tweak; the manager's set-up then runs before Build
 * returns. Anything the set-up should read must therefore be in the store before Build is called.
 * Each Build refills the pointers, which then refer to the newest scene and go stale once a load
 * replaces it.
 */
#pragma once
// A small bus-level scene around one Game_Managar: three buses, three level groups and start
// points per mode, the panels, texts, sliders and sound sources it is wired to, and empty
// scenes under the names it loads so the loads can be observed.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "levels/game_managar.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "presentation/ui_effects.h"
#include "shell/keys.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/recording_component.h"

namespace bl::test {

// Modes 0 to 4 are night, autumn, snow, day and parking, in the order of the field tables in
// Populate.
inline constexpr int kModes = 5;
inline constexpr int kLevelsPerMode = 7;  // as many as the game has, so every level index is set up
inline constexpr const char* kLevelScene = "LevelTestScene";

// Every mode and level pair gets its own x, because the level part reaches at most 60 and modes
// lie 100 apart. Mode 2, level 3 starts at x = 230.
inline Vec3 StartPosition(int mode, int level) { return {mode * 100.0f + level * 10.0f, 0.5f, 5}; }
// Yaw also differs for each pair: the mode adds at most 20 degrees while levels are 30 apart. Mode
// 2, level 3 faces 100 degrees.
inline Quat StartRotation(int mode, int level) {
  return Quat::Euler(0, 30.0f * level + 5.0f * mode, 0);
}
// Start points have no negative coordinates, so a bus still found here was not placed by the
// set-up.
inline constexpr Vec3 kSceneBusPosition{-7, 0, -7};

class LevelSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::string_view name :
         {scenes_names::Night, scenes_names::Autumn, scenes_names::Snow, scenes_names::Day,
          scenes_names::BusGameScene, scenes_names::MenuScene})
      eng.RegisterScene(std::string(name), [](Scene&) {});
  }

  // Builds and loads the level scene; the store is read by the manager's set-up.
  void Build(std::function<void(Game_Managar&)> tweak = {}) {
    // The tweak is captured by value, so the scene builder does not depend on the lifetime of the
    // caller's argument.
    eng.BuildScene(kLevelScene, [this, tweak](Scene& s) { Populate(s, tweak); });
  }

  std::vector<std::string> Loaded() { return eng.scenes().loadedSceneNames(); }
  // Lets a test bracket a delayed load: still true just before the delay ends, while Loaded()
  // shows the new scenes just after it.
  bool LevelSceneLoaded() { return eng.runtime().loadedScene(kLevelScene) != nullptr; }

  // EXPECT_EQ cannot deduce a type from a bare braced list, so this turns one into a vector to
  // compare with the recorded calls.
  static std::vector<AdvertCall> Calls(std::initializer_list<AdvertCall> c) { return c; }

  TestEngine eng;
  // These pointers own nothing. The objects belong to the level scene, so do not follow them after
  // that scene has been unloaded.
  Game_Managar* gm = nullptr;
  GameObject* manager = nullptr;
  AudioSource* buttonClick = nullptr;
  AudioSource* music = nullptr;
  UiSlider* soundSlider = nullptr;
  UiSlider* musicSlider = nullptr;
  GameObject *completePanel = nullptr, *failPanel = nullptr, *controls = nullptr,
             *advertCover = nullptr, *loading = nullptr, *damageChance = nullptr,
             *redFade = nullptr, *snowObj = nullptr, *checkpointCollider = nullptr,
             *dropLast = nullptr;
  BoxCollider* checkpointBox = nullptr;
  UiText *chanceText = nullptr, *totalChance = nullptr, *rewardText = nullptr, *bonusText = nullptr,
         *totalText = nullptr;
  TextCount* rewardCount = nullptr;
  std::array<GameObject*, 3> buses{};
  std::array<VehicleController*, 3> vehicles{};
  // Indexed by mode first, then by level.
  std::array<std::array<GameObject*, kLevelsPerMode>, kModes> groups{};
  // What another component of the scene saw in its own set-up.
  bool observerSawInstance = false;
  // Stays at -1 when the observer found no manager; real modes start at 0.
  int observerSawMode = -1;

  const AudioClip nextClip{"next", 0.2f}, backClip{"back", 0.2f}, levelClip{"level", 0.2f};

 private:
  GameObject* Panel(Scene& s, const char* name, bool active) {
    GameObject& o = s.CreateObject(name);
    o.SetActive(active);
    return &o;
  }
  UiText* Text(Scene& s, const char* name, const char* value) {
    auto& t = s.CreateObject(name).AddComponent<UiText>();
    t.text = value;
    return &t;
  }

  void Populate(Scene& s, const std::function<void(Game_Managar&)>& tweak) {
    // Created before the manager: only the set-up order puts the manager first.
    auto& observer = s.CreateObject("Observer").AddComponent<RecordingComponent>();
    observer.onSetUp = [this] {
      Game_Managar* instance = Game_Managar::Instance.get();
      // Comparing with gm, which Populate has set by the time any set-up runs, rules out an
      // instance left from an earlier scene.
      observerSawInstance = instance != nullptr && instance == gm;
      observerSawMode = instance ? instance->Mode : -1;
    };

    manager = &s.CreateObject("GameManager");
    gm = &manager->AddComponent<Game_Managar>();
    // HornSource is not assigned here; the set-up is expected to find this source on the manager's
    // own object.
    manager->AddComponent<AudioSource>();  // the horn

    buttonClick = &s.CreateObject("ButtonClick").AddComponent<AudioSource>();
    // The two source volumes differ, so a slider that started from the wrong source would show the
    // wrong number.
    buttonClick->volume = 0.4f;
    music = &s.CreateObject("Music").AddComponent<AudioSource>();
    music->volume = 0.6f;
    soundSlider = &s.CreateObject("SoundSlider").AddComponent<UiSlider>();
    musicSlider = &s.CreateObject("MusicSlider").AddComponent<UiSlider>();

    completePanel = Panel(s, "LevelCompletePenal", false);
    failPanel = Panel(s, "LevelFailPenal", false);
    GameObject* pausePanel = Panel(s, "LevelPausePenal", false);
    controls = Panel(s, "UIAllControls", true);
    GameObject* fade = Panel(s, "CheckpointFadePenal", false);
    advertCover = Panel(s, "LoadingAdvertisementPanel", false);
    loading = Panel(s, "Loading", false);
    damageChance = Panel(s, "DamageChance", false);
    redFade = Panel(s, "CollisionRedFade", false);
    snowObj = Panel(s, "SnowObj", false);
    // Neither this object nor DropLast is wired to a manager field below, though the snow and
    // parking set-ups are expected to change them.
    checkpointCollider = Panel(s, "CheckpointCollider", true);
    checkpointBox = &checkpointCollider->AddComponent<BoxCollider>();
    checkpointBox->isTrigger = true;
    checkpointBox->SetEnabled(false);
    dropLast = Panel(s, "DropLast", true);

    chanceText = Text(s, "ChanceText", "");
    totalChance = Text(s, "TotalChance", "");
    rewardText = Text(s, "RewardText", "0");
    rewardCount = &rewardText->gameObject().AddComponent<TextCount>();
    // The count-up starts disabled, so finding it enabled later shows that the reward step turned
    // it on.
    rewardCount->SetEnabled(false);
    bonusText = Text(s, "BonusText", "0");
    totalText = Text(s, "TotalText", "0");

    for (int i = 0; i < 3; ++i) {
      GameObject& bus = s.CreateObject("Bus" + std::to_string(i));
      bus.transform().SetPosition(kSceneBusPosition);
      // The vehicle controller sits on a child, while AllBuses holds the parent. Whatever switches
      // the engine has to look below the bus object.
      GameObject& chassis = s.CreateObject("Chassis", &bus);
      vehicles[i] = &chassis.AddComponent<VehicleController>();
      buses[i] = &bus;
      gm->AllBuses.emplace_back(&bus);
    }

    // The position in this table is the mode number, and the table of start points below must keep
    // the same order. Swapping two entries would make groups[m] disagree with the mode that is
    // stored.
    std::array<std::vector<Ref<GameObject>>*, kModes> groupFields = {
        &gm->NightLevels, &gm->AutumnLevels, &gm->SnowLevels, &gm->DayLevels,
        &gm->AdventureBusParkingLevels};
    std::array<std::vector<Ref<GameObject>>*, kModes> pointFields = {
        &gm->NightLevelsPos, &gm->AutumnLevelsPos, &gm->SnowLevelsPos, &gm->DayLevelsPos,
        &gm->AdventureBusParkingLevelsPos};
    for (int m = 0; m < kModes; ++m) {
      for (int l = 0; l < kLevelsPerMode; ++l) {
        std::string suffix = std::to_string(m) + "_" + std::to_string(l);
        GameObject& group = s.CreateObject("Level" + suffix);
        // Groups start hidden, so an active one was shown by the set-up.
        group.SetActive(false);
        groups[m][l] = &group;
        groupFields[m]->emplace_back(&group);
        GameObject& point = s.CreateObject("Start" + suffix);
        point.transform().SetPositionAndRotation(StartPosition(m, l), StartRotation(m, l));
        pointFields[m]->emplace_back(&point);
      }
    }

    gm->LevelCompletePenal = completePanel;
    gm->LevelFailPenal = failPanel;
    gm->LevelPausePenal = pausePanel;
    gm->UIAllControls = controls;
    gm->CheckpointFadePenal = fade;
    gm->LoadingAdvertisementPanel = advertCover;
    gm->Loading = loading;
    gm->SnowObj = snowObj;
    gm->DamageChance = damageChance;
    gm->CollisionRedFade = redFade;
    gm->ChanceText = chanceText;
    gm->TotalChance = totalChance;
    gm->RewardText = rewardText;
    gm->BonusText = bonusText;
    gm->TotalText = totalText;
    gm->SoundSlider = soundSlider;
    gm->MusicSlider = musicSlider;
    gm->MusicSound = music;
    gm->ButtonClick = buttonClick;
    gm->NextBtnClip = nextClip;
    gm->BackBtnClip = backClip;
    gm->LevelBtnClip = levelClip;
    gm->BusHorns = {{"horn1", 1.0f}};
    // Runs last so that a tweak can override any wiring above, yet still before the manager is set
    // up.
    if (tweak) tweak(*gm);
  }
};

}  // namespace bl::test
