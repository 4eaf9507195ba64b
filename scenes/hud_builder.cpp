/*
 * Builds the canvas of a bus level and the small components that keep it current. BuildBusHud
 * creates the controls, read-outs, overlays and panels, stores many of them in the level manager,
 * which the buttons call back into, and returns a few others in BusHud. The level and its bus are
 * chosen later than this build, so the components look them up when they start or on a late
 * update, through a manager handle or Game_Managar::Instance. The read-outs compare with what is
 * already shown and write a text only when it changes.
 */
#include "scenes/hud_builder.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "levels/dashboard_mirror.h"
#include "levels/horn.h"
#include "levels/passenger_stops.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "presentation/ui_effects.h"
#include "scenes/bus_level_builder.h"
#include "scenes/map_radar.h"
#include "scenes/scene_names.h"
#include "scenes/sound_rig.h"
#include "scenes/ui_builder.h"

namespace bl::scenes {

namespace {

using namespace ui;

// A button that calls one operation of the level manager; the manager is held by handle so a
// press after the level is gone does nothing.
UiButton& ManagerButton(Scene& s, GameObject& parent, std::string_view name, std::string label,
                        Vec2 pos, Vec2 size, Game_Managar& manager, void (Game_Managar::*op)(),
                        const Sprite& sprite = sprites::Button, Color color = Rgba(40, 120, 220)) {
  return Button(s, parent, std::string(name), std::move(label), pos, size, Bind(manager, op),
                sprite, color);
}

// An image that acts as a driving control. The list names the control schemes it is shown under;
// an empty list means all of them, as the accelerator uses it.
OnScreenControl& Control(Scene& s, GameObject& parent, std::string_view name, Vec2 pos, Vec2 size,
                         const Sprite& sprite, OnScreenRole role,
                         std::vector<ControlScheme> shownUnder) {
  UiImage& img = Image(s, parent, std::string(name), pos, size, sprite, Rgba(255, 255, 255, 0.85f));
  auto& c = img.gameObject().AddComponent<OnScreenControl>();
  c.role = role;
  c.shownUnder = std::move(shownUnder);
  return c;
}

// Looks like a Control but carries a PedalButton and takes no scheme list, so brake and reverse
// are not tied to a scheme here.
PedalButton& Pedal(Scene& s, GameObject& parent, std::string_view name, Vec2 pos, Vec2 size,
                   const Sprite& sprite, PedalKind kind) {
  UiImage& img = Image(s, parent, std::string(name), pos, size, sprite, Rgba(255, 255, 255, 0.85f));
  auto& p = img.gameObject().AddComponent<PedalButton>();
  p.kind = kind;
  return p;
}

// The indicator, lights and camera keys work these dashboard buttons.
void AddDashboardKey(GameObject& button, DashboardButtonType type) {
  std::string_view action;
  switch (type) {
    case DashboardButtonType::LeftIndicator:
      action = ui_actions::LeftIndicator;
      break;
    case DashboardButtonType::RightIndicator:
      action = ui_actions::RightIndicator;
      break;
    case DashboardButtonType::Lights:
      action = ui_actions::Lights;
      break;
    case DashboardButtonType::Camera:
      action = ui_actions::Camera;
      break;
    default:
      // A type without a key, such as Hazard, leaves here before any UiAction is added; the button
      // then works by touch alone.
      return;
  }
  // False stands for a single press; the horn passes true because its key is held.
  button.AddComponent<UiAction>(action, false);
}

// The type given here settles three things: what the button is, which key works it, and whether it
// gets a mirror. Lights is the one type without a mirror.
DashboardButton& Dash(Scene& s, GameObject& parent, std::string_view name, Vec2 pos,
                      const Sprite& sprite, DashboardButtonType type) {
  UiImage& img = Image(s, parent, std::string(name), pos, {96, 96}, sprite);
  auto& d = img.gameObject().AddComponent<DashboardButton>();
  d.type = type;
  AddDashboardKey(img.gameObject(), type);
  // Indicator and hazard clicks also light the level manager's indicator images.
  if (type != DashboardButtonType::Lights) img.gameObject().AddComponent<DashboardMirror>();
  return d;
}

// An indicator image of the level manager: its blink animation and its first child ("Lit")
// are on while the dashboard shows it lit; its sprite follows the Yes/No buttons.
UiImage& IndicatorImage(Scene& s, GameObject& parent, std::string name, Vec2 pos,
                        const Sprite& unlit, const Sprite& lit) {
  UiImage& img = Image(s, parent, std::move(name), pos, {110, 110}, unlit);
  auto& blink = img.gameObject().AddComponent<Animator>();
  blink.AddState("IndicatorBlink", 1, true);
  blink.defaultState = "IndicatorBlink";
  // Off from the start, so the arrow does not blink until something enables the animator.
  blink.SetEnabled(false);
  // Has to stay the first child: FlasherLamp takes child 0 as the lamp, so anything added to the
  // image before it would be flashed instead.
  UiImage& glow = Image(s, img.gameObject(), "Lit", {0, 0}, {110, 110}, lit);
  // The glow covers the whole arrow, so it must let presses through to the button under it.
  glow.raycastTarget = false;
  glow.gameObject().SetActive(false);
  return img;
}

// A reward figure that counts up when switched on; its count-up is off until then.
TextCount& CountingText(Scene& s, GameObject& parent, std::string name, std::string caption,
                        float y) {
  Text(s, parent, name + "Caption", std::move(caption), {-170, y}, {360, 70}, 44,
       Rgba(230, 230, 235), TextAlign::MiddleRight);
  UiText& t = Text(s, parent, std::move(name), "", {170, y}, {300, 70}, 52, Rgba(255, 215, 64),
                   TextAlign::MiddleLeft);
  GameObject& o = t.gameObject();
  o.transform().SetLocalScale(Vec3::Zero());  // shown when its count starts
  auto& tick = o.AddComponent<AudioSource>();
  tick.clip = AudioClip{"count", 0.4f};
  auto& count = o.AddComponent<TextCount>();
  // A count-up that is enabled at build time would run while the panel is still hidden. It waits
  // until it is started, by the manager or by the figure before it in the chain.
  count.SetEnabled(false);
  return count;
}

// The level group the manager switched on (the first, should a test switch on more).
GameObject* LiveLevelGroup(Game_Managar& gm) {
  // Goes by each group's own active flag, in this order of lists. The result is null while no
  // group is switched on, so callers have to check it.
  for (const auto* levels : {&gm.NightLevels, &gm.AutumnLevels, &gm.SnowLevels, &gm.DayLevels,
                             &gm.AdventureBusParkingLevels}) {
    for (const Ref<GameObject>& g : *levels)
      if (GameObject* group = g.get(); group && group->activeSelf()) return group;
  }
  return nullptr;
}

// The destination hint follows the job: to the pick-up while passengers wait, to the drop-off
// while they ride, and on to the finish line once every stop is served. The stops of the level
// in play are found once, when the level is set up; a served stop is switched off by the bus.
class JobHint : public Component {
 public:
  static constexpr const char* kToPickUp = "Drive to the bus stop and pick up the passengers";
  static constexpr const char* kToDropOff = "Take the passengers to their stop";
  static constexpr const char* kToFinish = "Follow the arrow to the finish";

