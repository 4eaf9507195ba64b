/*
 * Builds the garage menu: a stand of buses in front of a camera, and a canvas of panels that one
 * Menu_Manager works. The manager is created first, and each build step then makes its objects and
 * stores them in the manager's fields, while the buttons call back into the manager. Buses,
 * prices, mode buttons and level buttons are matched by position alone, so their lists must be
 * filled in the same order. The main panel is the only menu panel left switched on, which makes it
 * the one the scene opens on.
 */
#include "scenes/garage_scene.h"

#include <functional>
#include <string>
#include <vector>

#include "menus/menu_manager.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "presentation/scene_behaviours.h"
#include "presentation/ui_effects.h"
#include "scenes/build_helpers.h"
#include "scenes/bus_vehicle_builder.h"
#include "scenes/sound_rig.h"
#include "scenes/ui_builder.h"
#include "shell/garage_levels.h"
#include "shell/keys.h"

namespace bl::scenes {

namespace {

using namespace ui;

const Color kBlue = Rgba(40, 120, 220);
const Color kGreen = Rgba(40, 170, 90);
const Color kOrange = Rgba(240, 150, 30);
const Color kDim = Rgba(10, 16, 30, 0.8f);
constexpr const char* kLinkUrl = "https://busline.example/more-games";
constexpr const char* kPromotionUrl = "https://busline.example/promotions";

// Working set of one build. It is a local of BuildGarageScene and is gone when that returns, so a
// button callback must not capture it or use its members: callbacks hold a Ref, a plain index, or
// go through Bind on the manager.
struct Garage {
  Scene& s;
  Engine& e;
  Menu_Manager& mm;
  GameObject& canvas;

  UiButton& Btn(GameObject& parent, std::string name, std::string label, Vec2 pos, Vec2 size,
                std::function<void()> fn, const Sprite& sprite = sprites::Button,
                Color color = kBlue) {
    return ClickButton(s, parent, std::move(name), std::move(label), pos, size, std::move(fn),
                       sprite, color);
  }

  // Appends to a list, so each panel that shows the balance has its own text; the main panel and
  // the garage panel both add one.
  void Coins(GameObject& parent, std::string name) {
    mm.CoinsText.push_back(&CoinCount(s, parent, std::move(name)));
  }

  // An offer panel: shown by the menu, closed by its own button.
  Ref<GameObject> Offer(std::string name, std::string title) {
    // The name is passed on as a copy, not moved, because the close button's name is derived from
    // it further down.
    GameObject& p = Panel(s, canvas, name, kDim, false);
    Image(s, p, "Frame", {0, 0}, {1000, 560}, sprites::Panel, Rgba(40, 30, 70));
    Text(s, p, "Title", std::move(title), {0, 170}, {900, 90}, 56);
    Text(s, p, "Body", "Coming soon to the shop.", {0, 40}, {900, 60}, 36, Rgba(200, 200, 220));
    // The button keeps this handle, not the panel's address, so a press after the panel is gone
    // does nothing.
    Ref<GameObject> ref = &p;
    Btn(p, garage_names::CloseOf(name), "CLOSE", {0, -170}, {300, 100}, [ref] {
      if (GameObject* o = ref.get()) o->SetActive(false);
    });
    return ref;
  }

