/*
 * Builds the main menu in code: a 3D showroom around a bus, the panels drawn over it and the
 * menu's sounds. BuildMenuScene creates the controllers, then runs the Showroom steps in order,
 * and those steps hand references to what they make to MainMenuController, ModeEntryMenu and
 * Settings. At run time the buttons call these controllers; for parking and cargo, ModeEntryMenu
 * stores the chosen mode and level, shows the loading panel and loads the scenes after a short
 * wait. Small helper components keep the seat paint, the level pager and the sound icons in step
 * with state held elsewhere.
 */
#include "scenes/menu_scene.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menus/levels_scroll_snap_rect.h"
#include "menus/main_menu_controller.h"
#include "menus/menu_manager.h"
#include "menus/settings.h"
#include "menus/share.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "presentation/scene_behaviours.h"
#include "presentation/ui_effects.h"
#include "scenes/build_helpers.h"
#include "scenes/bus_vehicle_builder.h"
#include "scenes/sound_rig.h"
#include "scenes/startup_scenes.h"
#include "scenes/ui_builder.h"
#include "shell/keys.h"
#include "shell/scene_flow.h"

namespace bl::scenes {

// ------------------------------------------------------------------------ parking and cargo

namespace {

// An empty reference is skipped, so a panel that was not wired does not stop the ones after it
// from switching.
void Show(const Ref<GameObject>& obj, bool on) {
  if (GameObject* o = obj.get()) o->SetActive(on);
}

// Unlock key of a cargo environment, in the cargo flow's numbering.
std::string_view CargoUnlockKey(int mode) {
  // An unknown mode ends in an empty key, which the callers below use as their test for "no such
  // environment".
  switch (mode) {
    case keys::kCargoModeAutumn:
      return keys::UnlockAutumn;
    case keys::kCargoModeSnow:
      return keys::UnlockSnow;
    case keys::kCargoModeNight:
      return keys::UnlockNight;
    case keys::kCargoModeDay:
      return keys::UnlockDay;
    default:
      return {};
  }
}

}  // namespace

void ModeEntryMenu::PlayClick() {
  if (AudioSource* s = Click.get()) s->PlayOneShot(ClickClip);
}

// Reopens the cargo panel directly when a cargo environment was handed over for this visit to the
// menu. Without one, or with a number that has no unlock key, the panels stay as they were built.
void ModeEntryMenu::OnSetUp() {
  const std::optional<int> played = scene_flow::TakeCargoPanelReturn(engine());
  if (!played || CargoUnlockKey(*played).empty()) return;
  CargoMode = *played;
  Show(ModesPanel, false);
  Show(CargoPanel, true);
  // Repaints the level buttons and environment images for this mode; showing the panel alone does
  // not refresh them.
  SelectCargoEnvironment(CargoMode);
}

void ModeEntryMenu::OpenParking() {
  PlayClick();
  Show(ModesPanel, false);
  Show(ParkingPanel, true);
}

void ModeEntryMenu::OpenCargo() {
  PlayClick();
  Show(ModesPanel, false);
  Show(CargoPanel, true);
  // CargoMode keeps the last environment chosen, so reopening the panel returns to it with its
  // locks read afresh from the store.
  SelectCargoEnvironment(CargoMode);
}

// Serves the back buttons of both the parking and the cargo panel, so it hides both without asking
// which one was open.
void ModeEntryMenu::BackToModes() {
  PlayClick();
  Show(ParkingPanel, false);
  Show(CargoPanel, false);
  Show(ModesPanel, true);
}

// Stores the choice, swaps the panel for the loading cover and starts the delayed load. Level
// numbers count from 0, while the buttons show them from 1.
void ModeEntryMenu::SelectParkingLevel(int level) {
  if (level < 0) {
    engine().log().Write("ModeEntryMenu: no parking level " + std::to_string(level));
    return;
  }
  PlayClick();
  Store& store = engine().store();
  // Mode and level go into the store before the load starts, because the load call itself is given
  // no level number.
  store.SetInt(keys::Mode, keys::kBusModeParking);
  store.SetInt(keys::MyLevel, level);
  Show(ParkingPanel, false);
  Show(LoadingPanel, true);
  StartSequence("LoadParking", LoadParking());
}

// Keeps the loading panel up for kLoadDelayS before the scenes change. Parking uses the day
// environment together with the bus game scene, whatever environment was picked elsewhere.
Sequence ModeEntryMenu::LoadParking() {
  co_await Wait(kLoadDelayS);
  scene_flow::LoadLevelScenes(engine(), scenes_names::Day, scenes_names::BusGameScene);
}

// Makes one environment current and repaints the panel for it: which level buttons are open, and
// which environment image is highlighted. An unknown number is logged and leaves the earlier
// choice in place.
void ModeEntryMenu::SelectCargoEnvironment(int mode) {
  const std::string_view key = CargoUnlockKey(mode);
  if (key.empty()) {
    engine().log().Write("ModeEntryMenu: no cargo environment " + std::to_string(mode));
    return;
  }
  CargoMode = mode;
  // The stored number is the highest open level index, not a count: with 1 stored, buttons 0 and 1
  // are open and button 2 is locked.
  const int unlocked = engine().store().GetInt(key);
  for (size_t i = 0; i < CargoLevelButtons.size(); ++i) {
    UiButton* b = CargoLevelButtons[i].get();
    if (!b) continue;
    const bool open = static_cast<int>(i) <= unlocked;
    // The flag blocks the click and the colour shows why; SelectCargoLevel repeats the check
    // against the store.
    b->interactable = open;
    if (auto* img = b->gameObject().GetComponent<UiImage>())
      img->color = open ? ui::Rgba(40, 150, 90) : ui::Rgba(90, 90, 100);
  }
  // An image's position in the list is its environment number, so the order in which CargoPanel
  // adds them must follow the cargo numbering.
  for (size_t i = 0; i < CargoEnvironmentImages.size(); ++i)
    if (UiImage* img = CargoEnvironmentImages[i].get())
      img->color = static_cast<int>(i) == mode ? ui::Rgba(240, 160, 30) : ui::Rgba(40, 120, 220);
}

// Starts a cargo level if it is open in the current environment, using the same limit as the
// buttons: with 1 stored, level 1 starts and level 2 is logged and refused.
void ModeEntryMenu::SelectCargoLevel(int level) {
  const std::string_view key = CargoUnlockKey(CargoMode);
  Store& store = engine().store();
  if (key.empty() || level < 0 || level > store.GetInt(key)) {
    engine().log().Write("ModeEntryMenu: cargo level " + std::to_string(level) +
                         " is not open in environment " + std::to_string(CargoMode));
    return;
  }
  PlayClick();
  // Written in the cargo numbering. LoadCargo reads it back after the wait instead of using
  // CargoMode.
  store.SetInt(keys::Mode, CargoMode);
  store.SetInt(keys::MyLevel, level);
  Show(CargoPanel, false);
  Show(LoadingPanel, true);
  StartSequence("LoadCargo", LoadCargo());
}

// Loads the environment that belongs to the stored mode and puts the cargo start scene on top of
// it.
Sequence ModeEntryMenu::LoadCargo() {
  co_await Wait(kLoadDelayS);
  Engine& e = engine();
  const auto env = scene_flow::CargoEnvironmentScene(e.store().GetInt(keys::Mode));
  // A mode without an environment scene ends the sequence here, before either load is requested.
  if (!env) co_return;
  // The order matters: the single load replaces what is open, so the additive scene has to be
  // requested after it.
  e.scenes().LoadScene(*env, LoadMode::Single);
  e.scenes().LoadScene(scene_ids::CargoStart, LoadMode::Additive);
}

// ----------------------------------------------------------------------------- the builder

namespace {

using namespace ui;

const Color kBlue = Rgba(40, 120, 220);
const Color kGreen = Rgba(40, 170, 90);
const Color kOrange = Rgba(240, 150, 30);
const Color kGray = Rgba(90, 90, 100);
// The see-through dark tint behind dialogs, which leaves the menu faintly visible around the
// frame.
const Color kDim = Rgba(10, 16, 30, 0.78f);
// Settings choices: a chosen one lit, the others dark, so white icons read on both.
const Color kChoiceOn = Rgba(230, 140, 20);
const Color kChoiceOff = Rgba(48, 66, 104);
const Color kIconLit = Rgba(255, 205, 50);
const Color kIconDim = Rgba(150, 156, 172);

constexpr const char* kLinkUrl = "https://busline.example/more-games";
// Indexed by skin number, so the order must match the skin colours in Bus(). The first skin is
// free.
constexpr int kTruckPrices[4] = {0, 2500, 5000, 8000};

// Makes a tinted root with a framed box and a title, and returns the root so the caller can add
// its own contents. The title sits 70 units below the frame's top edge: for a height of 500 that
// is 180 above the centre.
GameObject& Dialog(Scene& s, GameObject& canvas, std::string name, std::string title, Vec2 size) {
  GameObject& root = Panel(s, canvas, std::move(name), kDim, false);
  Image(s, root, "Frame", {0, 0}, size, sprites::Panel, Rgba(30, 44, 72));
  Text(s, root, "Title", std::move(title), {0, size.y / 2 - 70}, {size.x - 60, 80}, 54);
  return root;
}

// Keeps the seats of the body model in the paint of a separate seat renderer: the showroom
// paints its seats through their own renderer, the model draws them as its second slot.
class SeatPaint : public Component {
 public:
  Ref<MeshRenderer> body;
  Ref<MeshRenderer> seats;
  // Copies the material across rather than reacting to a change, so it works no matter who
  // repaints the seat renderer.
  void OnLateUpdate() override {
    MeshRenderer* b = body.get();
    MeshRenderer* s = seats.get();
    if (!b || !s) return;
    // A body with a single material has no second slot yet; growing the list keeps the index below
    // valid.
    if (b->materials.size() < 2) b->materials.resize(2);
    if (b->materials[1] != s->material()) b->materials[1] = s->material();
  }
};

// Opens the level list on the page that holds the current level. The showroom moves the list
// by fixed offsets that assume other page sizes (past the last page for its last levels) and
// leaves the pager's own page, its dots and its arrows where they were; this brings them
// together, in the frame the panel opens, before anything is drawn.
class LevelListOnCurrentPage : public Component {
 public:
  Ref<LevelsScrollSnapRect> pager;
  Ref<MainMenuController> menu;
  std::vector<int> pageOfLevel;  // by level index