  Ref<Game_Managar> manager;

  void OnStart() override {
    Game_Managar* gm = manager.get();
    if (!gm) return;
    // Looks only at direct children of the group; a stop nested deeper would not be counted. The
    // lists are never refilled, so the group must already be switched on when this component
    // starts.
    if (GameObject* group = LiveLevelGroup(*gm)) {
      for (size_t i = 0; i < group->childCount(); ++i) {
        GameObject* c = group->child(i);
        if (c && c->GetComponent<Pick_Passengers>()) picks_.emplace_back(c);
        if (c && c->GetComponent<Drop_Passenger>()) drops_.emplace_back(c);
      }
    }
    text_ = gameObject().GetComponent<UiText>();
  }

  void OnLateUpdate() override {
    UiText* t = text_.get();
    // A level without stops leaves the text as it was built.
    if (!t || (picks_.empty() && drops_.empty())) return;
    // With two pick-ups and two drop-offs the counts go 0/0 pick up, 1/0 drop off, 1/1 pick up,
    // 2/1 drop off, 2/2 finish. The drop-off test comes first, so riders already aboard are taken
    // to their stop before the next pick-up is named.
    const int picked = Served(picks_), dropped = Served(drops_);
    const char* hint = picked > dropped                           ? kToDropOff
                       : picked < static_cast<int>(picks_.size()) ? kToPickUp
                                                                  : kToFinish;
    // Comparing pointers is enough, because the hint is one of three fixed constants. The
    // remembered pointer starts as null, so the first pass writes the text.
    if (hint != shown_) {
      t->text = hint;
      shown_ = hint;
    }
  }

 private:
  // A stop counts as served when it is switched off or no longer exists. It reads the stop's own
  // flag, so hiding a parent does not make a stop look served.
  static int Served(const std::vector<Ref<GameObject>>& stops) {
    int n = 0;
    for (const Ref<GameObject>& s : stops)
      if (!s || !s->activeSelf()) ++n;
    return n;
  }
  std::vector<Ref<GameObject>> picks_, drops_;
  Ref<UiText> text_;
  const char* shown_ = nullptr;
};

// The parking levels' hint, where the destination hint is hidden: shown in the parking mode only.
class ParkingHint : public Component {
 public:
  Ref<Game_Managar> manager;
  void OnStart() override {
    const Game_Managar* gm = manager.get();
    // Read once at start, so the mode must be settled by then. A missing manager hides the hint as
    // well.
    if (!gm || !gm->IsParkingMode) gameObject().SetActive(false);
  }
};

// The failure panel's hint names what lost the level.
class FailHint : public Component {
 public:
  static constexpr const char* kHits = "Out of chances: keep clear of the traffic";
  static constexpr const char* kCones = "Out of chances: keep clear of the cones";
  static constexpr const char* kFailZone = "That road is closed: follow the arrow";
  static constexpr const char* kOffRoad = "You left the road: keep to the streets";
  static constexpr const char* kAny = "Mind the traffic and follow the arrow";

