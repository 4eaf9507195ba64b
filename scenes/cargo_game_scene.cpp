/*
 * Builds the whole cargo driving scene and wires it to one Game_Controller: the truck with its
 * trailers and cameras, the HUD and panels, the level groups of four modes, and a watch on the
 * drivable area. CargoBuilder does this in a fixed order, since the canvas and the levels refer to
 * the truck and the arrow made before them. Each level is read from its file, checked against its
 * district map when there is one, and becomes an inactive group in the controller's arrays. During
 * play, buttons call controller methods, while routes, checkpoints and traffic keep shared lanes
 * that outlive the builder.
 */
#include "scenes/cargo_game_scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cargo/active_civilain_from_array.h"
#include "cargo/ai_colors.h"
#include "cargo/cargo_points.h"
#include "cargo/game_controller.h"
#include "cargo/player_behaviour.h"
#include "levels/directional_arrow.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/vehicle.h"
#include "presentation/ui_effects.h"
#include "runtime/asset_dir.h"
#include "runtime/vehicle_setup.h"
#include "scenes/build_helpers.h"
#include "scenes/city_map.h"
#include "scenes/district_map.h"
#include "scenes/drivable_area.h"
#include "scenes/level_data.h"
#include "scenes/level_route.h"
#include "scenes/map_radar.h"
#include "scenes/scene_names.h"
#include "scenes/sound_rig.h"
#include "scenes/street_life.h"
#include "scenes/traffic.h"
#include "scenes/ui_builder.h"
#include "shell/keys.h"

namespace bl::scenes {

namespace {

using namespace ui;

const Color kBlue = Rgba(40, 120, 220);
const Color kGreen = Rgba(40, 170, 90);
const Color kRed = Rgba(200, 60, 60);
const Color kDim = Rgba(10, 16, 30, 0.75f);

// The fifth wheel sits 1.8 m behind the tractor's centre and a trailer's kingpin 5.5 m ahead of
// its own, so a coupled trailer's origin is 7.3 m behind the tractor's.
constexpr float kTrailerOffsetZ = -7.3f;
// Height above the flat trailer's origin at which the crates and pipes are placed.
constexpr float kFlatDeckY = 1.43f;

// A place on a lane with level axes. Local takes an offset as right, up and ahead in metres, so
// features can be set beside or above the lane whatever its heading.
struct Pose {
  Vec3 position;
  Quat rotation;
  Vec3 forward, right;
  Vec3 Local(Vec3 o) const { return position + right * o.x + Vec3::Up() * o.y + forward * o.z; }
};

// The slope is taken out of the direction so that features stand upright on a hill, while the
// position keeps the lane's height. The right vector is the heading turned a quarter: heading (0,
// 0, 1) gives (1, 0, 0). The lane's direction must have a level part, or there is no heading to
// normalise.
Pose PoseOn(const LanePath& lane, float s) {
  Vec3 d = lane.DirectionAt(s);
  d.y = 0;
  d = d.Normalized();
  return {lane.PointAt(s), Quat::LookRotation(d), d, Vec3{d.z, 0, -d.x}};
}

// A message on a dark strip, created hidden. The caller stores the returned object in the
// controller. The strip takes no raycasts, so it does not catch touches meant for the controls.
GameObject& Notice(Scene& s, GameObject& parent, std::string name, std::string text, Color color) {
  GameObject& o = Node(s, parent, std::move(name), {0, 250}, {1400, 140});
  auto& img = o.AddComponent<UiImage>();
  img.sprite = sprites::Panel;
  img.color = Rgba(10, 16, 30, 0.7f);
  img.raycastTarget = false;
  Text(s, o, "Text", std::move(text), {0, 0}, {1380, 130}, 60, color);
  o.SetActive(false);
  return o;
}

// The nine loads of the cargo panel, in the controller's numbering: four containers, three
// tankers, crates and pipes on the flatbed. The panel's pictures wear the trailers' paints.
constexpr Color kContainerPaints[4] = {{0.15f, 0.35f, 0.75f, 1},
                                       {0.8f, 0.2f, 0.15f, 1},
                                       {0.2f, 0.6f, 0.3f, 1},
                                       {0.95f, 0.7f, 0.1f, 1}};
constexpr Color kTankerPaints[3] = {
    {0.82f, 0.82f, 0.85f, 1}, {0.9f, 0.45f, 0.1f, 1}, {0.2f, 0.5f, 0.45f, 1}};
constexpr Color kCratesPaint{0.7f, 0.5f, 0.28f, 1};
constexpr Color kPipesPaint{0.6f, 0.62f, 0.65f, 1};

struct LoadLook {
  const char* label;
  const char* sprite;
  Color color;
};
// The index is the load's number throughout: the panel button at i passes i to ActiveCargo and to
// Choose. Moving an entry changes which picture and caption stand for a load, but not what the
// controller loads.
constexpr LoadLook kLoads[9] = {
    {"BLUE BOX", "cargo_container", kContainerPaints[0]},
    {"RED BOX", "cargo_container", kContainerPaints[1]},
    {"GREEN BOX", "cargo_container", kContainerPaints[2]},
    {"YELLOW BOX", "cargo_container", kContainerPaints[3]},
    {"SILVER TANK", "cargo_tanker", kTankerPaints[0]},
    {"FUEL TANK", "cargo_tanker", kTankerPaints[1]},
    {"GREEN TANK", "cargo_tanker", kTankerPaints[2]},
    {"CRATES", "cargo_crates", kCratesPaint},
    {"PIPES", "cargo_pipes", kPipesPaint},
};

const Color kChoiceOff = Rgba(48, 66, 104);
const Color kChoiceOn = Rgba(70, 110, 180);  // with a yellow rim: no load wears either

// The cargo panel's choice: the chosen load's frame lit, the others dark, and the load shown
// with its name on the "CARGO LOADED" panel.
class CargoChoiceLook : public Component {
 public:
  std::vector<Ref<UiImage>> frames;   // by load
  std::vector<Ref<GameObject>> rims;  // by load: shown on the chosen one
  Ref<UiImage> picture;
  Ref<UiText> name;
  // Stays -1 until a load has been picked.
  int chosen = -1;

