/*
 * Builds the start-up splash, the first loading screen and the one-object cargo start scene. The
 * first two share Backdrop for their look, and each scene gets one component that does its real
 * work. On the loading screen the bar and Main_Loading run side by side without knowing of each
 * other: the bar only shows time passing.
 */
#include "scenes/startup_scenes.h"

#include <string>

#include "platform/engine.h"
#include "platform/render.h"
#include "runtime/advert_startup.h"
#include "scenes/ui_builder.h"
#include "shell/load_aditive_scene.h"
#include "shell/main_loading.h"

namespace bl::scenes {

namespace {

using namespace ui;

// Fills its image over the loading screen's six seconds, so the wait reads as progress.
class LoadingBarFill : public Component {
 public:
  // Has to match the wait in Main_Loading, which is timed separately; changing it here alters only
  // the bar. It is also a divisor, so it must stay above zero.
  float seconds = 6;
  void OnSetUp() override {
    image_ = gameObject().GetComponent<UiImage>();
    startedAt_ = engine().time().time();
  }
  void OnUpdate() override {
    // With 6 seconds, 1.5 s after set-up gives a fill of 0.25; from 6 s on the clamp holds it at
    // 1.
    if (UiImage* img = image_.get())
      img->fillAmount =
          Clamp01(static_cast<float>((engine().time().time() - startedAt_) / seconds));
  }

 private:
  Ref<UiImage> image_;
  double startedAt_ = 0;
};

void Backdrop(Scene& scene, GameObject& canvas, const std::string& title, const std::string& line) {
  GameObject& bg = Panel(scene, canvas, "Backdrop", Rgba(18, 32, 58));
  // The backdrop is decoration and must not catch presses meant for other controls.
  bg.GetComponent<UiImage>()->raycastTarget = false;
  Image(scene, canvas, "BusIcon", {0, 170}, {220, 220}, Sprite{"bus", {220, 220}, SpriteIcon::Bus},
        Rgba(255, 200, 40));
  Text(scene, canvas, "Title", title, {0, 0}, {1400, 120}, 96, Rgba(255, 255, 255));
  Text(scene, canvas, "Subtitle", line, {0, -110}, {1400, 60}, 40, Rgba(180, 200, 230));
}

}  // namespace

void BuildAdvertStartupScene(Scene& scene) {
  GameObject& canvas = Canvas(scene, "StartupCanvas");
  Backdrop(scene, canvas, BL_GAME_TITLE, "");
  GameObject& ads = scene.CreateObject("AdvertStartup");
  ads.AddComponent<rt::AdvertStartup>();
}

void BuildFirstLoadingScene(Scene& scene) {
  GameObject& canvas = Canvas(scene, "LoadingCanvas");
  Backdrop(scene, canvas, BL_GAME_TITLE, "Loading...");
  Image(scene, canvas, "LoadingBarBack", {0, -240}, {900, 36},
        Sprite{"bar", {900, 36}, SpriteIcon::Panel}, Rgba(40, 50, 70));
  UiImage& bar = Image(scene, canvas, "LoadingBar", {0, -240}, {900, 36},
                       Sprite{"bar_fill", {900, 36}, SpriteIcon::Fill}, Rgba(255, 200, 40));
  bar.fillAmount = 0;
  // Goes on the bar's own object, because LoadingBarFill looks for its UiImage there.
  bar.gameObject().AddComponent<LoadingBarFill>();
  GameObject& loader = scene.CreateObject("Main_Loading");
  loader.AddComponent<Main_Loading>();
}

void BuildCargoStartScene(Scene& scene) {
  GameObject& o = scene.CreateObject("LoadAditiveScene");
  o.AddComponent<LoadAditiveScene>();
}

}  // namespace bl::scenes