  Ref<Game_Managar> manager;

  // Runs when the failure panel is switched on, not at start, because the cause is unknown until
  // then. The manager must therefore have set the cause before it shows the panel.
  void OnEnable() override {
    const Game_Managar* gm = manager.get();
    auto* text = gameObject().GetComponent<UiText>();
    if (!gm || !text) return;
    switch (gm->failCause()) {
      case FailCause::Hits:
        // The same cause reads differently by mode: what is hit on a parking level is a cone,
        // elsewhere it is traffic.
        text->text = gm->IsParkingMode ? kCones : kHits;
        break;
      case FailCause::FailZone:
        text->text = kFailZone;
        break;
      case FailCause::OffRoad:
        text->text = kOffRoad;
        break;
      case FailCause::None:
        text->text = kAny;
        break;
    }
  }
};

// Points the bus HUD's mini-map at the bus the level chose and the level's guidance arrow.
class BusRadarHookup : public Component {
 public:
  Ref<MapRadar> radar;
  void OnStart() override {
    MapRadar* r = radar.get();
    Game_Managar* gm = Game_Managar::Instance.get();
    if (!r || !gm) return;
    // Copied once at start, so the level must have chosen its bus by now; a later change of bus
    // would not reach the radar.
    r->truck = gm->PlayerBus;
    // The arrow is found by object name, so renaming that object would leave the radar without a
    // target.
    if (GameObject* a = engine().Find("Directional_Arrow"))
      r->arrow = a->GetComponent<Directional_Arrow>();
  }
};

// The bus the level chose, found once it is set up.
VehicleController* ChosenBus(Ref<VehicleController>& cached) {
  // Only a bus that was found is remembered. Before the level is set up the result is null and the
  // search is repeated on the next call; if the remembered bus goes away, its handle reads null
  // and the search starts again.
  if (VehicleController* v = cached.get()) return v;
  Game_Managar* gm = Game_Managar::Instance.get();
  GameObject* bus = gm ? gm->PlayerBus.get() : nullptr;
  VehicleController* v = bus ? bus->GetComponent<VehicleController>() : nullptr;
  if (v) cached = v;
  return v;
}

}  // namespace

// The speedometer: the bus's speed in whole km/h and the selector's position, D, N or R.
void DriveReadout::OnLateUpdate() {
  VehicleController* v = ChosenBus(vehicle);
  if (!v) return;
  // The sign is dropped, so reversing at -7.6 shows 8, and the gear letter tells the direction.
  const int kmh = static_cast<int>(std::lround(std::fabs(v->speedKmh())));
  const int gear = v->gear();
  // Any forward gear reads D, so gear 3 and gear 1 look the same.
  const char* letter = gear < 0 ? "R" : gear == 0 ? "N" : "D";
  // Compared as a number first, so no string is built in frames where the whole km/h has not
  // changed.
  if (UiText* t = speed.get(); t && kmh != shownKmh_) {
    t->text = std::to_string(kmh);
    shownKmh_ = kmh;
  }
  // The colour changes only along with the letter, which works because both follow the gear's
  // sign. The text is built as a white "D", so a bus that starts in a forward gear needs no write.
  if (UiText* t = gearText.get(); t && t->text != letter) {
    t->text = letter;
    t->color = gear < 0 ? Color{1, 0.45f, 0.35f, 1} : Color::White();
  }
}

// The lamp of an indicator image flashes with the bus's flasher while the image is shown lit.
void FlasherLamp::OnLateUpdate() {
  GameObject& o = gameObject();
  GameObject* lamp = o.childCount() > 0 ? o.child(0) : nullptr;
  UiImage* glow = lamp ? lamp->GetComponent<UiImage>() : nullptr;
  // The lamp object's active flag means "shown lit" and belongs to whoever lights the arrow. While
  // it is off there is nothing to flash.
  if (!glow || !lamp->activeSelf()) return;
  VehicleController* v = ChosenBus(vehicle);
  // Without a bus there is no flasher to follow, so a lit arrow simply stays on.
  const bool on = v ? v->indicatorLit() : true;
  // Switches the image, not the object. Switching the object would clear the very flag tested
  // above, and the lamp would go dark after its first flash and stay dark.
  if (glow->enabled() != on) glow->SetEnabled(on);
}

// Who rides and where the bus goes next: the passengers picked up and not yet set down, and
// the next stop (or the finish) with its distance.
void JobStatus::OnStart() {
  Game_Managar* gm = Game_Managar::Instance.get();
  if (!gm) return;
  // The stops come from the group's StopOrder, so the order of that list is the order in which the
  // read-out names them.
  if (GameObject* group = LiveLevelGroup(*gm))
    if (const auto* order = group->GetComponent<StopOrder>())
      for (const Ref<GameObject>& r : order->stops) {
        GameObject* stop = r.get();
        if (!stop) continue;
        // The components are looked up once here, not every frame. A stop may lack some of them:
        // one without a Drop_Passenger is later treated as a pick-up.
        stops_.push_back({r, stop->GetComponent<Pick_Passengers>(),
                          stop->GetComponent<Drop_Passenger>(), stop->GetComponent<StopName>()});
      }
  if (stops_.empty()) gameObject().SetActive(false);  // parking levels carry nobody
}

void JobStatus::OnLateUpdate() {
  // Counted afresh on every pass from the stops' own state, so no running total can drift from
  // what the bus has done.
  int aboard = 0;
  const Stop* next = nullptr;
  for (const Stop& st : stops_) {
    GameObject* stop = st.object.get();
    if (!stop) continue;
    const bool served = !stop->activeSelf();
    if (served) {
      // A served pick-up adds its whole passenger list and a served drop-off takes its list away:
      // after a pick-up of 8 and a drop-off of 3 the read-out is 5.
      if (const auto* pick = st.pick.get()) aboard += static_cast<int>(pick->Pessenger.size());
      if (const auto* drop = st.drop.get()) aboard -= static_cast<int>(drop->Pessenger.size());
    }
    // The first unserved stop in the list is the next one; the loop still runs on, because stops
    // after it may count towards the riders.
    if (!served && !next) next = &st;
  }
  // Keeps the figure at 0 when the served drop-offs list more people than the served pick-ups.
  aboard = std::max(0, aboard);
  // The defaults describe the last stretch: with every stop served the line names the finish, and
  // the empty name and distance clear what the last stop left behind.
  std::string_view what = kFinish, name, away;
  if (next) {
    const auto* drop = next->drop.get();
    // A stop without a drop component is a pick-up. Of the drop-offs, the one flagged IsDropPoint
    // is announced as the last stop.
    what = !drop ? kPickUp : drop->IsDropPoint ? kLastStop : kDropOff;
    if (const auto* n = next->name.get()) name = n->name;
    if (VehicleController* v = ChosenBus(vehicle)) {
      Vec3 d = next->object->transform().position() - v->transform().position();
      // Height is left out, so a stop 30 along, 4 up and 40 across is 50 m away.
      d.y = 0;
      const int metres = static_cast<int>(std::lround(d.Magnitude()));
      // The string is rebuilt only when the whole metre changes. The empty test covers the first
      // pass, when the number alone might already match.
      if (metres != metres_.value || metres_.text.empty()) {
        metres_ = {metres, std::to_string(metres) + " m"};
      }
      // Only a view, so it must point at text that outlives this block; the string is therefore
      // kept in a member and not made here.
      away = metres_.text;
    }
  }
  // Skips a label that is gone and one that already reads right, so an unchanged line costs a
  // comparison and no new string.
  auto set = [](Ref<UiText>& r, std::string_view text) {
    if (UiText* t = r.get(); t && t->text != text) t->text = std::string(text);
  };
  if (aboard != aboard_.value || aboard_.text.empty()) aboard_ = {aboard, std::to_string(aboard)};
  set(passengers, aboard_.text);
  set(nextStop, what);
  set(nextName, name);
  set(distance, away);
}

// Takes a manager that already exists and fills its HUD fields as it goes. The panels are built
// hidden and appear only when they are switched on, so building the HUD does not interrupt the
// level.
BusHud BuildBusHud(Scene& s, Game_Managar& gm) {
  BusHud hud;
  GameObject& canvas = Canvas(s, std::string(hud_names::Canvas));
  hud.canvas = &canvas;

  // --- the in-game HUD ----------------------------------------------------------------------
  GameObject& ui = FillNode(s, canvas, "UIAllControls");
  gm.UIAllControls = &ui;

  // A second node inside the outer one. What hangs on this one disappears together with the
  // driving controls, while the pause button and the chances hang on the outer node and stay. A
  // new element should be added to whichever behaviour it needs.
  GameObject& controls = FillNode(s, ui, std::string(hud_names::AllControls));
  hud.allControls = &controls;
  // The two arrows belong to the button scheme and the wheel to its own, so they can share the
  // lower left corner without being shown together.
  const std::vector<ControlScheme> touch = {ControlScheme::TouchButtons};
  Control(s, controls, hud_names::SteerLeft, {-820, -390}, {150, 150}, sprites::ArrowLeft,
          OnScreenRole::SteerLeft, touch);
  Control(s, controls, hud_names::SteerRight, {-630, -390}, {150, 150}, sprites::ArrowRight,
          OnScreenRole::SteerRight, touch);
  Control(s, controls, hud_names::Wheel, {-700, -300}, {330, 330}, sprites::Wheel,
          OnScreenRole::Wheel, {ControlScheme::SteeringWheel});
  // The accelerator serves every scheme; tilt steers by the device alone.
  OnScreenControl& gas = Control(s, controls, hud_names::Accelerator, {840, -350}, {150, 220},
                                 sprites::Accelerator, OnScreenRole::Accelerator, {});
  hud.brake = &Pedal(s, controls, hud_names::Brake, {660, -350}, {150, 220}, sprites::BrakePedal,
                     PedalKind::Brake);
  hud.reverse = &Pedal(s, controls, hud_names::Reverse, {660, -150}, {120, 120},
                       sprites::ReversePedal, PedalKind::Reverse);
  // A pedal 220 high ends 110 below its centre, so a caption centred at -125 sits just beneath it.
  Text(s, gas.gameObject(), "Caption", "Drive", {0, -125}, {150, 34}, 26);
  Text(s, hud.brake->gameObject(), "Caption", "Brake", {0, -125}, {150, 34}, 26);
  Text(s, hud.reverse->gameObject(), "Caption", "Reverse", {0, 78}, {150, 34}, 26);

  // The indicator cluster along the top: left, hazard, right. The arrows are the level manager's
  // indicator images and the dashboard's indicator buttons in one; their lamps flash with the
  // bus's flasher. All of it goes with the driving controls during cut-scenes.
  GameObject& dash = Node(s, controls, "Dashboard", {0, 470}, {400, 124});
  // Takes no presses, since it spans the same area as the three buttons and could otherwise catch
  // taps meant for them.
  Image(s, dash, "ClusterBacking", {0, 0}, {400, 124}, sprites::Panel, Rgba(20, 24, 32, 0.6f))
      .raycastTarget = false;
  // The manager gets a plain and a lit sprite for each side, the same sprites the images below are
  // built with, so its changes match the first look.
  gm.LeftIndicatorOrg = sprites::IndicatorLeft;
  gm.LeftIndicatorYellow = sprites::IndicatorLeftLit;
  gm.RightIndicatorOrg = sprites::IndicatorRight;
  gm.RightIndicatorYellow = sprites::IndicatorRightLit;
  UiImage& left = IndicatorImage(s, dash, std::string(hud_names::LeftDash), {-130, 0},
                                 sprites::IndicatorLeft, sprites::IndicatorLeftLit);
  UiImage& right = IndicatorImage(s, dash, std::string(hud_names::RightDash), {130, 0},
                                  sprites::IndicatorRight, sprites::IndicatorRightLit);
  for (UiImage* img : {&left, &right}) {
    auto& d = img->gameObject().AddComponent<DashboardButton>();
    // The type must be set before the key is added, because AddDashboardKey chooses the action
    // from it.
    d.type =
        img == &left ? DashboardButtonType::LeftIndicator : DashboardButtonType::RightIndicator;
    AddDashboardKey(img->gameObject(), d.type);
    img->gameObject().AddComponent<DashboardMirror>();
    img->gameObject().AddComponent<FlasherLamp>();
  }
  // The manager holds the same two images that carry the dashboard buttons, so a change made by
  // either side shows on one arrow.
  gm.LeftIndicatorBtn = &left;
  gm.RightIndicatorBtn = &right;
  // Made with Dash, so it has no "Lit" child and no FlasherLamp; the hazard button itself does not
  // flash.
  Dash(s, dash, hud_names::Hazard, {0, 0}, sprites::Hazard, DashboardButtonType::Hazard);
  // Lights and the camera's framing, labelled, left of the pause button.
  {
    DashboardButton& lights =
        Dash(s, controls, hud_names::Lights, {560, 470},
             Sprite{"lights", {96, 96}, SpriteIcon::Lights}, DashboardButtonType::Lights);
    Text(s, lights.gameObject(), "Caption", "Lights", {0, -64}, {120, 36}, 26);
    DashboardButton& cam =
        Dash(s, controls, hud_names::Camera, {690, 470},
             Sprite{"camera", {96, 96}, SpriteIcon::Camera}, DashboardButtonType::Camera);
    Text(s, cam.gameObject(), "Caption", "View (C)", {0, -64}, {130, 36}, 26);
  }

  // Speedometer, bottom centre: whole km/h and the selector, D, N or R.
  {
    GameObject& meter = Node(s, controls, "Speedometer", {0, -385}, {330, 150});
    meter.AddComponent<UiImage>().sprite = sprites::Panel;
    meter.GetComponent<UiImage>()->color = Rgba(20, 24, 32, 0.65f);
    meter.GetComponent<UiImage>()->raycastTarget = false;
    // The component sits on the meter and is given its two texts here. Both start with values it
    // could show, "0" and "D", so the meter reads sensibly before a bus is found.
    auto& readout = meter.AddComponent<DriveReadout>();
    readout.speed = &Text(s, meter, std::string(hud_names::Speed), "0", {-50, 12}, {190, 100}, 84,
                          Color::White(), TextAlign::MiddleRight);
    Text(s, meter, "SpeedUnit", "km/h", {-50, -52}, {190, 36}, 28, Rgba(200, 205, 215),
         TextAlign::MiddleRight);
    Image(s, meter, "GearBox", {100, 0}, {96, 110}, sprites::Panel, Rgba(255, 255, 255, 0.12f))
        .raycastTarget = false;
    readout.gearText =
        &Text(s, meter, std::string(hud_names::Gear), "D", {100, 0}, {96, 110}, 76, Color::White());
  }

  // Passengers aboard and the next stop, under the chances read-out.
  {
    GameObject& job = Node(s, controls, "JobStatus", {-780, 330}, {330, 156});
    job.AddComponent<UiImage>().sprite = sprites::Panel;
    job.GetComponent<UiImage>()->color = Rgba(20, 24, 32, 0.6f);
    job.GetComponent<UiImage>()->raycastTarget = false;
    // Placed on the box itself, because JobStatus switches off its own object on levels without
    // stops and the labels have to go with it.
    auto& status = job.AddComponent<JobStatus>();
    Text(s, job, "PassengersLabel", "Aboard", {-60, 50}, {190, 44}, 30, Color::White(),
         TextAlign::MiddleLeft);
    status.passengers = &Text(s, job, std::string(hud_names::Passengers), "0", {110, 50}, {80, 44},
                              36, Rgba(255, 215, 64), TextAlign::MiddleRight);
    // These three start empty; the first late update of JobStatus fills them in.
    status.nextStop = &Text(s, job, std::string(hud_names::NextStop), "", {-40, 6}, {230, 36}, 24,
                            Rgba(200, 205, 215), TextAlign::MiddleLeft);
    status.distance = &Text(s, job, std::string(hud_names::NextStopDistance), "", {110, 6},
                            {80, 36}, 24, Rgba(200, 205, 215), TextAlign::MiddleRight);
    status.nextName = &Text(s, job, std::string(hud_names::NextStopName), "", {0, -42}, {310, 44},
                            30, Color::White(), TextAlign::MiddleLeft);
  }

  // The mini-map, as in the cargo missions: the bus at its centre, the arrow's target around it.
  {
    MapRadar& radar = AddMapRadar(s, controls, {760, 230}, 300);
    radar.gameObject().GetComponent<UiImage>()->color = Rgba(30, 40, 60, 0.7f);
    // The radar is built before the level has picked a bus, so this component fills in the bus and
    // the arrow when it starts.
    radar.gameObject().AddComponent<BusRadarHookup>().radar = &radar;
  }

  // Chances and pause stay up during cut-scenes, wholly under the cinematic border's top bar.
  {
    UiButton& pause = ManagerButton(s, ui, names::BusPause, "", {870, 476}, {104, 104}, gm,
                                    &Game_Managar::Pause, sprites::Pause, Rgba(255, 255, 255));
    // Two separate actions press this one button, so the pause key and a suspend both end in the
    // manager's Pause.
    pause.gameObject().AddComponent<UiAction>(ui_actions::Pause, false);
    pause.gameObject().AddComponent<UiAction>(ui_actions::Suspend, false);
  }
  {
    // Press and hold: the horn sounds while a finger is down. It is no button, so it gets the
    // dark backing buttons have, or its white icon is lost against snow and pavement.
    Image(s, controls, "HornBacking", {840, -130}, {110, 110}, sprites::Panel,
          Rgba(25, 30, 40, 0.55f))
        .raycastTarget = false;
    UiImage& horn =
        Image(s, controls, std::string(hud_names::Horn), {840, -130}, {110, 110}, sprites::Horn);
    // The source loops and plays when enabled but is left disabled, so enabling it starts the horn
    // and disabling it ends the sound. That is what a held button needs; a one-shot clip would not
    // last as long as the press.
    auto& src = horn.gameObject().AddComponent<AudioSource>();
    src.clip = AudioClip{"horn", 0.9f};
    src.loop = true;
    src.playOnEnable = true;
    src.SetEnabled(false);
    horn.gameObject().AddComponent<Horn>();
    Text(s, horn.gameObject(), "Caption", "Horn (H)", {0, -74}, {150, 36}, 26);
    // The horn key holds it; the one-shot horn button below takes the key only without it.
    horn.gameObject().AddComponent<UiAction>(ui_actions::Horn, true);
  }
  {
    // Unlike the horn above, this is a plain button that calls the manager once per press.
    UiButton& tune = ManagerButton(s, controls, hud_names::BusHorn, "", {840, 10}, {90, 90}, gm,
                                   &Game_Managar::BusHornBtn, sprites::Horn, Rgba(255, 230, 140));
    tune.gameObject().AddComponent<UiAction>(ui_actions::Horn, false);
    Text(s, tune.gameObject(), "Caption", "Tune", {0, -62}, {120, 34}, 26);
  }

  // Chances read-out, shown by the level manager at set-up.
  {
    GameObject& chances = Node(s, ui, "DamageChance", {-780, 474}, {330, 104});
    chances.AddComponent<UiImage>().sprite = sprites::Panel;
    chances.GetComponent<UiImage>()->color = Rgba(20, 24, 32, 0.6f);
    Text(s, chances, "ChancesLabel", "Chances", {-70, 0}, {170, 80}, 36);
    // The "10" here and in the total are only starting texts. The manager holds both, and the box
    // stays hidden until it is shown at set-up.
    gm.ChanceText =
        &Text(s, chances, "ChanceText", "10", {50, 0}, {80, 80}, 48, Rgba(255, 215, 64));
    Text(s, chances, "ChanceSlash", "/", {100, 0}, {30, 80}, 40);
    gm.TotalChance = &Text(s, chances, "TotalChance", "10", {135, 0}, {60, 80}, 36);
    chances.SetActive(false);
    gm.DamageChance = &chances;
  }
  // The job's destination hint; parking levels carry no passengers and hide it.
  Text(s, controls, std::string(hud_names::DropLast),
       "Pick up the passengers and take them to the last stop", {0, -490}, {1000, 50}, 30,
       Rgba(255, 255, 255, 0.85f))
      .gameObject()
      .AddComponent<JobHint>()
      .manager = &gm;
  // Stands at the same place as the destination hint, so the two must not be visible together;
  // ParkingHint removes this one outside the parking mode.
  Text(s, controls, "ParkingHint", "Park in the marked bay without touching the cones", {0, -490},
       {1000, 50}, 30, Rgba(255, 255, 255, 0.85f))
      .gameObject()
      .AddComponent<ParkingHint>()
      .manager = &gm;

  // --- overlays -----------------------------------------------------------------------------
  {
    GameObject& notice = Node(s, canvas, "CollisionAlertNotice", {0, 150}, {900, 110});
    notice.AddComponent<UiImage>().sprite = sprites::Panel;
    notice.GetComponent<UiImage>()->color = Rgba(200, 40, 30, 0.8f);
    // The notice lies over the driving view, so it lets presses through and the player can keep
    // steering while it shows.
    notice.GetComponent<UiImage>()->raycastTarget = false;
    Text(s, notice, "NoticeText", "Careful! You hit an obstacle", {0, 0}, {880, 100}, 44);
    notice.SetActive(false);
    // Handed back to the caller in the result; it is not stored in the manager.
    hud.collisionNotice = &notice;
  }
  {
    GameObject& border = FillNode(s, canvas, "UiScreenBorder");
    // One animator with a state for each direction; nothing is started here, so the border waits
    // until one of the states is played.
    auto& anim = border.AddComponent<Animator>();
    anim.AddState("UIBorderIn", 0.6f);
    anim.AddState("UIBorderOut", 0.6f);
    hud.border = &border;
  }
  gm.CheckpointFadePenal =
      &SelfHidingTint(s, canvas, "CheckpointFadePenal", Rgba(90, 230, 120, 0.25f), 0.8f);
  gm.CollisionRedFade =
      &SelfHidingTint(s, canvas, "CollisionRedFade", Rgba(230, 30, 30, 0.35f), 0.5f);

  // --- completion panel ---------------------------------------------------------------------
  {
    GameObject& panel = Panel(s, canvas, "LevelCompletePenal", Rgba(10, 14, 24, 0.82f), false);
    gm.LevelCompletePenal = &panel;
    AddJingle(panel, "win", 1.3f);
    Text(s, panel, "Title", "Level Complete", {0, 380}, {1000, 110}, 80, Rgba(255, 215, 64));
    GameObject& stars = Node(s, panel, "Stars", {0, 250}, {500, 130});
    auto& fx = stars.AddComponent<starFxController>();
    for (int i = 0; i < 3; ++i) {
      // The empty slot and its star share one place, at x -150, 0 and 150, so a star that appears
      // covers its slot and one that does not leaves the outline visible.
      Image(s, stars, "StarSlot" + std::to_string(i), {-150.0f + 150 * i, 0}, {110, 110},
            sprites::StarEmpty);
      UiImage& star = Image(s, stars, "Star" + std::to_string(i), {-150.0f + 150 * i, 0},
                            {110, 110}, sprites::Star);
      // Pushed from left to right, so the list order is the order across the panel.
      fx.starFX.push_back(&star.gameObject());
    }
    fx.ea = 3;
    fx.delay = 0.45f;
    fx.currentDelay = 0.3f;
    GameObject& figures = Node(s, panel, "Reward", {0, 20}, {800, 300});
    TextCount& reward = CountingText(s, figures, "RewardText", "Reward", 90);
    TextCount& bonus = CountingText(s, figures, "BonusText", "Bonus", 0);
    TextCount& total = CountingText(s, figures, "TotalText", "Total", -90);
    // The figures run as a chain: the reward names the bonus as next and the bonus names the
    // total. The total names none and ends it. Only the first has to be started from outside.
    reward.NextText = &bonus;
    bonus.NextText = &total;
    // The manager gets the text components of the same objects that count, so the number it sets
    // and the number that counts up are one label.
    gm.RewardText = reward.gameObject().GetComponent<UiText>();
    gm.BonusText = bonus.gameObject().GetComponent<UiText>();
    gm.TotalText = total.gameObject().GetComponent<UiText>();
    const Vec2 size{300, 100};
    // Three buttons 300 wide at -360, 0 and 360 leave gaps of 60 between them.
    ManagerButton(s, panel, names::BusHome, "Home", {-360, -330}, size, gm, &Game_Managar::HomeMenu,
                  sprites::Button, Rgba(90, 90, 110));
    ManagerButton(s, panel, names::BusRestart, "Restart", {0, -330}, size, gm,
                  &Game_Managar::Restart, sprites::Button, Rgba(220, 130, 30));
    ManagerButton(s, panel, names::BusNext, "Next", {360, -330}, size, gm, &Game_Managar::Continue,
                  sprites::Button, Rgba(40, 170, 80));
  }

  // --- failure panel ------------------------------------------------------------------------
  {
    GameObject& panel = Panel(s, canvas, "LevelFailPenal", Rgba(24, 8, 8, 0.82f), false);
    gm.LevelFailPenal = &panel;
    AddJingle(panel, "fail", 1.4f);
    Text(s, panel, "Title", "Level Failed", {0, 300}, {1000, 110}, 80, Rgba(240, 80, 70));
    // Starts with the general hint, which stands unless FailHint finds a cause when the panel is
    // switched on.
    Text(s, panel, "Hint", FailHint::kAny, {0, 170}, {1100, 60}, 40)
        .gameObject()
        .AddComponent<FailHint>()
        .manager = &gm;
    const Vec2 size{300, 100};
    ManagerButton(s, panel, names::BusFailHome, "Home", {-200, -250}, size, gm,
                  &Game_Managar::HomeMenu, sprites::Button, Rgba(90, 90, 110));
    ManagerButton(s, panel, names::BusFailRestart, "Restart", {200, -250}, size, gm,
                  &Game_Managar::Restart, sprites::Button, Rgba(220, 130, 30));
  }

  // --- pause panel --------------------------------------------------------------------------
  {
    GameObject& panel = Panel(s, canvas, "LevelPausePenal", Rgba(10, 14, 24, 0.85f), false);
    gm.LevelPausePenal = &panel;
    Text(s, panel, "Title", "Paused", {0, 400}, {800, 110}, 80);
    Text(s, panel, "ControlsLabel", "Controls", {0, 270}, {600, 60}, 40);
    // The position in this array, in the labels below and in ControlScheme must agree: the loop
    // uses one index for the icon, the caption, the call to SelectController and the cast to the
    // enum.
    const Sprite schemeIcons[] = {sprites::Touch, sprites::Wheel, sprites::Tilt};
    const char* schemeLabels[] = {"Buttons", "Wheel", "Tilt"};
    auto& inUse = panel.AddComponent<SchemeLook>();
    for (int i = 0; i < 3; ++i) {
      // The callback captures the index by value, as the loop variable is gone by the time the
      // button is pressed. Centres are at -260, 0 and 260.
      UiButton& b = Button(s, panel, names::BusControlScheme(i), "", {-260.0f + 260 * i, 140},
                           {170, 170}, Bind(gm, [i](Game_Managar& g) { g.SelectController(i); }),
                           schemeIcons[i], Rgba(255, 255, 255));
      Text(s, b.gameObject(), "Caption", schemeLabels[i], {0, -110}, {220, 50}, 32);
      // Pairs each button's image with its scheme, so SchemeLook can tell which image belongs to
      // which choice.
      inUse.choices.push_back(
          {b.gameObject().GetComponent<UiImage>(), static_cast<ControlScheme>(i)});
    }
    Text(s, panel, "SoundLabel", "Sound", {-330, -75}, {250, 60}, 40, Color::White(),
         TextAlign::MiddleRight);
    // The manager receives the sliders themselves, so it can both set them and read them. They are
    // built at 1 and carry no callback here.
    gm.SoundSlider =
        &Slider(s, panel, std::string(hud_names::SoundSlider), {120, -75}, {600, 50}, 1);
    Text(s, panel, "MusicLabel", "Music", {-330, -165}, {250, 60}, 40, Color::White(),
         TextAlign::MiddleRight);
    gm.MusicSlider =
        &Slider(s, panel, std::string(hud_names::MusicSlider), {120, -165}, {600, 50}, 1);
    const Vec2 size{300, 100};
    ManagerButton(s, panel, names::BusPauseHome, "Home", {-200, -320}, size, gm,
                  &Game_Managar::HomeMenu, sprites::Button, Rgba(90, 90, 110));
    // The pause key resumes while the pause button is hidden.
    ManagerButton(s, panel, names::BusResume, "Resume", {200, -320}, size, gm,
                  &Game_Managar::Resume, sprites::Button, Rgba(40, 170, 80))
        .gameObject()
        .AddComponent<UiAction>(ui_actions::Pause, false);
  }

  // --- covers -------------------------------------------------------------------------------
  {
    // This cover is see-through at 0.7, so the level stays faintly visible behind it. The loading
    // cover below is fully opaque and hides the level completely.
    GameObject& cover = Panel(s, canvas, "LoadingAdvertisementPanel", Rgba(0, 0, 0, 0.7f), false);
    Text(s, cover, "Text", "Advertisement", {0, 0}, {800, 100}, 56);
    gm.LoadingAdvertisementPanel = &cover;
    GameObject& loading = Panel(s, canvas, "Loading", Rgba(12, 16, 28, 1), false);
    Text(s, loading, "Text", "Loading...", {0, 0}, {800, 120}, 72);
    gm.Loading = &loading;
  }
  return hud;
}

}  // namespace bl::scenes