  // Sets all frames and rims anew on each pick, so the previous choice goes dark without having to
  // be looked up. A number outside 0 to 8 is ignored before kLoads is read. Parts that no longer
  // exist are passed over.
  void Choose(int i) {
    if (i < 0 || i >= 9) return;
    chosen = i;
    for (size_t k = 0; k < frames.size(); ++k)
      if (UiImage* f = frames[k].get())
        f->color = static_cast<int>(k) == i ? kChoiceOn : kChoiceOff;
    for (size_t k = 0; k < rims.size(); ++k)
      if (GameObject* r = rims[k].get()) r->SetActive(static_cast<int>(k) == i);
    if (UiImage* p = picture.get()) {
      // Only the sprite's name changes; the native size is carried over, so the picture keeps the
      // size given to it on the panel.
      p->sprite = Sprite{kLoads[i].sprite, p->sprite.nativeSize};
      p->color = kLoads[i].color;
    }
    if (UiText* t = name.get()) t->text = kLoads[i].label;
  }
};

// The materials shared by the truck and all levels, made once with the builder. The container and
// tanker paints come from the tables the cargo panel uses too, so picture and trailer match.
struct Looks {
  std::vector<MaterialRef> cab, seats, container, tanker, cars, people;
  MaterialRef marker, checkpoint, bay, crates, pipes;
  Looks() {
    const Color cabs[4] = {{0.85f, 0.12f, 0.1f, 1},
                           {0.1f, 0.35f, 0.8f, 1},
                           {0.95f, 0.95f, 0.95f, 1},
                           {0.1f, 0.55f, 0.3f, 1}};
    const Color seatColors[4] = {{0.2f, 0.2f, 0.22f, 1},
                                 {0.5f, 0.35f, 0.2f, 1},
                                 {0.6f, 0.15f, 0.15f, 1},
                                 {0.25f, 0.3f, 0.55f, 1}};
    for (int i = 0; i < 4; ++i) {
      cab.push_back(MakeMaterial("TruckCab" + std::to_string(i), cabs[i]));
      seats.push_back(MakeMaterial("TruckSeats" + std::to_string(i), seatColors[i]));
    }
    for (int i = 0; i < 4; ++i)
      container.push_back(
          MakeMaterial("Container" + std::to_string(i), kContainerPaints[i], "stripes"));
    for (int i = 0; i < 3; ++i)
      tanker.push_back(MakeMaterial("Tanker" + std::to_string(i), kTankerPaints[i], "metal"));
    const Color paints[5] = {{0.8f, 0.1f, 0.1f, 1},
                             {0.15f, 0.3f, 0.7f, 1},
                             {0.95f, 0.8f, 0.1f, 1},
                             {0.85f, 0.85f, 0.88f, 1},
                             {0.2f, 0.2f, 0.22f, 1}};
    for (const Color& c : paints) cars.push_back(MakeMaterial("TrafficPaint", c));
    // Spreads twelve shirts over a range of colours: red rises and green falls with i, while blue
    // steps through three values. Shirt 6 has h = 0.5 and gets 0.6 red, 0.55 green and 0.4 blue.
    for (int i = 0; i < 12; ++i) {
      const float h = static_cast<float>(i) / 12;
      people.push_back(MakeMaterial("Shirt" + std::to_string(i),
                                    {0.3f + 0.6f * h, 0.8f - 0.5f * h, 0.4f + 0.3f * (i % 3), 1}));
    }
    marker = MakeMaterial("LoadingMarker", {1, 0.7f, 0.1f, 1});
    marker->emission = 0.8f;
    checkpoint = MakeMaterial("CargoCheckpoint", {0.2f, 0.8f, 0.3f, 1});
    checkpoint->emission = 0.5f;
    bay = MakeMaterial("LoadingBay", {1, 0.85f, 0.1f, 1});
    crates = MakeMaterial("Crates", kCratesPaint, "wood");
    pipes = MakeMaterial("Pipes", kPipesPaint);
  }
};

// Carries what the building steps share. Truck must run before Canvas and Levels, because they
// copy the truck and arrow references it sets, and Levels must run before Watch, which copies the
// district maps. The object is a plain aggregate filled in member order, so adding or moving a
// member means changing the initialiser in BuildCargoGameScene as well. It lives only while the
// scene is built, so whatever runs later must hold its own references.
struct CargoBuilder {
  Scene& s;
  Engine& e;
  Game_Controller& gc;
  std::string assets;
  Looks looks;
  Ref<GameObject> truck;
  Ref<Directional_Arrow> arrow;
  // An entry stays null when that mode's map could not be loaded.
  std::shared_ptr<const DistrictMap> districts[4];  // by this flow's mode
  // Set by Levels for each mode and cleared at the end. Null means the levels are built without a
  // map: lanes are not lifted, routes are not checked and no street life is added.
  const DistrictMap* district = nullptr;            // of the level being built
  std::shared_ptr<const DistrictMap> districtRef;   // the same, for what outlives the build

  // --- sounds --------------------------------------------------------------------------------

  void Sounds() {
    s.CreateObject("Btn_Click").AddComponent<AudioSource>().clip = AudioClip{"click", 0.2f};
    s.CreateObject("Buzzer_Alert").AddComponent<AudioSource>().clip = AudioClip{"buzzer", 0.6f};
    GameObject& music = s.CreateObject("BgMusic");
    // No clip is set on the source here; the controller is given the source and, separately, a
    // list of clips by mode.
    auto& src = music.AddComponent<AudioSource>();
    src.loop = true;
    src.volume = 0.5f;
    src.group = AudioGroup::Music;
    gc.BgMusic = &src;
    AddStoredAudioLevels(s);
    // One clip per mode of this flow: Autumn, Snow, Night, Day.
    gc.BgSound = {AudioClip{"music_level", 30}, AudioClip{"music_menu", 30},
                  AudioClip{"music_level", 30}, AudioClip{"music_menu", 30}};
  }

  // --- the truck -----------------------------------------------------------------------------