  // Only marks the work as due. Waiting for the late update lets the code that opens the panel
  // finish moving the list and marking the current level first.
  void OnEnable() override { pending_ = true; }
  void OnLateUpdate() override {
    if (!pending_) return;
    // Cleared before the checks below, so there is one attempt per opening and the player can
    // swipe freely afterwards.
    pending_ = false;
    LevelsScrollSnapRect* snap = pager.get();
    MainMenuController* mm = menu.get();
    if (!snap || !mm) return;
    // The fallback when no button is marked as current: stay on the page the list already stands
    // nearest to.
    int page = snap->GetNearestPage();
    for (size_t i = 0; i < mm->LevelsBtns.size() && i < pageOfLevel.size(); ++i) {
      UiButton* b = mm->LevelsBtns[i].get();
      const Animator* current = b ? b->gameObject().GetComponent<Animator>() : nullptr;
      // A running animator is the mark of the current level; LevelButton creates them switched
      // off. With four cards to a page, level index 5 gives page 1. If several are marked, the
      // last one decides.
      if (current && current->enabled()) page = pageOfLevel[i];
    }
    snap->SetPage(page);
    snap->SetPageSelection(page);
  }

 private:
  bool pending_ = false;
};

// The main panel's sound on and off buttons: the one in effect is lit.
class SoundButtonsLook : public Component {
 public:
  // The images of the two buttons themselves, so tinting them recolours the icons directly.
  Ref<UiImage> on, off;
  void OnLateUpdate() override {
    // Read from the audio system each frame instead of tracking clicks, so the icons also follow a
    // change made in the settings panel.
    const bool muted = engine().audio().masterVolume() == 0;
    if (UiImage* i = on.get()) i->color = muted ? kIconDim : kIconLit;
    if (UiImage* i = off.get()) i->color = muted ? kIconLit : kIconDim;
  }
};

// Collects what the building steps share. It lives only while BuildMenuScene runs, so button
// handlers must capture the controllers, the engine or a Ref, never this object. The first fields
// are filled by position in BuildMenuScene, so their order there and here must agree.
struct Showroom {
  Scene& s;
  Engine& e;
  MainMenuController& mm;
  GameObject& canvas;
  // Empty until Sounds() runs; SettingsPanel and the mode entry menu copy these references, so
  // they have to come later.
  Ref<AudioSource> click;
  Ref<AudioSource> music;
  AudioClip clickClip{"click", 0.2f};

  // --- 3D ----------------------------------------------------------------------------------

  void World() {
    Environment env;
    env.name = "Menu";
    env.skyTop = {0.16f, 0.3f, 0.62f, 1};
    env.skyHorizon = {0.75f, 0.82f, 0.92f, 1};
    // Fog takes the horizon's colour, so distant ground fades into the sky without a visible edge.
    env.fog = env.skyHorizon;
    env.fogStart = 60;
    env.fogEnd = 260;
    env.sunDirection = {-0.3f, -1, 0.4f};
    e.graphics().environment = env;

    GameObject& sun = s.CreateObject("MenuSun");
    // The light points along the same direction the environment uses for its sun, so the two
    // agree.
    sun.transform().SetRotation(Quat::LookRotation(env.sunDirection));
    auto& light = sun.AddComponent<Light>();
    light.type = LightType::Directional;
    light.intensity = 1.1f;
    // Two lamps at the same height, 7 m to either side of the bus, light both of its flanks.
    for (int i = 0; i < 2; ++i) {
      GameObject& lamp = Place(s, "ShowroomLamp", nullptr, {i == 0 ? -7.0f : 7.0f, 6, 4});
      auto& l = lamp.AddComponent<Light>();
      l.type = LightType::Point;
      l.intensity = 1.4f;
      l.range = 20;
    }

    // The box is 1 m thick and centred at -0.5, which puts its top face at height 0.
    Shape(Place(s, "ShowroomGround", nullptr, {0, -0.5f, 0}), MeshShape::Box, {200, 1, 200},
          MakeMaterial("Floor", {0.55f, 0.57f, 0.6f, 1}, "tiles"));
    // Centred at 0.05 and 0.1 thick, so its top is at 0.1, the height at which the bus is placed.
    Shape(Place(s, "Turntable", nullptr, {0, 0.05f, 0}), MeshShape::Cylinder, {16, 0.1f, 16},
          MakeMaterial("Turntable", {0.25f, 0.27f, 0.32f, 1}, "metal"));
    auto wall = MakeMaterial("ShowroomWall", {0.85f, 0.86f, 0.9f, 1}, "concrete");
    // The two walls are 12 m high and centred at 6, so they stand on the floor. They close the -z
    // and -x sides; the camera stands on the opposite corner, where there is no wall to block it.
    Shape(Place(s, "BackWall", nullptr, {0, 6, -22}), MeshShape::Box, {60, 12, 1}, wall);
    Shape(Place(s, "SideWall", nullptr, {-24, 6, 0}), MeshShape::Box, {1, 12, 44}, wall);
  }

