#pragma once
// Named procedural models for MeshRenderer{shape = MeshShape::Model, model = "..."}.
//
// Every model stands on y = 0 (its ground), faces +z (forward) and has +x on its right; vehicles
// have their origin on the road midway between the axles, as the vehicle simulation expects.
//
// Size: MeshRenderer::size left at (1, 1, 1) draws the model at its native size below. Any other
// size is read by the model's size rule:
//   stretch  the model is scaled per axis so its native size below becomes `size`
//   height   scaled uniformly so its native height becomes size.y (x and z ignored)
//
// Materials: parts marked "slot 0" take materials[0]'s colour, texture and emission, parts marked
// "slot 1" take materials[1] (or materials[0] when there is one). With no material a model uses
// its own default colours. Other parts keep built-in colours.
//
// Motion comes from components near the renderer: the VehicleController on the object or an
// ancestor (wheel spin and steering, indicators blinking, lamps lit with lightsOn or at night,
// brake lamps; without one, the wheels roll with the distance the object moves), and the Animators
// on the object, its ancestors up to the vehicle and its descendants, by current state:
//   "…DoorOpen" / "…DoorClose" (e.g. "Bus1DoorOpen")   doors slide open / shut over the state
//   "…BodyDown" / "…BodyUp"     ("BusBodyDown")          the bus body kneels / rises
//   "Walk" (looping)                                     legs and arms swing (skinned
//                                                        figures: the "Walk" clip, else "Idle")
//   "…Wave…" or the bool "isWaving" (until "Idle")       the right arm waves ("Wave" clip)
//   an enabled Animator on a gate                        the barrier arm rises over its state
//
// Names (native size w × h × l in metres; rule):
//   bus          city bus 2.5 × 3.1 × 11.5 (stretch). Slot 0 body paint (textures "livery_*"
//                run u along the body, v up the side), slot 1 seats. Two doors on the right,
//                wheels at ±1.05 x, ±3.25 z (VehicleTuning::Bus), kneels, lamps, indicators.
//   bus_body     the bus without door leaves and wheels (for split builds: body + bus_door ×n +
//                bus_wheel ×4 as children of the vehicle object)
//   bus_door     one door leaf 0.08 × 2.4 × 1.16, centred on its origin (stretch), slot 0;
//                slides out and towards −z as it opens
//   bus_wheel    one wheel, radius 0.5; which wheel (front/back, left/right) is taken from the
//                sign of its local position under the vehicle
//   truck        tractor unit 2.5 × 3.6 × 7.0 (stretch), slot 0 cab paint; wheels as
//                VehicleTuning::Truck (wheelbase 4.2, track 2.0, radius 0.52)
//   trailer_box / trailer_tanker / trailer_flat   semi-trailers 2.5 × (4.0, 3.8, 2.2) × 12.5
//                (stretch), slot 0 paint; origin at the middle, front end at z = +6.25
//   cargo_crates / cargo_logs / cargo_pipes / cargo_container   loads for the flat trailer
//                (its deck is 1.43 m up), about 2.3 × 1.6 × 10 (pipes 0.8 high) (stretch), slot 0
//   car / taxi / van   traffic 1.8 × 1.45 × 4.3, 1.8 × 1.6 × 4.4, 2.0 × 2.2 × 5.0 (stretch),
//                slot 0 paint
//   passenger    walking figure 0.7 × 1.75 × 0.3 (height), slot 0 shirt, slot 1 trousers
//   guard        checkpost guard, same figure in uniform with a cap (height)
//   tree         round tree 3 × 6.5 × 3 (stretch), slot 0 leaves, slot 1 trunk
//   pine         conical tree 3 × 8 × 3 (stretch), slot 0 needles, slot 1 trunk
//   streetlight  pole 7 m high with its arm and lamp reaching to (−1.2, 6.8, −1.2) (height),
//                slot 0 pole, slot 1 lamp (lit at night)
//   bus_stop     shelter with bench and sign 3.5 × 2.75 × 1.55 (stretch), slot 0 frame
//   stop_marking painted bay on the road 4 × 0.05 × 14 (stretch), slot 0 paint (yellow)
//   marker       floating chevron over a stop or goal 1.6 × 2.2 × 1.6 (stretch), slot 0, spins
//                and bobs, self-lit
//   checkpoint   arch over the road 12 × 6.1 × 0.6 (stretch), slot 0 banner, self-lit
//   finish       arch with a chequered banner 14 × 6.6 × 0.6 (stretch)
//   guidance_arrow  3D arrow 1.2 × 0.4 × 2.0 pointing +z (stretch), slot 0 (green), self-lit
//   checkpost    guard booth with window 2.4 × 3.1 × 2.4 (stretch), slot 0 walls
//   checkpost_gate  barrier post at the origin with its arm 7 m along +x, 7.75 × 1.2 × 0.4
//                (stretch); the arm rises when its Animator is enabled
//   tunnel       tunnel tube open at both ends, 12 m between the walls, 14 × 8.5 × 40 outside
//                (stretch), slot 0 walls, lamps
//   building     block with window facades, parapet and roof box 1 × 1 × 1 (stretch: give its
//                real size), slot 0 facade ("windows" by default, tiled in metres)
//   cone         traffic cone 0.4 × 0.75 × 0.4 (stretch)
//   barrier      striped road barrier 2.0 × 1.0 × 0.4 (stretch)
//   fence        fence panel 3.0 × 1.2 × 0.1 (stretch), slot 0
// Headlight beams: put a spot Light (renderer.h) on the vehicle's headlight object.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/mesh.h"