  void Truck() {
    // Builds the vehicle first and hangs the rest on it as children, so trailers, arrow, sparks,
    // snow and the stand-still camera move with it. Trailers and effects start switched off, and
    // the controller or the cargo behaviour is given the references to them.
    GameObject& t = s.CreateObject(std::string(cargo_objects::Truck));
    t.SetTag("Player");
    rt::VehicleParts parts = rt::AddVehicle(t, VehicleTuning::Truck(), true);
    VehicleSounds& sounds = AddVehicleSounds(s, t, parts.controller);
    sounds.clipRpm = 760;
    truck = &t;
    gc.PlayerVehicle = truck;

    MeshRenderer& cab = Model(t, "truck", {looks.cab[0]});
    auto& cabPaint = t.AddComponent<AiTruckColor>();
    cabPaint.truckBody = &cab;
    cabPaint.TruckMat = looks.cab;
    GameObject& seatsObj = Place(s, "CabSeats", &t, {0, 1.25f, 2.4f});
    MeshRenderer& seats = Shape(seatsObj, MeshShape::Box, {1.9f, 0.5f, 0.7f}, looks.seats[0]);
    auto& seatPaint = t.AddComponent<AiSeatColor>();
    seatPaint.truckBody = &seats;
    seatPaint.TruckMat = looks.seats;

    auto& cargo = t.AddComponent<Player_Behaviour>();
    // Every new contact with a traffic vehicle's volume costs a chance (the controller's own
    // four-second guard absorbs the repeated contacts of one crash).
    t.AddComponent<Truck_Traffic_Hit>();

    // The three trailers share one place behind the tractor, so no more than one of them should be
    // visible at a time.
    GameObject& box = Place(s, "TrailerBox", &t, {0, 0, kTrailerOffsetZ});
    // The painted renderers of the box and the tanker are kept so their paint can follow the
    // chosen load. The flat trailer has none to keep, as its loads bring their own material.
    cargo.ContainerBody = &Model(box, "trailer_box", {looks.container[0]});
    GameObject& tanker = Place(s, "TrailerTanker", &t, {0, 0, kTrailerOffsetZ});
    cargo.TankerBody = &Model(tanker, "trailer_tanker", {looks.tanker[0]});
    GameObject& flat = Place(s, "TrailerFlat", &t, {0, 0, kTrailerOffsetZ});
    Model(flat, "trailer_flat", {});
    // Crates and pipes are children of the flat trailer, so they can be seen only while that
    // trailer is active as well.
    GameObject& crates = Place(s, "CargoCrates", &flat, {0, kFlatDeckY, 0});
    Model(crates, "cargo_crates", {looks.crates});
    GameObject& pipes = Place(s, "CargoPipes", &flat, {0, kFlatDeckY, 0});
    Model(pipes, "cargo_pipes", {looks.pipes});
    for (GameObject* o : {&box, &tanker, &flat, &crates, &pipes}) o->SetActive(false);
    // The order counts: trailers are box, tanker, flat, and props are crates, pipes. It has to
    // agree with how Player_Behaviour indexes these lists.
    cargo.Tailers = {&box, &tanker, &flat};
    cargo.CargoProps = {&crates, &pipes};
    cargo.ContainerMat = looks.container;
    cargo.TankerMat = looks.tanker;

    // The arrow rides above the cab, so its distance to a target is the truck's.
    GameObject& a = Place(s, std::string(cargo_objects::Arrow), &t, {0, 4.6f, 1.5f});
    Model(a, "guidance_arrow", {MakeMaterial("Arrow", {0.1f, 0.9f, 0.2f, 1})}, {1.6f, 0.5f, 2.6f});
    // Kept for the radar, the loading points and the checkpoints, which are all built later and
    // point this one arrow.
    arrow = &a.AddComponent<Directional_Arrow>();

    GameObject& spark = Place(s, "SparkBrust", &t, {0, 2, kTrailerOffsetZ});
    auto& fx = spark.AddComponent<ParticleEffect>();
    fx.kind = "sparks";
    fx.rate = 60;
    fx.areaSize = {3, 3, 12};
    spark.AddComponent<EnableFalseAfterDelay>().delay = 1.5f;
    spark.SetActive(false);
    gc.SparkBrust = &spark;

    // The flakes fall from an area 60 m square and 12 m above the truck. As a child of the truck
    // it travels along, so the whole map need not be filled with snow.
    GameObject& snow = Place(s, "SnowParticles", &t, {0, 12, 0});
    auto& flakes = snow.AddComponent<ParticleEffect>();
    flakes.kind = "snow";
    flakes.rate = 300;
    flakes.areaSize = {60, 20, 60};
    snow.SetActive(false);
    gc.SnowParticles = &snow;

    // The stand-still camera rides beside the truck, looking back at the cab.
    const Vec3 camAt{7, 4, 11};
    // LookRotation takes a direction, not a point, so the camera's place is subtracted from the
    // spot it looks at: (0, 1.5, -2) minus (7, 4, 11) gives (-7, -2.5, -13).
    GameObject& standCam =
        Place(s, "StartAnimCam", &t, camAt, Quat::LookRotation(Vec3{0, 1.5f, -2} - camAt));
    auto& cam = standCam.AddComponent<Camera>();
    cam.depth = 1;
    cam.farClip = 700;
    standCam.SetActive(false);
    gc.StartAnimCam = &standCam;

    // A scene object of its own rather than a child of the truck, so it does not take on the
    // truck's rotation directly; FollowCamera moves it after the target.
    GameObject& drive = s.CreateObject("DriveCam");
    auto& driveCam = drive.AddComponent<Camera>();
    driveCam.farClip = 700;
    auto& follow = drive.AddComponent<FollowCamera>();
    follow.target = truck;
    follow.chaseDistanceM = 24;
    follow.chaseHeightM = 7;
    follow.lookHeightM = 2;
    gc.DriveCam = &driveCam;
  }

  // --- HUD and panels ------------------------------------------------------------------------

  UiButton& Btn(GameObject& parent, std::string_view name, std::string label, Vec2 pos, Vec2 size,
                std::function<void(Game_Controller&)> op, const Sprite& sprite = sprites::Button,
                Color color = kBlue) {
    // The operation receives the controller as its argument, so the lambdas passed in need not
    // capture the controller or this builder.
    return Button(s, parent, std::string(name), std::move(label), pos, size,
                  Bind(gc, std::move(op)), sprite, color);
  }