  // Builds the bus with its paints and hidden paint carriers, wires them into the controller, and
  // returns the bus for the camera to follow.
  Ref<GameObject> Bus() {
    // The spawn point holds the same position as the bus, so going back to it leaves the bus on
    // the turntable's surface.
    GameObject& spawn = Place(s, "BusSpawnPoint", nullptr, {0, 0.1f, 0});
    mm.TransformPos = &spawn;
    GameObject& bus = Place(s, "ShowroomBus", nullptr, {0, 0.1f, 0});
    bus.transform().SetLocalRotation(Quat::AngleAxis(-30, Vec3::Up()));
    mm.TruckObj = &bus;
    auto& anim = bus.AddComponent<Animator>();
    anim.AddState("MMBus", 1.2f);
    mm.BusAnimator = &anim;

    // The colours, liveries and seats are parallel lists: entry i of each makes up skin i.
    const Color skins[4] = {{0.95f, 0.75f, 0.1f, 1},
                            {0.85f, 0.15f, 0.15f, 1},
                            {0.15f, 0.45f, 0.85f, 1},
                            {0.2f, 0.65f, 0.35f, 1}};
    const char* liveries[4] = {"livery_band", "livery_stripe", "livery_wave", "livery_dots"};
    const Color seats[4] = {{0.2f, 0.3f, 0.6f, 1},
                            {0.3f, 0.3f, 0.32f, 1},
                            {0.6f, 0.2f, 0.2f, 1},
                            {0.55f, 0.45f, 0.3f, 1}};
    for (int i = 0; i < 4; ++i) {
      // Pushed in skin order, one body and one seat paint per pass, so a single skin number picks
      // a matching pair from both lists.
      mm.BusMat.push_back(MakeMaterial("BusSkin" + std::to_string(i), skins[i], liveries[i]));
      mm.SeatMat.push_back(MakeMaterial("BusSeat" + std::to_string(i), seats[i]));
    }
    // The selected bus's own model (doors and wheels included); the loose door and wheel
    // renderers below stay for the paint they carry, hidden.
    int selected = e.store().GetInt(keys::SelectedBus);
    // The number comes from the store and indexes the model table next, so anything out of range
    // falls back to the first bus.
    if (selected < 0 || selected >= kBusCount) selected = 0;
    MeshRenderer& body =
        Model(Place(s, "BusBody", &bus, {}), kBusModels[selected], {mm.BusMat[0], mm.SeatMat[0]});
    // The body has two material slots, paint first and seats second. SeatPaint relies on that
    // order.
    mm.BusBody = &body;
    // Door leaves on the right (front and rear) and the driver's door on the left.
    const Vec3 doors[3] = {{1.27f, 1.45f, 4.35f}, {1.27f, 1.45f, 0.2f}, {-1.27f, 1.6f, 5.1f}};
    // Pointers to the controller's three door fields let one loop fill them in the same order as
    // the positions above. The third, the driver's door, is scaled to a narrower leaf.
    Ref<MeshRenderer>* doorFields[3] = {&mm.BusDoor1, &mm.BusDoor2, &mm.BusDoor3};
    for (int i = 0; i < 3; ++i) {
      GameObject& door = Place(s, "BusDoor" + std::to_string(i + 1), &bus, doors[i]);
      *doorFields[i] = &Model(door, "bus_door", {mm.BusMat[0]},
                              i == 2 ? Vec3{0.08f, 1.9f, 0.8f} : Vec3{1, 1, 1});
      door.SetActive(false);
    }
    // The seat paint's own renderer; its material reaches the body model's seat slot.
    GameObject& seatsObj = Place(s, "BusSeats", &bus, {});
    MeshRenderer& seatRenderer = Shape(seatsObj, MeshShape::Box, {2.2f, 0.6f, 8}, mm.SeatMat[0]);
    seatsObj.SetActive(false);
    mm.BusSeats = &seatRenderer;
    // Added to the bus and not to the seat object, because that one has just been switched off and
    // its components would not be updated.
    auto& follow = bus.AddComponent<SeatPaint>();
    follow.body = &body;
    follow.seats = &seatRenderer;
    return &bus;
  }

  // Places the camera in front of the bus and to one side, aimed at a point 1.4 m above the
  // turntable's centre.
  void Camera(const Ref<GameObject>& bus) {
    const Vec3 at{9, 3.4f, 11};
    GameObject& cam = Place(s, "MenuCamera", nullptr, at);
    cam.transform().SetRotation(Quat::LookRotation(Vec3{0, 1.4f, 0} - at));
    // Inside this struct the plain name Camera means the method, so the component type has to be
    // written with its namespace.
    auto& c = cam.AddComponent<bl::Camera>();
    c.fieldOfView = 60;
    // Well beyond the fog's end at 260, so things are already lost in the fog before the clip
    // plane could cut them off.
    c.farClip = 500;
    cam.AddComponent<CameraMove>().vehicleRoot = bus;
    cam.AddComponent<HomeCameraRotation>();
  }

  // Creates the click and music sources and fills the references that later steps pass on, so it
  // has to run before the mode entry menu is wired and before SettingsPanel.
  void Sounds() {
    GameObject& clickObj = s.CreateObject("ButtonClick");
    auto& clickSource = clickObj.AddComponent<AudioSource>();
    clickSource.clip = clickClip;
    // From here on, this one source serves the main controller, the mode entry menu and the
    // settings.
    click = &clickSource;
    // The settings panel's sliders drive the click and the music: they set the levels.
    clickSource.leadsGroup = true;
    mm.ButtonClick = click;
    mm.NextBtnClip = clickClip;
    mm.BackBtnClip = AudioClip{"click", 0.2f};
    mm.LevelBtnClip = AudioClip{"coins", 0.5f};
    // The shared click of Button_Sound.
    s.CreateObject("Button_Sound").AddComponent<AudioSource>().clip = clickClip;
    GameObject& musicObj = s.CreateObject("MenuMusic");
    auto& m = musicObj.AddComponent<AudioSource>();
    m.clip = AudioClip{"music_menu", 30};
    m.loop = true;
    m.volume = 0.6f;
    // The music starts by itself when the scene opens, and the loop flag keeps it going while the
    // player moves between panels.
    m.playOnEnable = true;
    m.group = AudioGroup::Music;
    m.leadsGroup = true;
    music = &m;
    AddStoredAudioLevels(s);
    s.CreateObject("FPSDisplay").AddComponent<FPSDisplay>();
  }