  // Builds what stands behind the canvas: sky, light, floor, buses, camera and sound. It also
  // fills the manager's bus and price lists.
  void World() {
    Environment env;
    env.name = "Menu";
    env.skyTop = {0.2f, 0.25f, 0.4f, 1};
    env.skyHorizon = {0.6f, 0.62f, 0.7f, 1};
    // Fog takes the horizon's colour, so distant floor fades into the sky without an edge.
    env.fog = env.skyHorizon;
    e.graphics().environment = env;
    GameObject& sun = s.CreateObject("GarageSun");
    sun.transform().SetRotation(Quat::LookRotation({-0.4f, -1, 0.3f}));
    auto& l = sun.AddComponent<Light>();
    l.type = LightType::Directional;
    // The slab is 1 high and centred at -0.5, which puts its top at height 0, where the buses
    // stand.
    Shape(Place(s, "GarageFloor", nullptr, {0, -0.5f, 0}), MeshShape::Box, {80, 1, 80},
          MakeMaterial("GarageFloor", {0.4f, 0.42f, 0.45f, 1}, "concrete"));

    // Each bus in the skin it will wear: the showroom's livery in its paint. The
    // level paints with skin 0 when the stored one is out of range, and so does the garage.
    int skin = e.store().GetInt(keys::TruckSkin);
    // Valid skins are 0 to 3, so a stored 4 is shown as 0. Only this local value changes; the
    // stored one is left as it is.
    if (skin < 0 || skin > 3) skin = 0;
    // One parent for all the buses, which also lets the camera's mover be given a single root
    // whichever bus is showing.
    GameObject& stand = s.CreateObject("BusStand");
    for (int i = 0; i < kGarageBuses; ++i) {
      // All the buses share one spot and one angle, so no more than one may be active at a time.
      GameObject& bus =
          Place(s, "GarageBus" + std::to_string(i), &stand, {}, Quat::AngleAxis(-35, Vec3::Up()));
      Model(bus, kBusModels[i], {BusSkinPaint(i, skin), BusSeatPaint(i, skin)});
      // Bus 0 is the one shown when the scene is built; the others exist but are switched off.
      bus.SetActive(i == 0);
      mm.Buses.push_back(&bus);
    }
    // Same order as the bus list: Buses[2] costs BusesPrice[2], which is 3000, and bus 0 costs
    // nothing.
    mm.BusesPrice.assign(std::begin(kGarageBusPrices), std::end(kGarageBusPrices));

    const Vec3 at{10, 3.5f, 10};
    GameObject& cam = s.CreateObject("GarageCamera");
    cam.transform().SetPosition(at);
    // Target minus position gives the view direction: from (10, 3.5, 10) to a point 1.4 above the
    // stand is (-10, -2.1, -10), a slight look down.
    cam.transform().SetRotation(Quat::LookRotation(Vec3{0, 1.4f, 0} - at));
    cam.AddComponent<Camera>();
    cam.AddComponent<CameraMove2>().vehicleRoot = &stand;

    GameObject& sounds = s.CreateObject("Button_Sound");
    sounds.AddComponent<AudioSource>().clip = AudioClip{"click", 0.2f};
    GameObject& music = s.CreateObject("GarageMusic");
    auto& src = music.AddComponent<AudioSource>();
    src.clip = AudioClip{"music_menu", 30};
    // With looping and play-on-enable set, the music needs no call to start it. The music group
    // keeps it apart from the button click.
    src.loop = true;
    src.playOnEnable = true;
    src.group = AudioGroup::Music;
    AddStoredAudioLevels(s);
  }