  void Controls(GameObject& canvas) {
    GameObject& all = FillNode(s, canvas, "AllControlls");
    gc.AllControlls = &all;
    // Makes one driving control and returns its object, so that a caption can be hung on it. The
    // list names the schemes the control belongs to: the arrows go with touch buttons and the
    // wheel with the steering wheel.
    auto control = [&](const char* name, Vec2 pos, Vec2 size, const Sprite& sprite,
                       OnScreenRole role, std::vector<ControlScheme> shownUnder) {
      UiImage& img = Image(s, all, name, pos, size, sprite, Rgba(255, 255, 255, 0.85f));
      auto& c = img.gameObject().AddComponent<OnScreenControl>();
      c.role = role;
      c.shownUnder = std::move(shownUnder);
      return &img.gameObject();
    };
    control("SteerLeftBtn", {-820, -390}, {150, 150}, sprites::ArrowLeft, OnScreenRole::SteerLeft,
            {ControlScheme::TouchButtons});
    control("SteerRightBtn", {-630, -390}, {150, 150}, sprites::ArrowRight,
            OnScreenRole::SteerRight, {ControlScheme::TouchButtons});
    control("SteeringWheel", {-700, -300}, {330, 330}, sprites::Wheel, OnScreenRole::Wheel,
            {ControlScheme::SteeringWheel});
    GameObject* gas = control("AcceleratorBtn", {840, -350}, {150, 220}, sprites::Accelerator,
                              OnScreenRole::Accelerator, {});
    // Brake and reverse carry a PedalButton with their kind instead of an OnScreenControl with a
    // role, hence the separate helper.
    auto pedal = [&](const char* name, Vec2 pos, Vec2 size, const Sprite& sprite, PedalKind kind) {
      UiImage& img = Image(s, all, name, pos, size, sprite, Rgba(255, 255, 255, 0.85f));
      img.gameObject().AddComponent<PedalButton>().kind = kind;
      return &img.gameObject();
    };
    GameObject* brake =
        pedal("BrakeBtn", {660, -370}, {150, 200}, sprites::BrakePedal, PedalKind::Brake);
    GameObject* reverse =
        pedal("ReverseBtn", {660, -170}, {120, 120}, sprites::ReversePedal, PedalKind::Reverse);
    // Named as on the bus: a new driver reads what each pedal does.
    Text(s, *gas, "Caption", "Drive", {0, -140}, {150, 34}, 26);
    Text(s, *brake, "Caption", "Brake", {0, -120}, {150, 34}, 26);
    Text(s, *reverse, "Caption", "Reverse", {0, 78}, {150, 34}, 26);
  }

  void Hud(GameObject& canvas) {
    GameObject& hud = FillNode(s, canvas, "HudCanvas");
    gc.HudCanvas = &hud;
    MapRadar& radar = AddMapRadar(s, hud, {760, 330}, 320);
    // These references are copied here, so the truck and the arrow must already exist.
    radar.truck = truck;
    radar.arrow = arrow;
    gc.MapBg = radar.gameObject().GetComponent<UiImage>();
    gc.NightMapColor = Rgba(70, 80, 140, 0.85f);
    gc.DayMapColor = Rgba(235, 240, 230, 0.85f);
    // The read-out as the bus levels have it: "Chances 7 / 7" on a backdrop.
    GameObject& back = Node(s, hud, "ChanceBackdrop", {-780, 474}, {330, 104});
    back.AddComponent<UiImage>().sprite = sprites::Panel;
    back.GetComponent<UiImage>()->color = Rgba(20, 24, 32, 0.6f);
    back.GetComponent<UiImage>()->raycastTarget = false;
    Text(s, back, "ChancesLabel", "Chances", {-70, 0}, {170, 80}, 36);
    // Only the remaining number is handed to the controller. The label, the slash and the total
    // are separate texts, so they stay put while this one changes.
    UiText& chances = Text(s, back, "ChanceText", std::to_string(Game_Controller::kInitialChances),
                           {50, 0}, {80, 80}, 48, Rgba(255, 215, 64));
    Text(s, back, "ChanceSlash", "/", {100, 0}, {30, 80}, 40);
    Text(s, back, "TotalChance", std::to_string(Game_Controller::kInitialChances), {135, 0},
         {60, 80}, 36);
    auto& pulse = chances.gameObject().AddComponent<Animator>();
    pulse.AddState("ChancePulse", 0.5f);
    pulse.defaultState = "ChancePulse";
    gc.ChanceText = &chances;
    UiButton& pauseBtn = Btn(
        hud, cargo_names::Pause, "", {860, 100}, {110, 110}, [](Game_Controller& g) { g.Pause(); },
        sprites::Pause);
    // One button answers two actions, the pause key and the suspend action, and both lead to the
    // same Pause call.
    pauseBtn.gameObject().AddComponent<UiAction>(ui_actions::Pause, false);
    pauseBtn.gameObject().AddComponent<UiAction>(ui_actions::Suspend, false);
  }