  // --- UI ------------------------------------------------------------------------------------

  UiButton& Btn(GameObject& parent, std::string_view name, std::string label, Vec2 pos, Vec2 size,
                std::function<void()> fn, const Sprite& sprite = sprites::Button,
                Color color = kBlue) {
    // Fills in the scene and the menu's usual look for ClickButton. Some callers pass an empty
    // handler and attach the action afterwards.
    return ClickButton(s, parent, std::string(name), std::move(label), pos, size, std::move(fn),
                       sprite, color);
  }

  // For buttons whose action is a call on the main controller: `f` receives the controller, so the
  // call sites need no capture of it.
  template <class F>
  UiButton& MenuBtn(GameObject& parent, std::string_view name, std::string label, Vec2 pos,
                    Vec2 size, F f, const Sprite& sprite = sprites::Button, Color color = kBlue) {
    return Btn(parent, name, std::move(label), pos, size, Bind(mm, f), sprite, color);
  }

  // Adds each counter to the controller's list, so the coin displays on different panels can be
  // updated together.
  UiText& Coins(GameObject& parent, std::string name) {
    UiText& t = CoinCount(s, parent, std::move(name));
    mm.AllCoinsText.push_back(&t);
    return t;
  }

  // The one full panel that is not switched off after being built, which makes it the menu's
  // opening view.
  GameObject& MainPanel() {
    GameObject& p = FillNode(s, canvas, std::string(menu_objects::MainPanel));
    mm.UIMainMenu = &p;
    Text(s, p, "GameTitle", BL_GAME_TITLE, {-360, 420}, {820, 110}, 72, Color::White(),
         TextAlign::MiddleLeft);
    Coins(p, "MainCoinsText");
    MenuBtn(
        p, menu_names::Play, "PLAY", {0, -380}, {440, 140},
        [](MainMenuController& m) { m.SelectPlay(); }, sprites::Button, kGreen);
    // Goes straight to the garage scene without the controller. The capture binds the engine
    // itself; capturing `this` would leave a dangling pointer once building ends.
    Btn(p, menu_names::Garage, "GARAGE", {-520, -380}, {340, 120},
        [&e = e] { e.scenes().LoadScene(scene_ids::Garage, LoadMode::Single); });
    MenuBtn(
        p, menu_names::Exit, "", {-860, 460}, {110, 110}, [](MainMenuController& m) { m.OnExit(); },
        Sprite{"close", {110, 110}, SpriteIcon::Close}, Rgba(200, 60, 60));
    MenuBtn(
        p, menu_names::Settings, "", {860, 330}, {110, 110},
        [](MainMenuController& m) { m.OnSettings(); }, sprites::Gear);
    // The two buttons are built inline because the component needs just their images, not the
    // buttons.
    auto& sound = p.AddComponent<SoundButtonsLook>();
    sound.on = MenuBtn(
                   p, menu_names::SoundOn, "", {740, 330}, {110, 110},
                   [](MainMenuController& m) { m.SoundOn(); }, sprites::SoundOn)
                   .gameObject()
                   .GetComponent<UiImage>();
    sound.off = MenuBtn(
                    p, menu_names::SoundOff, "", {620, 330}, {110, 110},
                    [](MainMenuController& m) { m.SoundOff(); }, sprites::SoundOff)
                    .gameObject()
                    .GetComponent<UiImage>();

    // Created without an action because the sharing component sits on the button's own object, so
    // the button must exist before a handler can be bound to it. The next button works the same
    // way.
    UiButton& share = Btn(p, menu_names::Share, "", {860, -460}, {110, 110}, {}, sprites::Share);
    auto& shareMyApp = share.gameObject().AddComponent<ShareMyApp>();
    share.AddListener(Bind(shareMyApp, [](ShareMyApp& c) { c.AndroidAppShare(); }));
    UiButton& social =
        Btn(p, menu_names::SocialShare, "", {740, -460}, {110, 110}, {}, sprites::Share, kOrange);
    auto& sharing = social.gameObject().AddComponent<SocialMedia_Sharing>();
    sharing.AppstoreLink = BL_STORE_URL;
    social.AddListener(Bind(sharing, [](SocialMedia_Sharing& c) { c.ShareOnAllAppsInstalled(); }));
    MenuBtn(
        p, menu_names::Link, "", {620, -460}, {110, 110},
        [](MainMenuController& m) { m.OpenUrlBtn(kLinkUrl); }, sprites::Link);
    return p;
  }

  // Builds the paint shop: the specification bars, the price with its buy and select buttons, and
  // one headlight picture per skin. Starts hidden.
  void TruckPanel() {
    GameObject& p = FillNode(s, canvas, std::string(menu_objects::TruckPanel));
    p.SetActive(false);
    mm.UiTruckPenal = &p;
    Text(s, p, "TruckTitle", "CHOOSE YOUR PAINT", {0, 395}, {900, 90}, 60);
    Coins(p, "TruckCoinsText");
    MenuBtn(
        p, menu_names::TruckBack, "", {-860, 460}, {110, 110},
        [](MainMenuController& m) { m.BackToMain(); }, sprites::Back);
    MenuBtn(
        p, menu_names::NextSkin, "", {720, 0}, {150, 150},
        [](MainMenuController& m) { m.NextTruckSkin(); }, sprites::ArrowRight);

    // The captions, slider targets and object names below are parallel lists; entry i of each
    // belongs to the same bar. The controller's own spelling is kept in the object names.
    const char* labels[4] = {"ACCELERATION", "SPEED", "BRAKE", "POWER"};
    Ref<UiSlider>* bars[4] = {&mm.Accelration, &mm.Speed, &mm.Brake, &mm.Power};
    const char* names[4] = {"Accelration", "Speed", "Brake", "Power"};
    for (int i = 0; i < 4; ++i) {
      // The rows are 90 units apart going down: 220, 130, 40 and -50.
      const float y = 220 - i * 90.0f;
      Text(s, p, std::string(names[i]) + "Label", labels[i], {-700, y + 30}, {360, 40}, 30,
           Color::White(), TextAlign::MiddleLeft);
      UiSlider& bar = Slider(s, p, names[i], {-700, y - 10}, {360, 26}, 0);
      // These bars display values; the player must not be able to drag them.
      bar.interactable = false;
      bar.gameObject().AddComponent<Animate_Specification_Slider>();
      *bars[i] = &bar;
    }

    // Keeps a stored number outside the table from reading past the price list: a stored 7 becomes
    // 3 and shows 8000.
    const int skin = std::clamp(e.store().GetInt(keys::TruckSkin), 0, 3);
    UiImage& priceIcon = Image(s, p, "PriceIcon", {-130, -300}, {64, 64}, sprites::Coin);
    UiText& price = Text(s, p, "TruckPriceText", std::to_string(kTruckPrices[skin]), {40, -300},
                         {220, 70}, 48, Rgba(255, 215, 64), TextAlign::MiddleLeft);
    mm.TruckPriceText = &price;
    // The controller gets its own copy of the table, in the same skin order.
    mm.TruckPrice.assign(std::begin(kTruckPrices), std::end(kTruckPrices));
    UiButton& buy = MenuBtn(
        p, menu_names::BuyTruck, "BUY", {0, -420}, {340, 110},
        [](MainMenuController& m) { m.BuyTruckBody(); }, sprites::Button, kOrange);
    buy.gameObject().SetActive(false);  // the stored skin is always an owned one
    mm.BuyThisTruckBtn = &buy.gameObject();
    // A price shows only with the buy button: an owned skin costs nothing more.
    auto& priced = p.AddComponent<ShownWith>();
    priced.leader = &buy.gameObject();
    priced.followers = {&priceIcon.gameObject(), &price.gameObject()};
    // Stands on exactly the same spot as the buy button, so just one of the two should be active
    // at a time. Buy starts hidden and this one visible.
    UiButton& select = MenuBtn(
        p, menu_names::SelectTruck, "SELECT", {0, -420}, {340, 110},
        [](MainMenuController& m) { m.SelectTruck(); }, sprites::Button, kGreen);
    mm.SelectTruckBtn = &select.gameObject();

    // One headlight picture per skin.
    const Color lights[4] = {Rgba(255, 240, 180), Rgba(255, 190, 120), Rgba(180, 220, 255),
                             Rgba(200, 255, 200)};
    for (int i = 0; i < 4; ++i) {
      UiImage& img = Image(s, p, "TruckLightPng" + std::to_string(i), {700, -260}, {140, 90},
                           Sprite{"lights", {140, 90}, SpriteIcon::Lights}, lights[i]);
      // They all start hidden and share one position, so the controller can show the one for the
      // chosen skin by its index.
      img.gameObject().SetActive(false);
      mm.TruckLightPng.push_back(&img.gameObject());
    }
  }