  // The other menu panels are switched off as they are built; this one is not.
  void MainPanel() {
    GameObject& p = FillNode(s, canvas, "MainPenal");
    mm.MainPenal = &p;
    Text(s, p, "GarageTitle", "BUS GARAGE", {-420, 420}, {700, 110}, 72, Color::White(),
         TextAlign::MiddleLeft);
    Coins(p, "MainCoinsText");
    Btn(p, std::string(garage_names::Play), "PLAY", {0, -380}, {440, 140},
        Bind(mm, &Menu_Manager::PlayBtn), sprites::Button, kGreen);
    // Back to the showroom through the menu's own loading (it loads build position 2).
    Btn(p, std::string(garage_names::Showroom), "SHOWROOM", {-520, -380}, {340, 120},
        Bind(mm, &Menu_Manager::CallLoading));
    UiButton& sound = Btn(p, std::string(garage_names::Sound), "", {740, 330}, {110, 110},
                          Bind(mm, &Menu_Manager::SoundSetting), sprites::SoundOn);
    // The manager gets the button's own image and both icons, so it can swap the icon in place.
    // The button is built with the "on" icon.
    mm.SoundBtnImg = sound.gameObject().GetComponent<UiImage>();
    mm.SoundOn = sprites::SoundOn;
    mm.SoundOff = sprites::SoundOff;
    Btn(p, std::string(garage_names::Quit), "", {-860, 460}, {110, 110},
        Bind(mm, &Menu_Manager::QuitGame), Sprite{"close", {110, 110}, SpriteIcon::Close},
        Rgba(200, 60, 60));
    // OpenUrl needs an argument, which a bare method pointer cannot carry, so a small lambda
    // supplies the address.
    Btn(p, std::string(garage_names::Link), "", {860, 330}, {110, 110},
        Bind(mm, [](Menu_Manager& m) { m.OpenUrl(kLinkUrl); }), sprites::Link);

    UiText& hint =
        Text(s, p, "MenuInstructionText", "", {0, -250}, {1200, 60}, 34, Rgba(220, 220, 235));
    hint.gameObject().AddComponent<MenuInstructionText>().Str =
        "Pick a bus, then a mode and a level.";

    // Two promotions, one shown at a time.
    GameObject& promos = s.CreateObject("Custom_Ad_Script", &p);
    auto& ads = promos.AddComponent<Custom_Ad_Script>();
    // A handle, because the promotion buttons keep it in their click callbacks, long after this
    // method has returned.
    Ref<Custom_Ad_Script> adsRef = &ads;
    // Capturing by reference is fine for this helper, as it runs only inside this method. The
    // click callback inside it is stored in the button and therefore captures the handle by value.
    auto promo = [&](const char* name, const char* label, Color color) {
      // Both promotions are built at the same place, so showing both would lay one over the other.
      UiButton& b = Btn(
          p, name, label, {720, -420}, {320, 120},
          [adsRef] {
            if (Custom_Ad_Script* a = adsRef.get()) a->OpenUrl(kPromotionUrl);
          },
          sprites::Button, color);
      return Ref<GameObject>(&b.gameObject());
    };
    ads.AD1 = promo("AD1", "NEW GAME!", kOrange);
    ads.AD2 = promo("AD2", "TRY THIS!", Rgba(150, 80, 200));
  }

  // Buy and Select have the same place and size, so they have to take turns. Buy starts hidden and
  // Select starts shown.
  void GaragePanel() {
    GameObject& p = FillNode(s, canvas, "GaragePenal");
    p.SetActive(false);
    mm.GaragePenal = &p;
    Coins(p, "GarageCoinsText");
    Text(s, p, "GaragePanelTitle", "CHOOSE YOUR BUS", {0, 395}, {900, 90}, 60);
    Btn(p, std::string(garage_names::GarageBack), "", {-860, 460}, {110, 110},
        Bind(mm, &Menu_Manager::BackToMain), sprites::Back);
    Btn(p, std::string(garage_names::NextBus), "", {720, 0}, {150, 150},
        Bind(mm, &Menu_Manager::NextBus), sprites::ArrowRight);
    UiImage& priceIcon = Image(s, p, "BusPriceIcon", {-130, -300}, {64, 64}, sprites::Coin);
    UiText& price = Text(s, p, "BusPriceText", "", {40, -300}, {240, 70}, 48, Rgba(255, 215, 64),
                         TextAlign::MiddleLeft);
    mm.BusPriceText = &price;
    UiButton& buy = Btn(p, std::string(garage_names::BuyBus), "BUY", {0, -420}, {340, 110},
                        Bind(mm, &Menu_Manager::BuyBus), sprites::Button, kOrange);
    buy.gameObject().SetActive(false);  // the stored bus is an owned one
    mm.BuyBusBtn = &buy.gameObject();
    // The menu writes the price only for a bus on sale; an owned bus shows no price.
    auto& priced = p.AddComponent<ShownWith>();
    // The buy button leads and the coin icon and price follow it, so the manager need only switch
    // the button.
    priced.leader = &buy.gameObject();
    priced.followers = {&priceIcon.gameObject(), &price.gameObject()};
    mm.SelectBusBtn = &Btn(p, std::string(garage_names::SelectBus), "SELECT", {0, -420}, {340, 110},
                           Bind(mm, &Menu_Manager::SelectBus), sprites::Button, kGreen)
                           .gameObject();
    GameObject& zoom = FillNode(s, p, "GarageZoomFade");
    auto& anim = zoom.AddComponent<Animator>();
    anim.AddState("GarageZoomFade", 0.4f);
    mm.GarageZoomFade = &anim;
  }

