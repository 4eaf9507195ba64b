/*
 * Assembles the six buses as inactive object trees and supplies what varies between them: tuning
 * by bus number, paint by bus and skin, and the text of the route sign. BuildBuses runs BuildBus
 * once per number; that lays down the vehicle and its sounds, then models, door, passengers, paths
 * and lights, and last the handler, which is given references to the parts made before it.
 * DestinationSign works apart from the building: while its level runs, it keeps the route's
 * material on the active buses.
 */
#include "scenes/bus_vehicle_builder.h"

#include <cctype>
#include <string>
#include <utility>

#include "cargo/ai_colors.h"
#include "levels/passenger_stops.h"
#include "levels/player_bus_collider.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/path.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "presentation/scene_behaviours.h"
#include "runtime/vehicle_setup.h"
#include "scenes/build_helpers.h"
#include "scenes/sound_rig.h"

namespace bl::scenes {

namespace {

// Each model has its own seat colour.
constexpr Color kSeats[kBusCount] = {{0.2f, 0.3f, 0.6f, 1},  {0.55f, 0.15f, 0.15f, 1},
                                     {0.2f, 0.45f, 0.3f, 1}, {0.35f, 0.35f, 0.4f, 1},
                                     {0.6f, 0.45f, 0.2f, 1}, {0.15f, 0.15f, 0.18f, 1}};
// The four skins are liveries: a pattern in a colour, the same as the showroom shows them.
constexpr const char* kSkinLiveries[4] = {"livery_band", "livery_stripe", "livery_wave",
                                          "livery_dots"};
// Read with the same index as kSkinLiveries, so entry k of both tables makes up skin k.
constexpr Color kSkinColours[4] = {{0.96f, 0.76f, 0.1f, 1},
                                   {0.85f, 0.16f, 0.14f, 1},
                                   {0.16f, 0.42f, 0.85f, 1},
                                   {0.2f, 0.65f, 0.3f, 1}};
constexpr Color kSeatTints[4] = {
    {1, 1, 1, 1}, {0.9f, 0.75f, 0.75f, 1}, {0.75f, 0.8f, 0.95f, 1}, {0.8f, 0.92f, 0.8f, 1}};

// Multiplies channel by channel, so a white tint leaves a colour as it is.
Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// A passenger volume riding with the bus on a kinematic body of its own, so its contacts are
// its own and not the bus's (a pavement volume brushing a parking cone costs nothing).
BoxCollider& Volume(GameObject& o, std::string_view tag, Vec3 size) {
  o.SetTag(std::string(tag));
  auto& body = o.AddComponent<RigidBody>();
  body.useGravity = false;
  body.SetKinematic(true);
  auto& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = size;
  // The centre is lifted by half the height, so the object's origin lies on the volume's floor: a
  // height of 2 spans 0 to 2 above it.
  box.center = {0, size.y / 2, 0};
  return box;
}

}  // namespace

// Collects the name word by word, puts the route number in front and cuts the whole to 14
// characters. Route 7 to "King's Cross Square" becomes "7 KING'S CROSS SQ", 17 long, and is cut to
// "7 KING'S CROSS". An empty name leaves the number alone.
std::string RouteSignText(int routeNumber, const std::string& lastStop) {
  constexpr size_t kPlaces = 14;
  const std::pair<const char*, const char*> shortened[] = {
      {"ROAD", "RD"}, {"LANE", "LN"}, {"STREET", "ST"}, {"AVENUE", "AV"}, {"SQUARE", "SQ"}};
  std::string name, word;
  // Shortens and appends the word collected so far. An empty word adds nothing, so several
  // separators in a row still give one space. Whole words are compared, so "BROADWAY" stays as it
  // is.
  auto endWord = [&] {
    for (const auto& [longForm, shortForm] : shortened)
      if (word == longForm) word = shortForm;
    if (!word.empty()) name += (name.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : lastStop) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'' || c == '-' || c == '.')
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    else
      endWord();
  }
  // The last word has no separator after it, so it is ended here or it would be lost.
  endWord();
  std::string text = std::to_string(routeNumber);
  if (!name.empty()) text += " " + name;
  // The cut can fall just after a space between words, which is why trailing spaces are stripped
  // afterwards.
  if (text.size() > kPlaces) text.resize(kPlaces);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Runs each frame over the active buses and keeps the renderer found for each, so the component
// search is repeated only when the kept answer no longer holds. Inactive buses are skipped and get
// their sign once they are switched on.
void DestinationSign::OnLateUpdate() {
  bodies_.resize(buses.size());
  for (size_t i = 0; i < buses.size(); ++i) {
    GameObject* bus = buses[i].get();
    if (!bus || !bus->activeInHierarchy()) continue;
    Body& kept = bodies_[i];
    MeshRenderer* body = kept.renderer.get();
    // The kept renderer is dropped when it is gone, belongs to another bus (the list was changed)
    // or the bus's components have changed since the lookup. A bus without a renderer is searched
    // again each frame.
    if (!body || &body->gameObject() != bus || kept.components != bus->componentsVersion()) {
      body = bus->GetComponent<MeshRenderer>();
      kept = {body, bus->componentsVersion()};
    }
    if (!body) continue;
    // BuildBus gives the body two materials, paint and seats, so the list may have to grow before
    // index 2 can be written.
    if (body->materials.size() < 3) body->materials.resize(3);
    if (body->materials[2] != sign) body->materials[2] = sign;
  }
}

// The bus number goes into the material's name only; colour and livery depend on the skin alone.
// Skin k must be 0 to 3, as it indexes the tables unchecked.
MaterialRef BusSkinPaint(int n, int k) {
  return MakeMaterial("Bus" + std::to_string(n) + "Skin" + std::to_string(k), kSkinColours[k],
                      kSkinLiveries[k]);
}

// The model's seat colour times the skin's tint: bus 0 in skin 1 gets 0.2 x 0.9 = 0.18 red, 0.3 x
// 0.75 = 0.225 green and 0.6 x 0.75 = 0.45 blue. Both n and k index tables unchecked.
MaterialRef BusSeatPaint(int n, int k) {
  return MakeMaterial("Bus" + std::to_string(n) + "Seats" + std::to_string(k),
                      Mul(kSeats[n], kSeatTints[k]));
}

namespace {

GameObject& BuildBus(Scene& s, int n, const BusSceneRefs& refs) {
  GameObject& bus = s.CreateObject("Bus" + std::to_string(n));
  bus.SetTag(std::string(stop_names::PlayerTag));
  bus.SetActive(false);
  rt::VehicleParts parts = rt::AddVehicle(bus, BusTuning(n), /*playerControlled=*/true);
  AddVehicleSounds(s, bus, parts.controller);

  // Filled in skin order for body and seats alike, so one index picks a matching pair. Both
  // renderers start in skin 0.
  std::vector<MaterialRef> skins, seats;
  for (int k = 0; k < 4; ++k) {
    skins.push_back(BusSkinPaint(n, k));
    seats.push_back(BusSeatPaint(n, k));
  }
  MeshRenderer& body = Model(bus, kBusModels[n], {skins[0], seats[0]});
  auto& paint = bus.AddComponent<AiTruckColor>();
  paint.truckBody = &body;
  paint.TruckMat = skins;
  // The seat cushions take the seat colour of the skin.
  GameObject& cushions = Place(s, "BusSeats", &bus, {0, 1.08f, -0.8f});
  MeshRenderer& cushionRenderer = Shape(cushions, MeshShape::Box, {2.2f, 0.06f, 7.6f}, seats[0]);
  auto& seatPaint = bus.AddComponent<AiSeatColor>();
  seatPaint.truckBody = &cushionRenderer;
  seatPaint.TruckMat = seats;

  // Door and body: the renderer plays their states; the door carries the door sound.
  GameObject& door = Place(s, "BusDoor", &bus, kBusDoorLocal + Vec3{0, 1.2f, 0});
  auto& doorAnim = door.AddComponent<Animator>();
  // These state names are the same on all six buses, whatever the bus's own number.
  doorAnim.AddState("Bus1DoorOpen", 1.0f);
  doorAnim.AddState("Bus1DoorClose", 1.0f);
  door.AddComponent<AudioSource>().clip = AudioClip{"door", 0.85f};
  GameObject& kneel = Place(s, "BusBody", &bus, {0, 0, 0});
  auto& bodyAnim = kneel.AddComponent<Animator>();
  bodyAnim.AddState("BusBodyDown", 1.0f);
  bodyAnim.AddState("BusBodyUp", 1.0f);

  // Seated passengers, shown once a stop's passengers have boarded.
  GameObject& civilians = Place(s, std::string(stop_names::BusCivlians), &bus, {});
  // The figures sit under a node of their own, so they can be hidden while the parent that carries
  // the looked-up name stays active.
  GameObject& seated = Place(s, "SeatedFigures", &civilians, {});
  const Vec3 seatsAt[] = {
      {-0.7f, 0.55f, 2.2f}, {0.7f, 0.55f, 1.2f}, {-0.7f, 0.55f, -1.8f}, {0.7f, 0.55f, -3.8f}};
  const Color shirts[] = {
      {0.8f, 0.2f, 0.2f, 1}, {0.2f, 0.5f, 0.8f, 1}, {0.9f, 0.75f, 0.2f, 1}, {0.3f, 0.7f, 0.35f, 1}};
  for (int i = 0; i < 4; ++i) {
    GameObject& f = Place(s, "Seated" + std::to_string(i), &seated, seatsAt[i]);
    Model(f, "passenger",
          {MakeMaterial("SeatedShirt", shirts[i]),
           MakeMaterial("SeatedTrousers", {0.2f, 0.2f, 0.3f, 1})},
          {1, 1.45f, 1});
  }
  seated.SetActive(false);

  // Boarding: from the pavement to the door, ending in the door volume. Leaving: from the door
  // out onto the pavement, ending in the pavement volume. Only the active bus's paths are found.
  GameObject& pickPath = Place(s, std::string(stop_names::BusPathPick), &bus, {});
  pickPath.AddComponent<PathObject>().points = {kBusDoorLocal + Vec3{2.6f, 0, 0}, kBusDoorLocal};
  GameObject& dropPath = Place(s, std::string(stop_names::BusPathDrop), &bus, {});
  dropPath.AddComponent<PathObject>().points = {kBusDoorLocal + Vec3{1.9f, 0, 0}, kBusDropEndLocal};
  // Centred at x = 1.6 and 0.8 wide, the volume reaches from 1.2 to 2.0 and so takes in the
  // boarding path's end at x = 1.7. Moving the door or the path's end means keeping that overlap.
  Volume(Place(s, "DoorVolume", &bus, kBusDoorLocal - Vec3{0.1f, 0, 0}),
         stop_names::LastPassengerDetect, {0.8f, 2, 1.4f});
  Volume(Place(s, "PavementVolume", &bus, kBusDropEndLocal), stop_names::DropLastPessenger,
         {1.0f, 2, 1.0f});

  // Headlights: only the night levels keep them.
  GameObject& lights = Place(s, "HeadLights", &bus, {0, 0.9f, 5.8f});
  lights.AddComponent<MyHeadLight>();
  // The step of 2 gives sides -1 and +1, so the lamps sit 0.9 m left and right of the middle.
  for (int side = -1; side <= 1; side += 2) {
    GameObject& lamp = Place(s, side < 0 ? "HeadLightL" : "HeadLightR", &lights,
                             {side * 0.9f, 0, 0}, Quat::AngleAxis(8, Vec3::Right()));
    auto& l = lamp.AddComponent<Light>();
    l.type = LightType::Spot;
    l.color = {1, 0.95f, 0.8f, 1};
    l.intensity = 2.2f;
    l.range = 45;
    l.spotAngle = 55;
  }

  GameObject& fireworks = Place(s, "BusFireworks", &bus, {0, 7, 0});
  auto& fx = fireworks.AddComponent<ParticleEffect>();
  fx.kind = "fireworks";
  fx.rate = 30;
  fx.areaSize = {12, 6, 12};
  fireworks.SetActive(false);

  // Added after the door, body and fireworks, because it is handed pointers to them.
  auto& handler = bus.AddComponent<Player_Bus_Collider>();
  handler.PessengerCamPick = refs.pickCam;
  handler.PessengerCamDrop = refs.dropCam;
  handler.CheckpointEndCam = refs.endCam;
  handler.DriveCam = refs.driveCam;
  handler.AllControls = refs.hud.allControls;
  handler.UiScreenBorder = refs.hud.border;
  handler.BusFireworks = &fireworks;
  handler.CollisionAlertNotice = refs.hud.collisionNotice;
  handler.BusDoor = &doorAnim;
  handler.BusBody = &bodyAnim;
  handler.BreakBtn = refs.hud.brake;
  handler.ReverseBtn = refs.hud.reverse;
  return bus;
}

}  // namespace

// Starts from the common bus tuning and changes just the values named in each case. Bus 0, and a
// number outside 1 to 5, keeps the common tuning.
VehicleTuning BusTuning(int n) {
  VehicleTuning t = VehicleTuning::Bus();
  switch (n) {
    case 1:  // express: quicker and faster
      t.maxEngineForceN = 23000;
      t.topSpeedKmh = 85;
      break;
    case 2:  // articulated-weight heavy: more mass, more pull, stronger brakes
      t.massKg = 14000;
      t.maxEngineForceN = 24000;
      t.maxBrakeForceN = 90000;
      break;
    case 3:  // midi: lighter, more lock, quicker steering
      t.massKg = 11000;
      t.maxSteerDeg = 38;
      t.steerSpeedDegPerS = 75;
      break;
    case 4:  // economy: gentle engine
      t.maxEngineForceN = 17000;
      t.topSpeedKmh = 65;
      break;
    case 5:  // coach: heavy and fast, grippy tyres
      t.massKg = 13500;
      t.maxEngineForceN = 26000;
      t.topSpeedKmh = 90;
      t.frictionSlip = 1.6f;
      break;
    default:
      break;
  }
  return t;
}

// Buses are added in number order, so a bus's place in the list is also its number for models,
// tuning and paints.
std::vector<Ref<GameObject>> BuildBuses(Scene& s, const BusSceneRefs& refs) {
  std::vector<Ref<GameObject>> buses;
  for (int n = 0; n < kBusCount; ++n) buses.push_back(&BuildBus(s, n, refs));
  return buses;
}

}  // namespace bl::scenes