  // Both controllers get this panel, because either can leave it: the main one towards the city
  // routes, the entry menu towards parking or cargo.
  void ModesPanel(ModeEntryMenu& entry) {
    GameObject& p = FillNode(s, canvas, std::string(menu_objects::ModesPanel));
    p.SetActive(false);
    mm.UiModesPenal = &p;
    entry.ModesPanel = &p;
    Text(s, p, "ModesTitle", "SELECT MODE", {0, 400}, {900, 90}, 60);
    MenuBtn(
        p, menu_names::ModesBack, "", {-860, 460}, {110, 110},
        [](MainMenuController& m) { m.BackToVehicle(); }, sprites::Back);
    // The captions have different lengths; passing the buttons together gives them one common text
    // size.
    SameLabelSize({
        &MenuBtn(
            p, menu_names::Environment, "CITY ROUTES", {-480, 0}, {400, 240},
            [](MainMenuController& m) { m.SelectEnvironmentMode(); }, sprites::Button, kGreen),
        &Btn(p, menu_names::ParkingMode, "PARKING", {0, 0}, {400, 240},
             Bind(entry, [](ModeEntryMenu& m) { m.OpenParking(); }), sprites::Button, kOrange),
        &Btn(p, menu_names::CargoMode, "CARGO TRUCK", {480, 0}, {400, 240},
             Bind(entry, [](ModeEntryMenu& m) { m.OpenCargo(); }), sprites::Button,
             Rgba(150, 80, 200)),
    });
  }

  void EnvironmentPanel() {
    GameObject& p = FillNode(s, canvas, std::string(menu_objects::EnvironmentPanel));
    p.SetActive(false);
    mm.UiEnvironmentPenal = &p;
    Text(s, p, "EnvironmentTitle", "SELECT ENVIRONMENT", {0, 400}, {1000, 90}, 60);
    MenuBtn(
        p, menu_names::EnvironmentBack, "", {-860, 460}, {110, 110},
        [](MainMenuController& m) { m.BackToModes(); }, sprites::Back);
    struct Choice {
      std::string_view name;
      const char* label;
      Color color;
    };
    // The position in this list is the number handed to SelectMode: Night 0, Autumn 1, Snow 2, Day
    // 3. The cargo panel uses a different order, so the two lists cannot be swapped or shared.
    const Choice choices[4] = {{menu_names::Night, "NIGHT", Rgba(40, 50, 120)},
                               {menu_names::Autumn, "AUTUMN", Rgba(210, 110, 30)},
                               {menu_names::Snow, "SNOW", Rgba(120, 170, 220)},
                               {menu_names::Day, "DAY", Rgba(60, 170, 80)}};
    std::vector<UiButton*> row;
    for (int mode = 0; mode < 4; ++mode) {
      // Buttons stand 420 apart, at x of -630, -210, 210 and 630, centred as a group. The handler
      // copies `mode`, since the loop variable is gone by the time of a click.
      row.push_back(&MenuBtn(
          p, choices[mode].name, choices[mode].label, {-630 + mode * 420.0f, 0}, {360, 260},
          [mode](MainMenuController& m) { m.SelectMode(mode); }, sprites::Button,
          choices[mode].color));
    }
    // Collected first and evened out here, because the common text size depends on the whole row.
    SameLabelSize(row);
  }

  // A level button: its image and button, the current-level animation and shine, and the four
  // children the showroom expects by index.
  void LevelButton(GameObject& page, int level, Vec2 pos) {
    // Dark, so the white, yellow and green status texts all read on it.
    UiButton& b = MenuBtn(
        page, menu_names::Level(level), "", pos, {164, 210},
        [level](MainMenuController& m) { m.SelectLevel(level); }, sprites::Button,
        Rgba(26, 40, 72));
    // The parts below hang on the button's own object. They describe a locked card, and the
    // controller switches them over for open levels.
    GameObject& o = b.gameObject();
    auto& anim = o.AddComponent<Animator>();
    anim.AddState("LevelCurrent", 1, true);
    anim.defaultState = "LevelCurrent";
    // Switched off for now. An enabled animator marks the current level, and
    // LevelListOnCurrentPage looks for exactly that when the panel opens.
    anim.SetEnabled(false);
    o.AddComponent<UiShineEffect>().SetEnabled(false);
    // The children are created in the order Stars, Status, Unlocked, Locked, and that order must
    // stay because they are looked up by index. The images ignore touches so that a tap on them
    // still reaches the button.
    Image(s, o, "Stars", {0, 66}, {120, 44}, sprites::StarEmpty).raycastTarget = false;
    Text(s, o, "Status", "Locked", {0, -72}, {160, 44}, 32);
    // The card's number counts from 1, so level index 0 reads "1". It is hidden until the level is
    // open; the padlock takes its place.
    GameObject& unlocked =
        Text(s, o, "Unlocked", std::to_string(level + 1), {0, 0}, {100, 80}, 60).gameObject();
    unlocked.SetActive(false);
    Image(s, o, "Locked", {0, 0}, {64, 64}, sprites::Lock).raycastTarget = false;
    // LevelPanel creates the cards in level order, so the position in this list is the level
    // index.
    mm.LevelsBtns.push_back(&b);
  }