  // Each cargo button has two listeners: one tells the controller which load was picked, the other
  // updates the panel's look. Going on to drive is left to the confirm button, so a player can
  // change the choice before it.
  void CargoPanel(GameObject& canvas) {
    GameObject& p = Panel(s, canvas, "CargoPenal", kDim, false);
    gc.CargoPenal = &p;
    Text(s, p, "Title", "CHOOSE YOUR CARGO", {0, 420}, {1000, 90}, 60);
    auto& look = p.AddComponent<CargoChoiceLook>();
    Ref<CargoChoiceLook> lookRef = &look;
    for (int i = 0; i < 9; ++i) {
      // Three columns, filled row by row: button 5 is in column 2 of row 1, at x = -720 + 2 x 270
      // = -180 and y = 230 - 190 = 40.
      const Vec2 pos{-720 + (i % 3) * 270.0f, 230 - (i / 3) * 190.0f};
      UiButton& b = Btn(
          p, names::CargoButton(i), "", pos, {250, 170},
          [i](Game_Controller& g) { g.ActiveCargo(i); }, sprites::Button, kChoiceOff);
      // Captures a Ref and the number by value, since the listener outlives this function. If the
      // panel is gone, the click changes nothing here.
      b.AddListener([lookRef, i] {
        if (CargoChoiceLook* l = lookRef.get()) l->Choose(i);
      });
      look.frames.push_back(b.gameObject().GetComponent<UiImage>());
      UiImage& rim = Image(s, b.gameObject(), "ChosenRim", {0, 0}, {250, 170}, sprites::Selected,
                           Rgba(255, 205, 50));
      // The rim covers the whole button, so it must not take the raycast or the chosen button
      // could no longer be pressed.
      rim.raycastTarget = false;
      rim.gameObject().SetActive(false);
      look.rims.push_back(&rim.gameObject());
      Image(s, b.gameObject(), "Picture", {0, 20}, {200, 100}, Sprite{kLoads[i].sprite, {200, 100}},
            kLoads[i].color)
          .raycastTarget = false;
      Text(s, b.gameObject(), "Caption", kLoads[i].label, {0, -58}, {240, 44}, 30);
    }
    // Shown once a cargo has been picked: the load, its name and the confirm button.
    GameObject& final = Node(s, p, "CargoFinalPenal", {560, 0}, {520, 620});
    final.AddComponent<UiImage>().color = Rgba(30, 44, 72);
    Text(s, final, "Text", "CARGO LOADED", {0, 230}, {480, 80}, 44);
    // Starts with the picture of load 0 and an empty name; Choose replaces both on the first pick.
    UiImage& loaded = Image(s, final, "LoadedPicture", {0, 60}, {420, 200},
                            Sprite{kLoads[0].sprite, {420, 200}}, kLoads[0].color);
    loaded.raycastTarget = false;
    look.picture = &loaded;
    look.name = &Text(s, final, "LoadedName", "", {0, -80}, {480, 60}, 40, Rgba(255, 215, 64));
    Btn(
        final, names::CargoConfirm, "GO!", {0, -210}, {320, 120},
        [](Game_Controller& g) { g.SelectCargoButton(); }, sprites::Button, kGreen);
    final.SetActive(false);
    gc.CargoFinalPenal = &final;
  }

  // The result and pause panels as the bus levels have them: a title, the figures, and labelled
  // buttons in the bus levels' colours.
  void ResultPanels(GameObject& canvas) {
    const Vec2 size{300, 100};
    const Color kHome = Rgba(90, 90, 110), kAgain = Rgba(220, 130, 30), kOn = Rgba(40, 170, 80);
    GameObject& done = Panel(s, canvas, "CompletePanel", Rgba(10, 14, 24, 0.82f), false);
    gc.CompletePanel = &done;
    AddJingle(done, "win", 1.3f);
    Text(s, done, "Title", "Mission Complete", {0, 380}, {1000, 110}, 80, Rgba(255, 215, 64));
    const char* captions[3] = {"Reward", "Bonus", "Total"};
    // Points at the controller's own fields, so the loop can store each new text where the
    // controller will look for it. The three arrays are read with one index and must keep the same
    // order.
    Ref<UiText>* fields[3] = {&gc.RewardText, &gc.BonusText, &gc.TotalText};
    const char* names3[3] = {"RewardText", "BonusText", "TotalText"};
    for (int i = 0; i < 3; ++i) {
      // Rows stand 90 apart, at y = 110, 20 and -70.
      const float y = 110 - i * 90.0f;
      Text(s, done, std::string(names3[i]) + "Caption", captions[i], {-170, y}, {360, 70}, 44,
           Rgba(230, 230, 235), TextAlign::MiddleRight);
      *fields[i] = &Text(s, done, names3[i], "", {170, y}, {300, 70}, 52, Rgba(255, 215, 64),
                         TextAlign::MiddleLeft);
    }
    Btn(
        done, cargo_names::Home, "Home", {-360, -330}, size,
        [](Game_Controller& g) { g.HomeBtn(); }, sprites::Button, kHome);
    Btn(
        done, cargo_names::Replay, "Replay", {0, -330}, size,
        [](Game_Controller& g) { g.ReplayBtn(); }, sprites::Button, kAgain);
    Btn(
        done, cargo_names::Next, "Next", {360, -330}, size, [](Game_Controller& g) { g.NextBtn(); },
        sprites::Button, kOn);

    GameObject& fail = Panel(s, canvas, "FailPanel", Rgba(24, 8, 8, 0.82f), false);
    gc.FailPanel = &fail;
    AddJingle(fail, "fail", 1.4f);
    Text(s, fail, "Title", "Mission Failed", {0, 300}, {1000, 110}, 80, Rgba(240, 80, 70));
    Text(s, fail, "Hint", "Out of chances: keep clear of the traffic", {0, 170}, {1100, 60}, 40);
    Btn(
        fail, cargo_names::FailHome, "Home", {-200, -250}, size,
        [](Game_Controller& g) { g.HomeBtn(); }, sprites::Button, kHome);
    Btn(
        fail, cargo_names::FailReplay, "Replay", {200, -250}, size,
        [](Game_Controller& g) { g.ReplayBtn(); }, sprites::Button, kAgain);

    GameObject& pause = Panel(s, canvas, "PausePanel", Rgba(10, 14, 24, 0.85f), false);
    gc.PausePanel = &pause;
    Text(s, pause, "Title", "Paused", {0, 400}, {800, 110}, 80);
    Text(s, pause, "ControlsLabel", "Controls", {0, 270}, {600, 60}, 40);
    // In the bus levels' order (buttons, wheel, tilt); each passes the controller's own number.
    const Sprite schemeIcons[3] = {sprites::Touch, sprites::Wheel, sprites::Tilt};
    const char* schemeLabels[3] = {"Buttons", "Wheel", "Tilt"};
    // Read together with the icons, labels and schemes at the same k: the first button shows
    // touch, is named for number 1 and passes 1 to SelectController. Reordering the buttons means
    // reordering all four arrays.
    const int ctOf[3] = {1, 0, 2};  // the controller's numbering: 0 wheel, 1 buttons, 2 tilt
    const ControlScheme schemes[3] = {ControlScheme::TouchButtons, ControlScheme::SteeringWheel,
                                      ControlScheme::Tilt};
    auto& inUse = pause.AddComponent<SchemeLook>();
    for (int k = 0; k < 3; ++k) {
      const int ct = ctOf[k];
      UiButton& b = Btn(
          pause, cargo_names::ControlScheme(ct), "", {-260 + k * 260.0f, 140}, {170, 170},
          [ct](Game_Controller& g) { g.SelectController(ct); }, schemeIcons[k], Color::White());
      Text(s, b.gameObject(), "Caption", schemeLabels[k], {0, -110}, {220, 50}, 32);
      // Pairs the button's image with its scheme, so the look component can tell which button
      // stands for which scheme.
      inUse.choices.push_back({b.gameObject().GetComponent<UiImage>(), schemes[k]});
    }
    Btn(
        pause, cargo_names::PauseHome, "Home", {-360, -320}, size,
        [](Game_Controller& g) { g.HomeBtn(); }, sprites::Button, kHome);
    Btn(
        pause, cargo_names::PauseReplay, "Replay", {0, -320}, size,
        [](Game_Controller& g) { g.ReplayBtn(); }, sprites::Button, kAgain);
    // The pause key resumes while the HUD's pause button is hidden.
    Btn(
        pause, cargo_names::Resume, "Resume", {360, -320}, size,
        [](Game_Controller& g) { g.Resume(); }, sprites::Button, kOn)
        .gameObject()
        .AddComponent<UiAction>(ui_actions::Pause, false);
  }