namespace bl::desktop {

struct Skin;

// How a part moves.
enum class Channel : uint8_t {
  Static,
  Body,       // kneeling body (also carries every door)
  DoorFront,  // first door leaf (slides −z, on the body)
  DoorRear,   // second door leaf
  WheelFL,
  WheelFR,
  WheelRL,
  WheelRR,
  WheelSelf,  // a single-wheel model: which wheel from its position under the vehicle
  LegL,
  LegR,
  ArmL,
  ArmR,
  Gate,           // barrier arm about +z at the pivot
  Spin,           // turns about y with time, and bobs
  SteeringWheel,  // turns about z at the pivot with the steering
};

enum class SizeRule : uint8_t { Stretch, Height };

// How textured model vertices get their coordinates (in metres; the renderer divides by the
// texture's tile for metric textures, or by the part's uvSpan for stretch ones).
enum class UvProjection : uint8_t {
  Side,   // u along z (front to back), v up: vehicle bodies, loads
  Front,  // u along x, v up: banners, barriers
  Built,  // as the builder wrote them
};

struct ModelPart {
  MeshData mesh;
  Channel channel = Channel::Static;
  Vec3 pivot{};  // hinge, axle or hip, in model space
  bool transparent = false;
  float doorWidth = 1.2f;  // door leaves: how far they slide
  Vec2 uvSpan{1, 1};       // extent of the textured coordinates, for stretch textures
  bool routeSign = false;  // the destination sign: drawn with materials[2]'s texture
  bool skinned = false;    // moved by the model's skin (mesh: its rest pose)
};

enum class FarKind : uint8_t { None, Building, Vehicle };
// The grid far vehicles are merged on (bevels and trim go; at 40 m a cell is 5 pixels of a
// 720-line view).
inline constexpr float kFarVehicleCellM = 0.3f;

struct Model {
  std::string name;
  std::vector<ModelPart> parts;
  Bounds nativeBounds;  // of every part at rest
  Bounds reachBounds;   // a skinned figure's, in every pose its clips reach (culling)
  Vec3 nativeSize{};    // the extents the size rule scales from (vehicles: the body, no mirrors)
  SizeRule sizeRule = SizeRule::Stretch;
  bool animated = false;      // has any non-static part
  bool needsVehicle = false;  // wheels, lamps or indicators
  float wheelRadius = 0;      // of its wheel parts (0: none)
  Color defaultSlot0{1, 1, 1, 1};
  Color defaultSlot1{1, 1, 1, 1};
  std::string defaultTexture;  // slot 0 texture when no material is given
  // Drawn instead of the parts beyond the renderer's detail distance for its kind (empty:
  // always the parts).
  MeshData farMesh;
  FarKind far = FarKind::None;
  bool hasRouteSign = false;
  // Joints, clips and weights of the skinned part (model_skin.h); shared by copies.
  std::shared_ptr<const Skin> skin;
  size_t triangleCount() const;
};

// The model of that name, or nullptr. Built on first use.
const Model* FindModel(std::string_view name);
const std::vector<std::string>& ModelNames();
// Adds a model, or replaces the one of its name (models read from files: gltf_model.h). Call
// before the renderer is set up: it builds the GPU meshes of every model once.
void RegisterModel(Model model);

// The sphere (native units) culling holds a model in: its reach, or its rest bounds.
struct BoundSphere {
  Vec3 centre{};
  float radius = 0;
};
BoundSphere CullSphere(const Model& model);

// Scale applied to a model's native geometry for a renderer `size`.
Vec3 ModelScale(const Model& model, Vec3 size);

}  // namespace bl::desktop