  // Builds the paged level list: a window, its sliding content with the cards, the page dots and
  // the arrow buttons, then the two components that run them.
  void LevelPanel() {
    GameObject& p = FillNode(s, canvas, std::string(menu_objects::LevelPanel));
    p.SetActive(false);
    mm.UiLevelPenal = &p;
    mm.LevelUnlockedStars = sprites::Star;
    mm.LevelLockedStars = sprites::StarEmpty;
    Text(s, p, "LevelTitle", "SELECT LEVEL", {0, 400}, {900, 90}, 60);
    MenuBtn(
        p, menu_names::LevelBack, "", {-860, 460}, {110, 110},
        [](MainMenuController& m) { m.BackToEnvironment(); }, sprites::Back);

    // The paged selector: a window one page wide whose content (the showroom's LevelSlider)
    // holds the pages, four cards and three, so no page stands nearly empty. The scroll view's
    // own inertia is off: after a swipe the pager's glide alone moves the list (the two pulled
    // against each other for seconds and overshot the last page).
    constexpr int kPerPage = 4;
    constexpr float kCard = 176;
    // The window's width, 704 units, and also the width of each page, so one page exactly fills
    // the view.
    constexpr float kPage = kCard * kPerPage;
    // Division rounded up: 7 levels give (7 + 3) / 4 = 2 pages, while 8 would still give 2.
    constexpr int kPages = (kShowroomLevelButtons + kPerPage - 1) / kPerPage;
    GameObject& window = Node(s, p, "LevelScroll", {0, 0}, {kPage, 260});
    auto& view = window.AddComponent<UiScrollView>();
    view.horizontal = true;
    view.vertical = false;
    view.inertia = false;
    GameObject& content = Node(s, window, "LevelSlider", {0, 0}, {kPage * kPages, 260});
    view.content = content.GetComponent<UiRect>();
    // The controller and the scroll view share this one rectangle, so a move made by either shifts
    // the same list.
    mm.LevelSlider = view.content;
    std::vector<int> pageOfLevel;
    for (int page = 0; page < kPages; ++page) {
      GameObject& pg = Node(s, content, "LevelPage" + std::to_string(page), {0, 0}, {kPage, 260});
      const int first = page * kPerPage;
      // The last page takes what is left: with 7 levels the second page starts at 4 and gets 3
      // cards.
      const int n = std::min(kPerPage, kShowroomLevelButtons - first);
      // The offsets are computed as if the page were full, giving x of -264, -88, 88 and 264; a
      // page of three leaves the last place empty.
      for (int k = 0; k < n; ++k) {
        // A short page keeps its cards where a full one has them, from the left.
        LevelButton(pg, first + k, {(k - (kPerPage - 1) / 2.0f) * kCard, 0});
        // One entry per card in creation order, so the index is the level: 0, 0, 0, 0, 1, 1, 1 for
        // seven levels.
        pageOfLevel.push_back(page);
      }
    }
    // Holds one dot per page, 60 apart and centred: two pages put them at -30 and 30.
    GameObject& icons = Node(s, p, "PageIcons", {0, -190}, {200, 40});
    for (int page = 0; page < kPages; ++page)
      Image(s, icons, "PageIcon" + std::to_string(page), {(page - (kPages - 1) / 2.0f) * 60.0f, 0},
            {32, 32}, sprites::Dot);
    // Neither arrow gets an action here; both are handed to the pager below as its previous and
    // next buttons.
    UiButton& prev =
        Btn(p, menu_names::LevelPrevPage, "", {-480, 0}, {120, 120}, {}, sprites::ArrowLeft);
    UiButton& next =
        Btn(p, menu_names::LevelNextPage, "", {480, 0}, {120, 120}, {}, sprites::ArrowRight);
    auto& snap = window.AddComponent<LevelsScrollSnapRect>();
    snap.prevButton = &prev.gameObject();
    snap.nextButton = &next.gameObject();
    snap.unselectedPage = sprites::Dot;
    snap.selectedPage = sprites::DotSelected;
    snap.pageSelectionIcons = &icons;
    // Sits on the panel and not on the window, so that opening the panel enables it and triggers
    // its check.
    auto& follow = p.AddComponent<LevelListOnCurrentPage>();
    follow.pager = &snap;
    follow.menu = &mm;
    // Moved in last, since the local list is not needed after this line.
    follow.pageOfLevel = std::move(pageOfLevel);
  }

  // Known to the entry menu alone; the main controller gets no reference to it, so opening and
  // closing go through ModeEntryMenu.
  void ParkingPanel(ModeEntryMenu& entry) {
    GameObject& p = FillNode(s, canvas, std::string(menu_objects::ParkingPanel));
    p.SetActive(false);
    entry.ParkingPanel = &p;
    Text(s, p, "ParkingTitle", "BUS PARKING", {0, 400}, {900, 90}, 60);
    Btn(p, menu_names::ParkingBack, "", {-860, 460}, {110, 110},
        Bind(entry, [](ModeEntryMenu& m) { m.BackToModes(); }), sprites::Back);
    for (int i = 0; i < kParkingLevelButtons; ++i) {
      // Level i stands 260 to the right of the one before, starting at -520. The index is copied
      // into the handler, where it becomes the stored level number.
      Btn(p, menu_names::ParkingLevel(i), std::to_string(i + 1), {-520 + i * 260.0f, 0}, {200, 200},
          Bind(entry, [i](ModeEntryMenu& m) { m.SelectParkingLevel(i); }), sprites::Button,
          kOrange);
    }
  }

  // One panel for both choices: environments in the upper row, levels in the lower. The level
  // buttons are shared by the environments and repainted when another is picked.
  void CargoPanel(ModeEntryMenu& entry) {
    GameObject& p = FillNode(s, canvas, std::string(menu_objects::CargoPanel));
    p.SetActive(false);
    entry.CargoPanel = &p;
    Text(s, p, "CargoTitle", "CARGO MISSIONS", {0, 400}, {900, 90}, 60);
    Btn(p, menu_names::CargoBack, "", {-860, 460}, {110, 110},
        Bind(entry, [](ModeEntryMenu& m) { m.BackToModes(); }), sprites::Back);
    const char* labels[4] = {"AUTUMN", "SNOW", "NIGHT", "DAY"};  // cargo numbering
    std::vector<UiButton*> row;
    for (int mode = 0; mode < 4; ++mode) {
      UiButton& b = Btn(p, menu_names::CargoEnvironment(mode), labels[mode],
                        {-630 + mode * 420.0f, 180}, {360, 140},
                        Bind(entry, [mode](ModeEntryMenu& m) { m.SelectCargoEnvironment(mode); }));
      // Added in mode order, because SelectCargoEnvironment highlights the image whose index
      // equals the mode.
      entry.CargoEnvironmentImages.push_back(b.gameObject().GetComponent<UiImage>());
      row.push_back(&b);
    }
    SameLabelSize(row);
    for (int i = 0; i < kCargoLevelButtons; ++i) {
      // Built grey, the look of a locked level; the right colours come from
      // SelectCargoEnvironment, which runs when the panel is opened.
      UiButton& b =
          Btn(p, menu_names::CargoLevel(i), std::to_string(i + 1), {-520 + i * 260.0f, -120},
              {200, 200}, Bind(entry, [i](ModeEntryMenu& m) { m.SelectCargoLevel(i); }),
              sprites::Button, kGray);
      // The index in this list is the level number that gets compared with the stored unlock
      // value.
      entry.CargoLevelButtons.push_back(&b);
    }
  }