  // Puts the HUD, controls, notices and panels on one canvas and hands their references to the
  // controller. It needs the truck and arrow from Truck, because Hud passes them to the radar.
  void Canvas() {
    GameObject& canvas = ui::Canvas(s, "CargoCanvas");
    Hud(canvas);
    Controls(canvas);
    gc.StartInstructionObj =
        &Notice(s, canvas, "StartInstructionObj", "Drive to the loading point", Color::White());
    gc.SelectCargoItemIns = &Notice(s, canvas, "SelectCargoItemIns",
                                    "Loading bay reached: pick a cargo", Color::White());
    gc.AfterCargoIns =
        &Notice(s, canvas, "AfterCargoIns", "Deliver it: follow the arrow", Color::White());
    gc.CompleteNotice =
        &Notice(s, canvas, "CompleteNotice", "MISSION COMPLETE", Rgba(120, 255, 140));
    gc.FailNotice = &Notice(s, canvas, "FailNotice", "MISSION FAILED", Rgba(255, 120, 110));
    CargoPanel(canvas);
    ResultPanels(canvas);
    gc.ScreenFade = &SelfHidingTint(s, canvas, "ScreenFade", Rgba(0, 0, 0, 0.5f), 0.5f);
    gc.CheckPointFade =
        &SelfHidingTint(s, canvas, "CheckPointFade", Rgba(60, 220, 90, 0.35f), 0.4f);
    gc.CollidFade = &SelfHidingTint(s, canvas, "CollidFade", Rgba(230, 30, 30, 0.4f), 0.4f);
  }

  // --- level groups --------------------------------------------------------------------------

  // The route's lane and, where the route may be driven back, the oncoming lane always exist,
  // with or without cars of the file, so the street life sees who uses them.
  void Traffic(GameObject& group, const LevelData& data,
               const std::shared_ptr<const LanePath>& lane, LevelRoute& route) {
    auto ahead = std::make_shared<TrafficLane>();
    ahead->player = truck;
    ahead->path = lane;  // the autopilot keeps behind cars on its own lane
    ahead->lightAhead = Lights(*lane);
    std::shared_ptr<TrafficLane> oncoming;
    // The route's nodes in reverse order, so a lane made from them runs against the truck's
    // direction.
    std::vector<Vec3> back(data.routeNodes.rbegin(), data.routeNodes.rend());
    bool twoWay = false;
    // An oncoming car in the file is enough for a second lane, with no check on the map. Otherwise
    // the reversed route has to pass the map check, and without a map there is no oncoming lane.
    for (const TrafficData& t : data.traffic) twoWay |= t.lane == TrafficData::Lane::Oncoming;
    if (!twoWay && district) twoWay = CheckRouteOnMap(back, *district).ok();
    if (twoWay) {
      LanePath path = MakeLanePath(back);
      if (district) LiftOntoMap(path, *district);
      oncoming = std::make_shared<TrafficLane>();
      oncoming->player = truck;
      oncoming->path = std::make_shared<const LanePath>(std::move(path));
      oncoming->lightAhead = Lights(*oncoming->path);
    }
    // Counts the moving cars of the file and of the street life together, so each gets its own
    // number.
    int n = 0;
    for (const TrafficData& t : data.traffic) {
      // The oncoming lane cannot be null where it is chosen, since a single oncoming entry in the
      // file has already made twoWay true.
      const std::shared_ptr<TrafficLane>& tl =
          t.lane == TrafficData::Lane::Ahead ? ahead : oncoming;
      for (int k = 0; k < t.count; ++k) {
        // Distances in the file are measured along the truck's route, for oncoming cars too. With
        // s = 100, spacing 20 and count 3 the cars stand at 100, 120 and 140; the first one beyond
        // the lane's end stops the row.
        const float routeS = t.s + t.spacingM * static_cast<float>(k);
        if (routeS > lane->length()) break;
        const Pose here = PoseOn(*lane, routeS);
        // The two lanes differ in length and run in opposite directions, so a route distance means
        // nothing on the oncoming one. The point is moved two lane offsets to the left, across the
        // middle of the road, and projected onto the oncoming path to get the distance there.
        const float laneS =
            t.lane == TrafficData::Lane::Ahead
                ? routeS
                : tl->path->Project(here.position - here.right * (2 * kLaneOffsetM));
        Car(group, tl, laneS, t.speedKmh, n++);
      }
    }
    // Street life needs a map. Leaving here also skips the copy of the holds at the end of the
    // function.
    if (!districtRef) return;

    // Cross traffic, parked cars and people, clear of the start, the loading bay and the end.
    StreetLifeSetup setup;
    setup.data = &data;
    setup.map = districtRef;
    setup.ahead = ahead;
    setup.oncoming = oncoming;
    const float cargoS = *data.cargoPointS;
    // Stretches of the route, from and to, in metres. With the start at 20, the loading bay at 200
    // and the end at 600 they are 0 to 50, 170 to 225, and 570 to 1 m past the lane's end.
    setup.keepClear = {
        {0, data.startS + 30}, {cargoS - 30, cargoS + 25}, {route.endS - 30, lane->length() + 1}};
    // Captures this function's locals by reference, as does addParked below, so both may be called
    // only while Traffic is running.
    setup.addCar = [&](const std::shared_ptr<TrafficLane>& tl, float at, float kmh) {
      Car(group, tl, at, kmh, n++);
    };
    int parked = 0;
    setup.addParked = [&](Vec3 at, Quat rot) {
      // Parked cars count separately from moving ones. With five paints, cars 0 to 4 take paints
      // 3, 0, 2, 4 and 1, so neighbours in the sequence differ. They carry the same tag as the
      // moving traffic.
      const int k = parked++;
      AddParkedCar(s, group, k, at, rot,
                   looks.cars[static_cast<size_t>(k * 2 + 3) % looks.cars.size()],
                   Player_Behaviour::kTrafficTag);
    };
    StreetLifeBuilt built = BuildStreetLife(s, group, setup);
    // The cross lanes are created inside BuildStreetLife, so they are given the truck only now;
    // the route's lanes had it from the start.
    for (const auto& tl : built.crossLanes) tl->player = truck;
    if (built.life) {
      // The cab's nose, and the trailer's tail behind it.
      built.life->playerFrontM = 3.5f;
      // Measured back from the tractor's origin: 7.3 m to the trailer's origin and 6.5 m more to
      // its tail, 13.8 m in all.
      built.life->playerRearM = -kTrailerOffsetZ + 6.5f;
    }
    // Copied last, so that holds put on the lane while the street life was built are included.
    route.holds = ahead->holds;
  }