  void ModesPanel() {
    GameObject& p = FillNode(s, canvas, "ModesPenal");
    p.SetActive(false);
    mm.ModesPenal = &p;
    Text(s, p, "GarageModesTitle", "SELECT MODE", {0, 395}, {900, 90}, 60);
    Btn(p, std::string(garage_names::ModesBack), "", {-860, 460}, {110, 110},
        Bind(mm, &Menu_Manager::BackToGarage), sprites::Back);
    // The order is the mode number: the position in this array is what SelectMode receives and
    // what picks the level panel.
    const char* labels[kGarageModes] = {"CAREER", "AIRPORT", "CHECKPOINT", "CITY PARKING",
                                        "ADVENTURE PARKING"};
    std::vector<UiButton*> row;
    for (int mode = 0; mode < kGarageModes; ++mode) {
      // Centres run from -720 in steps of 360, so mode 4 sits at 720 and the row is centred.
      // Buttons 320 wide leave gaps of 40.
      UiButton& b = Btn(p, garage_names::Mode(mode), labels[mode], {-720 + mode * 360.0f, 0},
                        {320, 260}, Bind(mm, [mode](Menu_Manager& m) { m.SelectMode(mode); }));
      row.push_back(&b);
      // Modes 1, 2 and 4 carry their lock badge as child 1 (child 0 is the label).
      if (mode == 1 || mode == 2 || mode == 4) {
        // Must be the first thing added to the button after its label, or it would not be child 1.
        UiImage& badge = Image(s, b.gameObject(), "LockBadge", {110, 90}, {80, 80}, sprites::Lock);
        // The badge takes no presses, so a tap on it still reaches the mode button beneath.
        badge.raycastTarget = false;
        badge.gameObject().SetActive(false);
      }
      mm.AllModesBtn.push_back(&b);
    }
    // Called after the loop because it needs the whole row at once.
    SameLabelSize(row);
  }

  void LevelPanels() {
    mm.LevelStatusLock = sprites::Lock;
    mm.LevelStatusActive = sprites::Unlock;
    // Maps a mode number to the manager's button list for it. The order must match the mode labels
    // and garage_levels::Family; swapping two entries would put one family's buttons in another's
    // list.
    std::vector<Ref<UiButton>>* families[kGarageModes] = {&mm.CareerBtn, &mm.AirportBtn,
                                                          &mm.CheckpointBtn, &mm.ModernParkingBtn,
                                                          &mm.AdventureParkingBtn};
    for (int mode = 0; mode < kGarageModes; ++mode) {
      GameObject& p = FillNode(s, canvas, "LevelsPenal" + std::to_string(mode));
      p.SetActive(false);
      mm.LevelsPenal.push_back(&p);
      Text(s, p, "Title", "SELECT LEVEL", {0, 395}, {900, 90}, 60);
      Btn(p, garage_names::LevelsBack(mode), "", {-860, 460}, {110, 110},
          Bind(mm, &Menu_Manager::BackToModePenal), sprites::Back);
      // One button per level of the family (shell/garage_levels).
      const int count = static_cast<int>(garage_levels::Family(mode).size());
      for (int i = 0; i < count; ++i) {
        // Five columns, 320 apart, in two rows. Index 7 is column 2 of the second row, at (0,
        // -180). The grid has room for ten: index 10 would land on the place of index 5.
        const Vec2 pos{-640 + (i % 5) * 320.0f, i < 5 ? 120.0f : -180.0f};
        // The label counts from 1 while the name and SelectLevel count from 0, so the button
        // reading "1" selects level 0. The press passes the level only, not the mode.
        UiButton& b = Btn(p, garage_names::Level(mode, i), std::to_string(i + 1), pos, {220, 220},
                          Bind(mm, [i](Menu_Manager& m) { m.SelectLevel(i); }), sprites::Button,
                          Color::White());
        // The menu tints an open level white and a closed one gray: a dark number reads on both.
        b.gameObject().FindChild("Label")->GetComponent<UiText>()->color = Rgba(30, 40, 62);
        UiImage& status = Image(s, b.gameObject(), "Status", {70, 70}, {64, 64}, sprites::Lock);
        status.raycastTarget = false;
        // The first three families' unlocked buttons bob gently.
        if (mode <= 2) {
          auto& bob = b.gameObject().AddComponent<AnimatedObject>();
          bob.isMoving = true;
          bob.isPingPong = true;
          bob.moveDistance = {0, 8, 0};
          bob.speed = 16;
          // Fully set up but switched off, so a button keeps still until its bobbing is enabled.
          bob.SetEnabled(false);
        }
        families[mode]->push_back(&b);
      }
    }
  }