  // Builds the quit question and the notice about missing coins. The first answers through the
  // controller, the second closes itself.
  void Dialogs() {
    GameObject& exit =
        Dialog(s, canvas, std::string(menu_objects::ExitPanel), "QUIT THE GAME?", {900, 500});
    mm.UIExitPanel = &exit;
    Text(s, exit, "Body", "Your coins, buses and levels are kept.", {0, 40}, {800, 60}, 36,
         Rgba(200, 208, 225));
    MenuBtn(
        exit, menu_names::ExitYes, "YES", {-180, -120}, {280, 110},
        [](MainMenuController& m) { m.OnExitYes(); }, sprites::Button, Rgba(200, 60, 60));
    MenuBtn(
        exit, menu_names::ExitNo, "NO", {180, -120}, {280, 110},
        [](MainMenuController& m) { m.OnExitNo(); }, sprites::Button, kGreen);

    GameObject& low = Dialog(s, canvas, "LowCoinsPenal", "NOT ENOUGH COINS", {900, 500});
    mm.LowCoinsPenal = &low;
    // Left blank and handed to the controller, which has the amounts to write into it.
    mm.LowCoinsText = &Text(s, low, "LowCoinsText", "", {0, 60}, {820, 60}, 38, Rgba(255, 215, 64));
    Text(s, low, "Body", "Finish levels to earn more coins.", {0, -10}, {800, 50}, 32,
         Rgba(200, 208, 225));
    // The handler keeps this Ref by value because it outlives the function; Show then copes with a
    // dialog that no longer exists.
    Ref<GameObject> lowRef = &low;
    Btn(low, "LowCoinsCloseBtn", "OK", {0, -120}, {280, 110}, [lowRef] { Show(lowRef, false); });
  }

  // Builds the settings dialog and wires it to a Settings component: steering, graphics quality,
  // sound on and off, two sliders, save and close. Selection itself is left to Settings; the
  // controls start in their unselected look.
  void SettingsPanel() {
    GameObject& p =
        Dialog(s, canvas, std::string(menu_objects::SettingsPanel), "SETTINGS", {1500, 900});
    mm.UISettingsPanel = &p;
    // The component lives on an object of its own, so hiding the dialog does not switch it off as
    // well.
    GameObject& holder = s.CreateObject("Settings");
    Settings& st = holder.AddComponent<Settings>();
    st.ButtonClick = click;
    st.NextBtnClip = clickClip;
    st.BackBtnClip = AudioClip{"click", 0.2f};
    st.SettingsPanel = &p;
    // The very sources the menu plays through, so a slider change is heard at once.
    st.ButtonsSound = click;
    st.MusicSound = music;

    // A choice: its frame image is the button, its icon a child. The frame lights up while the
    // settings show it selected; icon and caption stay white on either colour.
    auto choice = [&](std::string_view name, std::string label, Vec2 pos, std::function<void()> fn,
                      Ref<UiImage>& frame, Ref<UiImage>& icon, const Sprite& iconSprite) {
      // Builds one choice and returns its two images through the reference parameters, so each
      // call below fills a pair of Settings fields.
      UiButton& b =
          Btn(p, name, "", pos, {210, 180}, std::move(fn), sprites::Unselected, kChoiceOff);
      frame = b.gameObject().GetComponent<UiImage>();
      // Follows the sprite on the frame: Settings swaps the sprite, and this component picks the
      // matching colour.
      auto& look = b.gameObject().AddComponent<SelectedLook>();
      look.selected = sprites::Selected;
      look.on = kChoiceOn;
      look.off = kChoiceOff;
      UiImage& ic = Image(s, b.gameObject(), "Icon", {0, 15}, {110, 110}, iconSprite);
      // Lets a tap on the icon pass through to the button behind it.
      ic.raycastTarget = false;
      icon = &ic;
      Text(s, b.gameObject(), "Caption", std::move(label), {0, -65}, {200, 40}, 28);
    };
    Text(s, p, "ControlsCaption", "STEERING", {-380, 250}, {300, 60}, 40);
    // The three steering choices use the same frame pictures; only their icons differ.
    st.TouchControlSelected = st.SteeringControlSelected = st.TiltControlSelected =
        sprites::Selected;
    st.TouchControlUnSelected = st.SteeringControlUnSelected = st.TiltControlUnSelected =
        sprites::Unselected;
    st.TouchSelectedVector = Sprite{"touch_on", {110, 110}, SpriteIcon::Touch};
    st.TouchUnSelectedVector = Sprite{"touch_off", {110, 110}, SpriteIcon::Touch};
    st.SteeringSelectedVector = Sprite{"steering_wheel_on", {110, 110}, SpriteIcon::Steering};
    st.SteeringUnSelectedVector = Sprite{"steering_wheel_off", {110, 110}, SpriteIcon::Steering};
    st.TiltSelectedVector = Sprite{"tilt_on", {110, 110}, SpriteIcon::Tilt};
    st.TiltUnSelectedVector = Sprite{"tilt_off", {110, 110}, SpriteIcon::Tilt};
    // The number passed to GameControls tells the choices apart: 0 buttons, 1 wheel, 2 tilt.
    choice(menu_names::SettingsTouch, "BUTTONS", {-610, 100},
           Bind(st, [](Settings& x) { x.GameControls(0); }), st.TouchControlBtn, st.TouchBtnVector,
           st.TouchUnSelectedVector);
    choice(menu_names::SettingsWheel, "WHEEL", {-380, 100},
           Bind(st, [](Settings& x) { x.GameControls(1); }), st.SteeringControlBtn,
           st.SteeringBtnVector, st.SteeringUnSelectedVector);
    choice(menu_names::SettingsTilt, "TILT", {-150, 100},
           Bind(st, [](Settings& x) { x.GameControls(2); }), st.TiltControlBtn, st.TiltBtnVector,
           st.TiltUnSelectedVector);

    Text(s, p, "QualityCaption", "GRAPHICS", {380, 250}, {300, 60}, 40);
    st.GraphicsControlSelected = sprites::Selected;
    st.GraphicsControlUnSelected = sprites::Unselected;
    st.LowBtnSelectedVector = Sprite{"gear_low_on", {110, 110}, SpriteIcon::Gear};
    st.LowBtnUnSelectedVector = Sprite{"gear_low_off", {110, 110}, SpriteIcon::Gear};
    st.MediumBtnSelectedVector = Sprite{"gear_medium_on", {110, 110}, SpriteIcon::Gear};
    st.MediumBtnUnSelectedVector = Sprite{"gear_medium_off", {110, 110}, SpriteIcon::Gear};
    st.HighBtnSelectedVector = Sprite{"gear_high_on", {110, 110}, SpriteIcon::Gear};
    st.HighBtnUnSelectedVector = Sprite{"gear_high_off", {110, 110}, SpriteIcon::Gear};
    // Quality runs upwards with the number: 0 low, 1 medium, 2 high.
    choice(menu_names::SettingsLow, "LOW", {150, 100},
           Bind(st, [](Settings& x) { x.GameQuality(0); }), st.LowControlBtn, st.LowBtnVector,
           st.LowBtnUnSelectedVector);
    choice(menu_names::SettingsMedium, "MEDIUM", {380, 100},
           Bind(st, [](Settings& x) { x.GameQuality(1); }), st.MediumControlBtn, st.MediumBtnVector,
           st.MediumBtnUnSelectedVector);
    choice(menu_names::SettingsHigh, "HIGH", {610, 100},
           Bind(st, [](Settings& x) { x.GameQuality(2); }), st.HighControlBtn, st.HighBtnVector,
           st.HighBtnUnSelectedVector);

    // Sound on and off: one image each, the button itself.
    st.SoundOnSelectedVector = Sprite{"sound_on_lit", {120, 120}, SpriteIcon::SoundOn};
    st.SoundOnUnSelectedVector = Sprite{"sound_on_dim", {120, 120}, SpriteIcon::SoundOn};
    st.SoundOffSelectedVector = Sprite{"sound_off_lit", {120, 120}, SpriteIcon::SoundOff};
    st.SoundOffUnSelectedVector = Sprite{"sound_off_dim", {120, 120}, SpriteIcon::SoundOff};
    // Unlike the choices above there is no separate icon: the button's own image is swapped and
    // tinted, and a reference to it is returned for Settings to keep.
    auto soundChoice = [&](std::string_view name, Vec2 pos, std::function<void()> fn,
                           const Sprite& lit, const Sprite& dim) {
      UiButton& b = Btn(p, name, "", pos, {130, 130}, std::move(fn), dim, kIconDim);
      auto& look = b.gameObject().AddComponent<SelectedLook>();
      look.selected = lit;
      look.on = kIconLit;
      look.off = kIconDim;
      return Ref<UiImage>(b.gameObject().GetComponent<UiImage>());
    };
    // SoundControl takes 0 for on and 1 for off, so the argument is not a volume or a true/false
    // flag.
    st.SoundOnBtn = soundChoice(menu_names::SettingsSoundOn, {-560, -140},
                                Bind(st, [](Settings& x) { x.SoundControl(0); }),
                                st.SoundOnSelectedVector, st.SoundOnUnSelectedVector);
    st.SoundOffBtn = soundChoice(menu_names::SettingsSoundOff, {-400, -140},
                                 Bind(st, [](Settings& x) { x.SoundControl(1); }),
                                 st.SoundOffSelectedVector, st.SoundOffUnSelectedVector);

    Text(s, p, "SoundCaption", "SOUND", {-120, -100}, {240, 50}, 34);
    UiSlider& sound = Slider(s, p, "SettingsSoundSlider", {260, -100}, {460, 30}, 1);
    // The callback only signals a change and drops the value it is given. Holding a Ref makes a
    // late call harmless after the settings object has gone.
    sound.onValueChanged.push_back([ref = Ref<Settings>(&st)](float) {
      if (Settings* x = ref.get()) x->UpdateSound();
    });
    st.SoundSlider = &sound;
    Text(s, p, "MusicCaption", "MUSIC", {-120, -190}, {240, 50}, 34);
    UiSlider& musicSlider = Slider(s, p, "SettingsMusicSlider", {260, -190}, {460, 30}, 1);
    musicSlider.onValueChanged.push_back([ref = Ref<Settings>(&st)](float) {
      if (Settings* x = ref.get()) x->UpdateMusic();
    });
    st.MusicSlider = &musicSlider;

    // Saving and closing also put the top banner back, as the showroom's own settings back
    // does; the panel's own click is the only one (the showroom's back would click again).
    auto bannersBack = [](Engine& e) {
      e.adverts().ShowTopBanner();
      e.adverts().HideBottomLeftBanner();
    };
    Btn(
        p, menu_names::SettingsSave, "SAVE", {200, -340}, {300, 110},
        [st = Ref<Settings>(&st), bannersBack] {
          if (Settings* x = st.get()) {
            // Settings acts first and the banners follow; both are skipped if the component no
            // longer exists.
            x->SettingSave();
            bannersBack(x->engine());
          }
        },
        sprites::Button, kGreen);
    Btn(
        p, menu_names::SettingsClose, "", {680, 380}, {100, 100},
        [st = Ref<Settings>(&st), bannersBack] {
          if (Settings* x = st.get()) {
            // The same closing steps as the save button, but through SettingOffBtn instead of
            // SettingSave.
            x->SettingOffBtn();
            bannersBack(x->engine());
          }
        },
        Sprite{"close", {100, 100}, SpriteIcon::Close}, Rgba(200, 60, 60));
  }