  // Picks the paint from the car's number: with five paints, cars 0 to 4 take 1, 4, 2, 0 and 3,
  // and then the cycle repeats.
  void Car(GameObject& group, const std::shared_ptr<TrafficLane>& tl, float laneS, float speedKmh,
           int n) {
    AddTrafficCar(s, group, n, tl, laneS, speedKmh,
                  looks.cars[static_cast<size_t>(n * 3 + 1) % looks.cars.size()],
                  Player_Behaviour::kTrafficTag);
  }

  // Twelve figures waiting at the loading bay; the group shows one of them.
  void Civilians(GameObject& group, const Pose& bay) {
    // Six metres to the right of the lane and 2 m past the loading point, turned a quarter so that
    // the figures face across the lane and not along it.
    GameObject& civ = PlaceWorld(s, "Civilians", &group, bay.Local({6, 0, 2}),
                                 bay.rotation * Quat::AngleAxis(-90, Vec3::Up()));
    auto& pick = civ.AddComponent<Active_Civilain_From_Array>();
    for (int i = 0; i < 12; ++i) {
      GameObject& figure = Place(s, "Civilian" + std::to_string(i), &civ, {0, 0, 0});
      // The second material is taken from the other end of the list: figure 0 wears 0 and 11,
      // figure 5 wears 5 and 6. As i and 11 - i are never equal, no figure has the same material
      // twice.
      Model(figure, "passenger",
            {looks.people[static_cast<size_t>(i)], looks.people[static_cast<size_t>(11 - i)]});
      // All figures stand on the same spot, so they start hidden and are handed to the component
      // that picks one.
      figure.SetActive(false);
      pick.Civilian.push_back(&figure);
    }
  }

  // Builds one level from its data and returns the inactive group, with the start pose through
  // startOut. It uses the district members, so Levels must set them for the right mode first.
  Ref<GameObject> Level(const LevelData& data, const std::string& groupName,
                        Ref<GameObject>& startOut) {
    GameObject& group = s.CreateObject(groupName);
    LanePath flat = MakeLanePath(data.routeNodes);
    if (district) LiftOntoMap(flat, *district);
    // Shared and constant from here on: the route and the traffic lane both keep it, and it must
    // not be lifted or changed after distances have been measured on it.
    auto lane = std::make_shared<const LanePath>(std::move(flat));
    // A cargo level file always has its loading point and at least one checkpoint (the loader
    // refuses it otherwise).
    const float cargoS = *data.cargoPointS;
    // The last checkpoint is the finish, so the file's list is taken to be in driving order.
    const float endS = data.checkpoints.back();

    auto& route = group.AddComponent<LevelRoute>();
    route.lane = lane;
    route.lightAhead = Lights(*lane);
    route.slowPoints = {cargoS};
    route.endS = endS;

    const Pose start = PoseOn(*lane, data.startS);
    // Raised 5 cm, so the truck is not placed exactly in the plane of the road.
    GameObject& startPoint =
        PlaceWorld(s, "StartPoint", &group, start.position + Vec3{0, 0.05f, 0}, start.rotation);
    startOut = &startPoint;

    // The checkpoints after the loading bay, each waiting for the one before it. The check
    // measures from the checkpoint to the arrow over the cab, so the checkpoint stands on the
    // lane itself; its arch spans the whole road.
    std::vector<Ref<GameObject>> chain;
    for (size_t k = 0; k < data.checkpoints.size(); ++k) {
      const bool last = k + 1 == data.checkpoints.size();
      const Pose at = PoseOn(*lane, data.checkpoints[k]);
      GameObject& cp =
          PlaceWorld(s, "CargoCheckpoint" + std::to_string(k), &group, at.position, at.rotation);
      // Moved left by one lane offset, which brings the arch from the truck's lane to the middle
      // of the road.
      GameObject& arch = Place(s, "Arch", &cp, {-kLaneOffsetM, 0, 0});
      Model(arch, last ? "finish" : "checkpoint", {looks.checkpoint},
            last ? Vec3{14, 6.5f, 1} : Vec3{12, 6, 1});
      auto& check = cp.AddComponent<NextCheckPoint>();
      check.Arrow = arrow;
      // Links the previous checkpoint to this one. The first is linked from the loading point
      // further down, and the last keeps no successor.
      if (!chain.empty()) chain.back()->GetComponent<NextCheckPoint>()->NextCheck = &cp;
      cp.SetActive(false);
      chain.push_back(&cp);
    }

    const Pose bay = PoseOn(*lane, cargoS);
    GameObject& point =
        PlaceWorld(s, std::string(cargo_objects::LoadingPoint), &group, bay.position, bay.rotation);
    auto& cargoPoint = point.AddComponent<CargoPoint>();
    cargoPoint.Arrow = arrow;
    if (!chain.empty()) cargoPoint.NextCheck = chain.front();
    GameObject& marker = Place(s, "LoadingMarker", &point, {0, 5.5f, 0});
    Model(marker, "marker", {looks.marker});
    GameObject& marking = Place(s, "LoadingBay", &point, {0, 0.03f, 0});
    // Lies 3 cm above the lane so that it does not share a plane with the road surface.
    Model(marking, "stop_marking", {looks.bay}, {4, 0.05f, 16});

    Civilians(group, bay);
    // Called after the route's fields are filled, because it reads endS to keep the finish clear
    // and then writes the route's holds.
    Traffic(group, data, lane, route);
    group.SetActive(false);
    return &group;
  }

