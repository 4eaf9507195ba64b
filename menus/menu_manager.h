#pragma once
// The garage menu: main panel, a garage of six buses bought with coins and confirmed, a modes
// panel whose modes 1, 2 and 4 stay closed until a level family is far enough, one level panel
// per mode, the sound button, coin texts and three offer panels shown on a rota.
//
// Hooks:
//   OnSetUp   time scale 1, the stored mute, the five level families, the lock badges, the
//             offer rota, the stored bus on show and the coin texts; bus 0 is always owned.
//
// Level buttons: a UiButton with a tinted UiImage on its object and a status icon image as
// child 1; the career, airport and checkpoint buttons also carry an AnimatedObject. Mode
// buttons 1, 2 and 4 carry their lock badge as child 1.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/object.h"
#include "platform/sequence.h"
#include "platform/ui.h"

namespace bl {

class Menu_Manager : public Component {
 public:
  Ref<GameObject> MainPenal;
  Ref<GameObject> ModesPenal;
  Ref<GameObject> GaragePenal;
  Ref<Animator> GarageZoomFade;
  Ref<GameObject> GarageCongratulationFade;
  Ref<GameObject> BuyAllBusesOfferPenal;
  Ref<GameObject> LowCoinsPenal;  // shown when a bus costs more than the balance
  Ref<UiText> LowCoinsText;       // on it: the price and the coins missing
  Ref<GameObject> BuyAllModesOfferPenal;
  Ref<GameObject> BuyAllGameOfferPenal;
  Ref<GameObject> Buy2ndModeOffer;
  Ref<GameObject> Buy3rdModeOffer;
  Ref<GameObject> Buy5thModeOffer;
  Ref<GameObject> BuyBusBtn;
  Ref<GameObject> SelectBusBtn;
  std::vector<Ref<GameObject>> LevelsPenal;  // per mode 0 to 4
  std::vector<Ref<GameObject>> Buses;        // per bus number 0 to 5
  std::vector<int> BusesPrice;               // per bus number
  std::vector<Ref<UiText>> CoinsText;
  Ref<UiText> BusPriceText;
  std::vector<Ref<UiButton>> CareerBtn;
  std::vector<Ref<UiButton>> AirportBtn;
  std::vector<Ref<UiButton>> CheckpointBtn;
  std::vector<Ref<UiButton>> ModernParkingBtn;
  std::vector<Ref<UiButton>> AdventureParkingBtn;
  std::vector<Ref<UiButton>> AllModesBtn;  // per mode; 1, 2 and 4 carry a lock badge
  Sprite LevelStatusLock;
  Sprite LevelStatusActive;
  Ref<UiImage> SoundBtnImg;
  Sprite SoundOn;
  Sprite SoundOff;
  int BusNumber = 0;  // the bus on show
  Ref<GameObject> LoadingPenal;
  Ref<GameObject> LoadingFakePenal;

  void OnSetUp() override;

  void UpdateCoins();
  void PlayBtn();
  void BackToMain();
  void NextBus();
  void BuyBus();
  void SelectBus();
  void BackToGarage();
  void SelectMode(int Mode);
  void BackToModePenal();
  void SelectLevel(int lvl);
  void CallLoading();
  void SoundSetting();
  void QuitGame();
  void OpenUrl(std::string str);

  // Loading panel, 5 s, then the chosen level (or, from CallLoading, build position 2).
  Sequence LoadLevel();

 private:
  void ShowLevelFamily(const std::vector<Ref<UiButton>>& family, std::string_view key,
                       bool animated);
  void ShowBadge(int mode);
  void ShowBus();

  struct ChosenLevel {
    int busMode, level;
  };
  std::optional<ChosenLevel> chosen_;  // what the load sequence starts
};

// Plays the shared click sound (the object named "Button_Sound") when its object is pressed.
class Button_Sound : public Component {
 public:
  bool AcceptsPointer() const override { return true; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override {}
};

// Shows one of two promotions, alternating at every set-up.
class Custom_Ad_Script : public Component {
 public:
  Ref<GameObject> AD1;
  Ref<GameObject> AD2;
  void OnSetUp() override;
  void OpenUrl(std::string str);
};

// Writes Str into the UiText of its object at every activation.
class MenuInstructionText : public Component {
 public:
  std::string Str;
  void OnEnable() override;
};

}  // namespace bl