  // Builds the advertisement and loading covers and the short fade between panels. It is called
  // last, after the panels these have to cover.
  void Covers(ModeEntryMenu& entry) {
    GameObject& ad = Panel(s, canvas, "LoadingAdvertisementPanel", kDim, false);
    Text(s, ad, "AdvertText", "Advertisement", {0, 0}, {900, 100}, 56);
    mm.LoadingAdvertisementPanel = &ad;
    GameObject& loading =
        Panel(s, canvas, std::string(menu_objects::Loading), Rgba(18, 32, 58), false);
    Text(s, loading, "LoadingText", "Loading...", {0, 0}, {900, 100}, 64);
    mm.UiLoading = &loading;
    // The same cover serves both controllers, so a level start looks alike whichever menu it came
    // from.
    entry.LoadingPanel = &loading;
    // Shown at every panel change; it takes itself away again.
    GameObject& fade = SelfHidingTint(s, canvas, "UiScreenFade", Rgba(0, 0, 0, 0.35f), 0.3f);
    mm.UiScreenFade = &fade;
  }
};

}  // namespace

// Assembles the menu scene. The order carries dependencies: the controller and canvas before the
// builder, the sounds before whatever copies their references, and the entry menu before the
// panels that bind buttons to it.
void BuildMenuScene(Scene& scene) {
  GameObject& root = scene.CreateObject("MainMenuController");
  Engine& engine = root.engine();
  auto& mm = root.AddComponent<MainMenuController>();
  GameObject& canvas = Canvas(scene, "MenuCanvas");
  // The two empty braces are the click and music sources, which Sounds() fills in further down.
  Showroom b{scene, engine, mm, canvas, {}, {}, AudioClip{"click", 0.2f}};
  b.World();
  // The bus is built first, as the argument, because the camera needs the reference it returns.
  b.Camera(b.Bus());
  b.Sounds();

  GameObject& entryObj = scene.CreateObject("ModeEntryMenu");
  auto& entry = entryObj.AddComponent<ModeEntryMenu>();
  // Valid only after Sounds(); any earlier and the entry menu would keep an empty source and stay
  // silent.
  entry.Click = b.click;
  entry.ClickClip = b.clickClip;

  b.MainPanel();
  b.TruckPanel();
  b.ModesPanel(entry);
  b.EnvironmentPanel();
  b.LevelPanel();
  b.ParkingPanel(entry);
  b.CargoPanel(entry);
  b.Dialogs();
  b.SettingsPanel();
  b.Covers(entry);
}

}  // namespace bl::scenes