  // Reads the map and all level files of each mode and fills the controller's arrays. The mode's
  // number has to mean the same here, in kCargoEnvironments, in the list of music clips and in the
  // stored value that Watch reads, so a change of order must be made in all of them.
  void Levels() {
    std::vector<Ref<GameObject>>* groups[4] = {&gc.AutumnLevels, &gc.SnowLevels, &gc.NightLevels,
                                               &gc.DayLevels};
    std::vector<Ref<GameObject>>* starts[4] = {&gc.AutumnLevelsPos, &gc.SnowLevelsPos,
                                               &gc.NightLevelsPos, &gc.DayLevelsPos};
    for (int mode = 0; mode < 4; ++mode) {
      MapLoadResult m = LoadDistrictMap(DistrictMapPath(assets, kCargoEnvironments[mode]));
      // A map that fails to load is logged and its entry stays null. The mode's levels are still
      // built, just without what depends on a map.
      if (m.map)
        districts[mode] = std::make_shared<const DistrictMap>(std::move(*m.map));
      else
        e.log().Error(m.error);
      district = districts[mode].get();
      districtRef = districts[mode];
      for (int i = 0; i < kCargoLevelsPerEnvironment; ++i) {
        const std::string name =
            std::string("CargoLevel_") + kCargoEnvironments[mode] + "_" + std::to_string(i);
        const std::string path = LevelFilePath(assets, "cargo", kCargoEnvironments[mode], i);
        LevelLoadResult loaded = LoadLevelFile(path);
        if (loaded.level && district) {
          // A route that does not fit the map is treated like an unreadable file: the error is
          // written into the load result and the level dropped, so the branch below logs it and
          // puts an empty group in its place.
          if (RouteCheck c = CheckRouteOnMap(loaded.level->routeNodes, *district); !c.ok()) {
            loaded.error = path + ": field '" + c.field + "': " + c.what;
            loaded.level.reset();
          }
        }
        Ref<GameObject> start;
        Ref<GameObject> group;
        if (loaded.level) {
          group = Level(*loaded.level, name, start);
        } else {
          // An unreadable level still takes its place, so the arrays stay indexed by level;
          // the truck starts in the middle of the city and nothing happens there.
          e.log().Error(loaded.error);
          GameObject& empty = s.CreateObject(name);
          GameObject& point = PlaceWorld(s, "StartPoint", &empty, Vec3{kLaneOffsetM, 0.05f, 0});
          empty.SetActive(false);
          group = &empty;
          start = &point;
        }
        // Both arrays grow by one in each round, whether or not the level could be read, so index
        // i finds the group and its start together.
        groups[mode]->push_back(group);
        starts[mode]->push_back(start);
      }
    }
    // Only the working references are cleared. The districts array goes on holding the maps, and
    // Watch takes its copies from there.
    district = nullptr;
    districtRef.reset();
  }

  // The traffic lights along a lane of the district being built, read at the moment's game time.
  LaneLights Lights(const LanePath& lane) { return LightsAlong(lane, districtRef, e.time()); }

  // Off the streets for a second, the mission is lost.
  void Watch() {
    auto& watch = s.CreateObject("DrivableArea").AddComponent<DrivableAreaWatch>();
    // Copies the shared pointers, because the callbacks below run long after this builder is gone.
    std::vector<std::shared_ptr<const DistrictMap>> byMode(districts, districts + 4);
    Ref<Game_Controller> controller(&gc);
    Engine* eng = &e;
    // Reads the mode from the store on each call, as it is not known while all four modes are
    // being built. A value outside 0 to 3 gives no map instead of reading past the list.
    watch.chooseMap = [byMode, eng] {
      const int mode = eng->store().GetInt(keys::Mode);
      return mode >= 0 && mode < 4 ? byMode[static_cast<size_t>(mode)]
                                   : std::shared_ptr<const DistrictMap>();
    };
    Ref<GameObject> vehicle = truck;
    watch.vehicle = [vehicle] { return vehicle.get(); };
    // Also true when the controller no longer exists. While the complete or fail panel is showing
    // the mission counts as ended, so leaving the road then should not fail it again.
    watch.ended = [controller] {
      const Game_Controller* g = controller.get();
      return !g || (g->CompletePanel && g->CompletePanel->activeInHierarchy()) ||
             (g->FailPanel && g->FailPanel->activeInHierarchy());
    };
    // MissionFailed is handed to StartSequence to run as a named sequence on the controller,
    // rather than being run to its end inside the watch's call.
    watch.fail = [controller] {
      if (Game_Controller* g = controller.get())
        g->StartSequence("MissionFailed", g->MissionFailed());
    };
  }
};

}  // namespace

void BuildCargoGameScene(Scene& scene) { BuildCargoGameScene(scene, {}); }

// Creates the controller first, since every later step stores references in it. An empty asset
// directory in the options means the one the runtime reports.
void BuildCargoGameScene(Scene& scene, const CargoGameSceneOptions& options) {
  GameObject& root = scene.CreateObject(std::string(cargo_objects::Controller));
  auto& gc = root.AddComponent<Game_Controller>();
  // The values follow the order of CargoBuilder's members; truck, arrow, maps and district start
  // empty and are filled by the steps below.
  CargoBuilder b{scene,   root.engine(),
                 gc,      options.assetDir.empty() ? std::string(rt::AssetDir()) : options.assetDir,
                 Looks{}, {},
                 {},      {},
                 nullptr, {}};
  b.Sounds();
  b.Truck();
  b.Canvas();
  b.Levels();
  b.Watch();
}

}  // namespace bl::scenes