  // The panels here end in three ways. Offers and the low-coins panel have a close button, the
  // congratulation and the fake loading panel carry a delay component, and LoadingPenal has
  // neither, so whoever shows it must also take it down.
  void Overlays() {
    mm.BuyAllBusesOfferPenal = Offer("BuyAllBusesOfferPenal", "ALL BUSES OFFER");
    {
      // Built by hand and not through Offer, because it has an extra text for the manager to fill.
      // Its close button still follows the CloseOf naming rule.
      GameObject& low = Panel(s, canvas, "LowCoinsPenal", kDim, false);
      Image(s, low, "Frame", {0, 0}, {1000, 560}, sprites::Panel, Rgba(30, 44, 72));
      Text(s, low, "Title", "NOT ENOUGH COINS", {0, 170}, {900, 90}, 56);
      mm.LowCoinsText =
          &Text(s, low, "LowCoinsText", "", {0, 60}, {900, 60}, 38, Rgba(255, 215, 64));
      Text(s, low, "Body", "Finish levels to earn more coins.", {0, -10}, {900, 50}, 32,
           Rgba(200, 200, 220));
      Ref<GameObject> ref = &low;
      Btn(low, garage_names::CloseOf("LowCoinsPenal"), "OK", {0, -170}, {300, 100}, [ref] {
        if (GameObject* o = ref.get()) o->SetActive(false);
      });
      mm.LowCoinsPenal = ref;
    }
    mm.BuyAllModesOfferPenal = Offer("BuyAllModesOfferPenal", "ALL MODES OFFER");
    mm.BuyAllGameOfferPenal = Offer("BuyAllGameOfferPenal", "WHOLE GAME OFFER");
    mm.Buy2ndModeOffer = Offer("Buy2ndModeOffer", "UNLOCK AIRPORT");
    mm.Buy3rdModeOffer = Offer("Buy3rdModeOffer", "UNLOCK CHECKPOINT");
    mm.Buy5thModeOffer = Offer("Buy5thModeOffer", "UNLOCK ADVENTURE PARKING");

    GameObject& congrats =
        Panel(s, canvas, "GarageCongratulationFade", Rgba(20, 120, 60, 0.6f), false);
    // The tint covers the canvas but takes no presses, so the menu beneath stays usable while it
    // shows.
    congrats.GetComponent<UiImage>()->raycastTarget = false;
    Text(s, congrats, "Text", "CONGRATULATIONS!", {0, 0}, {1200, 120}, 80);
    congrats.AddComponent<EnableFalseAfterDelay>().delay = 1.5f;
    mm.GarageCongratulationFade = &congrats;

    GameObject& fake = Panel(s, canvas, "LoadingFakePenal", Rgba(18, 32, 58), false);
    Text(s, fake, "Text", "Loading...", {0, 0}, {900, 100}, 64);
    fake.AddComponent<EnableFalseAfterDelay>().delay = 1.0f;
    mm.LoadingFakePenal = &fake;

    GameObject& loading = Panel(s, canvas, "LoadingPenal", Rgba(18, 32, 58), false);
    Text(s, loading, "Text", "Loading...", {0, 0}, {900, 100}, 64);
    mm.LoadingPenal = &loading;
  }
};

}  // namespace

// The manager and the canvas must exist before the steps run, since Garage holds references to
// both and each step writes into the manager.
void BuildGarageScene(Scene& scene) {
  GameObject& root = scene.CreateObject("Menu_Manager");
  auto& mm = root.AddComponent<Menu_Manager>();
  GameObject& canvas = Canvas(scene, "GarageCanvas");
  Garage g{scene, root.engine(), mm, canvas};
  g.World();
  g.MainPanel();
  g.GaragePanel();
  g.ModesPanel();
  g.LevelPanels();
  g.Overlays();
}

}  // namespace bl::scenes
