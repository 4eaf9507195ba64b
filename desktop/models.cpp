/*
 * Builds the game's models in code from boxes, cylinders, cones and the like, and keeps them in a
 * table looked up by name. A Make function draws one model through a Maker, part by part, and
 * Finish then drops empty parts, measures bounds, fills in texture coordinates and sets the flags
 * derived from the geometry. The table is filled once, on first use, and lives until the program
 * ends; a sorted list of its names is kept beside it. RegisterModel changes both, so the two must
 * stay in step. CullSphere and ModelScale turn a finished model's measurements into a bounding
 * sphere and a draw scale.
 */
#include "desktop/models.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace bl::desktop {

namespace {

constexpr Color kGlass{0.12f, 0.16f, 0.2f, 1};
// The only glass with alpha below 1. The bus body draws it in a part flagged transparent; other
// windows, door leaves included, use the opaque kGlass and can stay in ordinary parts.
constexpr Color kGlassSeeThrough{0.15f, 0.2f, 0.26f, 0.55f};
constexpr Color kTyre{0.08f, 0.08f, 0.09f, 1};
constexpr Color kHub{0.7f, 0.72f, 0.75f, 1};
constexpr Color kDark{0.16f, 0.16f, 0.17f, 1};
constexpr Color kChrome{0.75f, 0.76f, 0.78f, 1};
constexpr Color kHeadlamp{1.0f, 0.97f, 0.85f, 1};
constexpr Color kTailLamp{0.75f, 0.05f, 0.05f, 1};
constexpr Color kAmber{1.0f, 0.55f, 0.05f, 1};
constexpr Color kSkin{0.87f, 0.68f, 0.55f, 1};
constexpr Color kWhite{1, 1, 1, 1};

// Builds one model part by part.
class Maker {
 public:
  explicit Maker(std::string name) { model_.name = std::move(name); }
  // Opens a new part and makes it the current one. Replacing builder_ destroys the previous
  // MeshBuilder, so a reference returned by an earlier call is dead from here on: finish drawing
  // one part before opening the next. Shapes are given in model space, not relative to the pivot.
  MeshBuilder& Part(Channel ch = Channel::Static, Vec3 pivot = {}, bool transparent = false) {
    model_.parts.push_back({});
    ModelPart& p = model_.parts.back();
    p.channel = ch;
    p.pivot = pivot;
    p.transparent = transparent;
    builder_ = std::make_unique<MeshBuilder>(p.mesh);
    return *builder_;
  }
  // Continue the last part of that channel (or start one).
  MeshBuilder& Same(Channel ch, bool transparent = false) {
    for (size_t i = model_.parts.size(); i-- > 0;) {
      if (model_.parts[i].channel == ch && model_.parts[i].transparent == transparent) {
        builder_ = std::make_unique<MeshBuilder>(model_.parts[i].mesh);
        return builder_->Color(kWhite)
            .PaintSlot(Paint::Fixed)
            .GlowKind(Glow::None)
            .Bits(0)
            .ResetFrame();
      }
    }
    return Part(ch, {}, transparent);
  }
  // The part opened most recently, so fields such as doorWidth must be set before the next Part
  // call.
  ModelPart& last() { return model_.parts.back(); }
  // The size the stretch rule scales from, when it is not the bounds (mirrors, stacks).
  void Declare(Vec3 size) { model_.nativeSize = size; }
  Model& model() { return model_; }
  // Ends the build, and the order matters: empty parts go first, then the bounds are measured, and
  // only then can texture coordinates be laid out from the lower corner of those bounds. The model
  // is moved out at the end, so a Maker is finished with after this.
  Model Finish(SizeRule rule, Color d0, Color d1 = kWhite, std::string tex = {},
               UvProjection proj = UvProjection::Side) {
    model_.sizeRule = rule;
    model_.defaultSlot0 = d0;
    model_.defaultSlot1 = d1;
    model_.defaultTexture = std::move(tex);
    for (auto it = model_.parts.begin(); it != model_.parts.end();) {
      if (it->mesh.indices.empty())
        it = model_.parts.erase(it);
      else
        ++it;
    }
    // Vertices already sit in model space, so they go into the bounds as they are, with no pivot
    // added.
    for (const ModelPart& p : model_.parts)
      for (const Vertex& v : p.mesh.vertices) model_.nativeBounds.Add({v.px, v.py, v.pz});
    const Bounds& nb = model_.nativeBounds;
    // A zero size means Declare was not called; the measured bounds then serve as the native size.
    if (model_.nativeSize == Vec3{}) model_.nativeSize = nb.size();
    for (ModelPart& p : model_.parts) {
      Vec2 span{0, 0};
      for (Vertex& v : p.mesh.vertices) {
        // Only textured vertices are projected. Those marked for box UVs are passed over and do
        // not count towards the span either.
        if (!(v.bits & kBitTextured) || (v.bits & kBitBoxUv)) continue;
        if (proj == UvProjection::Side) {
          // Side view: u runs along z and v up y, both from the model's lowest corner. On the bus
          // the rear bumper ends at z -5.86, so body panels from -5.75 to 5.75 get u 0.11 to
          // 11.61.
          v.u = v.pz - nb.min.z;
          v.v = v.py - nb.min.y;
        } else if (proj == UvProjection::Front) {
          v.u = v.px - nb.min.x;
          v.v = v.py - nb.min.y;
        }
        // UvProjection::Built falls through to here with the coordinates the builder wrote, so the
        // span is measured for it too.
        span = {std::max(span.x, v.u), std::max(span.y, v.v)};
      }
      // A part without textured vertices still has a span of 0 at this point; it gets 1, so
      // dividing by the span stays possible.
      p.uvSpan = {span.x > 1e-3f ? span.x : 1, span.y > 1e-3f ? span.y : 1};
    }
    for (const ModelPart& p : model_.parts) {
      for (const Vertex& v : p.mesh.vertices) {
        // A lamp, brake or indicator glow sets needsVehicle on whatever model carries it. None and
        // Always do not depend on a vehicle's state.
        if (v.glow != static_cast<uint8_t>(Glow::None) &&
            v.glow != static_cast<uint8_t>(Glow::Always))
          model_.needsVehicle = true;
      }
      if (p.channel != Channel::Static) model_.animated = true;
      // This is a test on the numeric order of the enum: any channel whose value lies from WheelFL
      // to WheelSelf counts as a wheel. Keep the wheel channels together when adding new ones.
      if (p.channel >= Channel::WheelFL && p.channel <= Channel::WheelSelf)
        model_.needsVehicle = true;
    }
    return std::move(model_);
  }

 private:
  Model model_;
  std::unique_ptr<MeshBuilder> builder_;
};

// One wheel as its own part. The pivot is the wheel's centre, so it turns about its own axle, and
// the hub goes on the outer face: +x for a right-hand wheel, -x for a left-hand one.
void Wheel(Maker& m, Channel ch, Vec3 c, float radius, float width, bool outerRight) {
  MeshBuilder& b = m.Part(ch, c);
  // The argument before the segment count picks the cylinder's axis: 0 lies along x, as an axle
  // does, 1 stands along y and 2 runs along z.
  b.Color(kTyre).Cylinder(c, radius, width, 0, 12);
  float side = outerRight ? 1.0f : -1.0f;
  // For a bus wheel 0.32 wide the hub is centred 0.16 out and ends at 0.18. The spoke block
  // reaches 0.195, so it stands 0.015 proud of the hub and is not hidden in it.
  b.Color(kHub).Cylinder(c + Vec3{side * width * 0.5f, 0, 0}, radius * 0.55f, 0.04f, 0, 8);
  // A spoke block makes the spin visible.
  b.Color(kDark).Box(c + Vec3{side * (width * 0.5f + 0.025f), 0, 0}, {0.02f, radius * 0.9f, 0.12f});
}

// Four wheels at ±track/2 and ±wheelbase/2 (+ a z offset), split into their channels.
void FourWheels(Maker& m, float track, float base, float radius, float width, float zOffset = 0) {
  // Left is -x and the front is +z. Centres sit one radius up, so the tyres touch y = 0. The bus
  // passes track 2.1 and base 6.5, which gives x ±1.05 and z ±3.25.
  float x = track / 2, z = base / 2;
  Wheel(m, Channel::WheelFL, {-x, radius, z + zOffset}, radius, width, false);
  Wheel(m, Channel::WheelFR, {x, radius, z + zOffset}, radius, width, true);
  Wheel(m, Channel::WheelRL, {-x, radius, -z + zOffset}, radius, width, false);
  Wheel(m, Channel::WheelRR, {x, radius, -z + zOffset}, radius, width, true);
}

// ------------------------------------------------------------------------------------- bus

constexpr float kBusW = 2.5f, kBusL = 11.5f, kBusTop = 3.0f, kBusBottom = 0.3f;
// Door centres and width are shared by the leaves, the dark openings, the gaps in the right-hand
// glass, the skipped pillars and the skipped seat row. The front door covers z 3.75 to 4.95 and
// the rear one -0.4 to 0.8.
constexpr float kBusFrontDoorZ = 4.35f, kBusRearDoorZ = 0.2f, kBusDoorW = 1.2f;

// Draws one leaf around its centre c, so the same code serves the doors on the bus and the loose
// door at the origin. The panel covers c.y - 1.2 to c.y - 0.3 and the glass goes on up to c.y +
// 1.2, 2.4 in height altogether.
void BusDoorLeaf(MeshBuilder& b, Vec3 c) {
  // Lower paint panel, glass above, a rubber edge.
  b.PaintSlot(Paint::Slot0)
      .Color(kWhite)
      .Box(c + Vec3{0, -0.75f, 0}, {0.08f, 0.9f, kBusDoorW - 0.04f});
  b.PaintSlot(Paint::Fixed)
      .Color(kGlass)
      .Box(c + Vec3{0, 0.45f, 0}, {0.07f, 1.5f, kBusDoorW - 0.12f});
  b.Color(kDark).Box(c + Vec3{0.01f, 0.45f, 0}, {0.06f, 1.5f, 0.05f});
}

// Draws the shell as one opaque and one see-through part. Without doors the openings, glass and
// seats are the same and only the two moving leaves are left out.
void BusBody(Maker& m, bool withDoors) {
  const float hw = kBusW / 2;
  MeshBuilder& b = m.Part(Channel::Body, {0, 0, 0});
  // Skirt below the windows, with gaps for the wheels (at z = ±3.25, radius 0.5).
  b.PaintSlot(Paint::Slot0).Bits(kBitTextured).Color(kWhite);
  // arch is half the width of a wheel gap. The strip over each gap starts at 1.02, just above the
  // tyre's top at 1.0, so a larger wheel needs both numbers changed.
  const float skirtTop = 1.1f, arch = 0.62f;
  struct Span {
    float z0, z1;
  };
  // The three runs are z -5.75 to -3.87, -2.63 to 2.63 and 3.87 to 5.75. The 3.25 has to stay half
  // the wheelbase MakeBus passes to FourWheels, or the wheels leave their gaps.
  const Span skirt[] = {
      {-kBusL / 2, -3.25f - arch}, {-3.25f + arch, 3.25f - arch}, {3.25f + arch, kBusL / 2}};
  for (const Span& s : skirt) {
    b.Box({0, (kBusBottom + skirtTop) / 2, (s.z0 + s.z1) / 2},
          {kBusW, skirtTop - kBusBottom, s.z1 - s.z0});
  }
  // Above the arches and the upper body up to the roof line.
  for (float z : {-3.25f, 3.25f})
    b.Box({0, (1.02f + skirtTop) / 2, z}, {kBusW, skirtTop - 1.02f, arch * 2});
  // These two full-length bands cover heights 1.1 to 1.55 and 2.65 to 3.0. What lies between them
  // is the window opening that pillars and glass fill.
  b.Box({0, (skirtTop + 1.55f) / 2, 0}, {kBusW, 1.55f - skirtTop, kBusL});
  b.Box({0, (2.65f + kBusTop) / 2, 0}, {kBusW, kBusTop - 2.65f, kBusL});
  // Window pillars between 1.55 and 2.65, both sides, leaving room for the doors on the right.
  b.Bits(0);
  for (int side = -1; side <= 1; side += 2) {
    for (float z = -5.3f; z <= 5.35f; z += 1.55f) {
      // The steps land on z -5.3, -3.75, -2.2, -0.65, 0.9, 2.45 and 4.0. On the right, 0.9 is 0.7
      // from the rear door and 4.0 is 0.35 from the front one, so both are skipped; -0.65 is 0.85
      // away and stays.
      bool inDoor =
          side > 0 && (std::fabs(z - kBusFrontDoorZ) < 0.8f || std::fabs(z - kBusRearDoorZ) < 0.8f);
      if (inDoor) continue;
      // The pillar reaches 1 cm outside the body line and 2 cm beyond the glass, so the two outer
      // faces do not share a plane.
      b.Box({side * (hw - 0.02f), 2.1f, z}, {0.06f, 1.1f, 0.18f});
    }
  }
  // Front and back panels below the glass.
  b.Box({0, 2.1f, kBusL / 2 - 0.04f}, {kBusW - 0.1f, 0.1f, 0.08f});
  // Roof cap and the air-conditioning pod (snow settles on both).
  b.Bits(kBitSnowCap)
      .TaperedBox({0, kBusTop + 0.06f, 0}, {kBusW - 0.02f, 0.12f, kBusL - 0.1f}, 0.12f, 0.12f);
  // The pod still carries the snow bit set for the roof cap, until Bits(0) below. Paint::Fixed
  // keeps it grey whatever colour the bus is given, and stays in force for the bumpers and lamps
  // that follow.
  b.PaintSlot(Paint::Fixed)
      .Color({0.85f, 0.86f, 0.88f, 1})
      .TaperedBox({0, kBusTop + 0.3f, -1.5f}, {1.7f, 0.36f, 3.2f}, 0.15f, 0.2f);
  b.Bits(0);
  // Bumpers.
  b.Color(kDark).Box({0, 0.5f, kBusL / 2 + 0.05f}, {kBusW + 0.04f, 0.35f, 0.12f});
  b.Box({0, 0.5f, -kBusL / 2 - 0.05f}, {kBusW + 0.04f, 0.35f, 0.12f});
  // Lamps.
  for (int side = -1; side <= 1; side += 2) {
    b.Color(kHeadlamp)
        .GlowKind(Glow::Lamp)
        .Box({side * 0.9f, 0.85f, kBusL / 2 + 0.02f}, {0.45f, 0.22f, 0.06f});
    b.Color(kTailLamp)
        .GlowKind(Glow::Brake)
        .Box({side * 1.05f, 1.0f, -kBusL / 2 - 0.02f}, {0.25f, 0.45f, 0.06f});
    // Side -1 is the left, matching the wheel channels.
    Glow ind = side < 0 ? Glow::IndicatorLeft : Glow::IndicatorRight;
    b.Color(kAmber).GlowKind(ind).Box({side * 1.2f, 0.85f, kBusL / 2 + 0.02f},
                                      {0.12f, 0.2f, 0.06f});
    // The rear indicator and the repeater on the flank take the amber colour and the indicator
    // glow from the front one. The glow is cleared straight after them so that the mirrors do not
    // blink.
    b.Box({side * 1.05f, 1.35f, -kBusL / 2 - 0.02f}, {0.25f, 0.15f, 0.06f});
    b.Box({side * (hw + 0.01f), 0.9f, 3.9f}, {0.04f, 0.1f, 0.25f});
    b.GlowKind(Glow::None);
    // Mirrors on stalks.
    b.Color(kDark).Box({side * (hw + 0.25f), 2.5f, kBusL / 2 - 0.1f}, {0.5f, 0.05f, 0.05f});
    b.Box({side * (hw + 0.48f), 2.25f, kBusL / 2 - 0.15f}, {0.06f, 0.45f, 0.22f});
  }
  // Destination sign.
  b.Color({1.0f, 0.6f, 0.1f, 1})
      .GlowKind(Glow::Always)
      .Box({0, 2.82f, kBusL / 2 + 0.01f}, {1.8f, 0.22f, 0.04f});
  b.GlowKind(Glow::None);
  // Door openings: dark steps behind the leaves.
  b.Color({0.05f, 0.05f, 0.06f, 1});
  // The outer face lies at x 1.23, exactly where the closed leaf's panel begins. These boxes are
  // drawn for the bare body as well, so its doorways look dark too.
  for (float z : {kBusFrontDoorZ, kBusRearDoorZ})
    b.Box({hw - 0.1f, 1.45f, z}, {0.16f, 2.3f, kBusDoorW});
  // Seats inside (slot 1), seen through the glass, and the driver's dashboard.
  b.PaintSlot(Paint::Slot1).Color(kWhite);
  for (float z = -4.8f; z <= 3.2f; z += 1.0f) {
    // Skips the row at z 0.2, on both sides, to keep the rear doorway free. The rows run from -4.8
    // to 3.2 one unit apart, so eight remain, and the last one stops short of the front door.
    if (std::fabs(z - kBusRearDoorZ) < 0.8f) continue;
    for (int side = -1; side <= 1; side += 2) {
      b.Box({side * 0.7f, 1.0f, z}, {0.9f, 0.12f, 0.45f});
      // The backrest sits behind the cushion, towards -z, so passengers face the front. Cushions
      // cover x 0.25 to 1.15 on each side and leave an aisle 0.5 wide.
      b.Box({side * 0.7f, 1.35f, z - 0.22f}, {0.9f, 0.6f, 0.1f});
    }
  }
  b.PaintSlot(Paint::Fixed).Color(kDark).Box({-0.6f, 1.3f, kBusL / 2 - 0.5f}, {1.0f, 0.5f, 0.5f});
  b.Color({0.3f, 0.3f, 0.32f, 1}).Box({0, 0.5f, 0}, {kBusW - 0.2f, 0.1f, kBusL - 0.4f});  // floor
  // Glass: side bands, windscreen and rear window, see-through so seated riders show.
  MeshBuilder& g = m.Part(Channel::Body, {0, 0, 0}, true);
  // Transparency is set for a whole part, which is why the glass has one of its own. The builder b
  // is gone from here on; anything opaque has to be drawn above.
  g.Color(kGlassSeeThrough);
  g.Box({-(hw - 0.03f), 2.1f, 0}, {0.04f, 1.1f, kBusL - 0.3f});
  // Right side: glass between the doors only.
  g.Box({hw - 0.03f, 2.1f, (kBusRearDoorZ + kBusFrontDoorZ) / 2},
        {0.04f, 1.1f, kBusFrontDoorZ - kBusRearDoorZ - kBusDoorW});
  // The pane behind the rear door, from z -5.6 near the tail to the door's edge at -0.4: centre
  // -3.0, length 5.2.
  g.Box({hw - 0.03f, 2.1f, (-kBusL / 2 + 0.15f + kBusRearDoorZ - kBusDoorW / 2) / 2},
        {0.04f, 1.1f, kBusRearDoorZ - kBusDoorW / 2 + kBusL / 2 - 0.15f});
  g.Box({0, 1.85f, kBusL / 2 - 0.03f}, {kBusW - 0.12f, 1.5f, 0.04f});
  g.Box({0, 2.15f, -kBusL / 2 + 0.03f}, {kBusW - 0.2f, 0.9f, 0.04f});
  if (withDoors) {
    // Each leaf is its own part with its pivot at the leaf's centre. It sits 2 cm outside the body
    // side, so it can move along the wall without cutting into it.
    Vec3 front{hw + 0.02f, 1.45f, kBusFrontDoorZ}, rear{hw + 0.02f, 1.45f, kBusRearDoorZ};
    BusDoorLeaf(m.Part(Channel::DoorFront, front), front);
    m.last().doorWidth = kBusDoorW;
    BusDoorLeaf(m.Part(Channel::DoorRear, rear), rear);
    m.last().doorWidth = kBusDoorW;
  }
}

Model MakeBus(bool complete) {
  Maker m(complete ? "bus" : "bus_body");
  // The declared size leaves out the mirrors and the roof pod. The mirrors reach x ±1.76, so with
  // measured bounds a request for a 2.5 wide bus would be scaled by 2.5 / 3.52, about 0.71.
  m.Declare({2.5f, 3.1f, 11.5f});
  BusBody(m, complete);
  // The bare body gets no wheels; bus_wheel and bus_door exist as separate models.
  if (complete) FourWheels(m, 2.1f, 6.5f, 0.5f, 0.32f);
  return m.Finish(SizeRule::Stretch, {0.95f, 0.75f, 0.1f, 1}, {0.2f, 0.3f, 0.6f, 1});
}

Model MakeBusDoor() {
  Maker m("bus_door");
  // Built around the origin, so the object's position is the centre of the door. Nothing is
  // declared, and the measured native size is 0.08 x 2.4 x 1.16.
  BusDoorLeaf(m.Part(Channel::DoorFront, {}), {});
  m.last().doorWidth = kBusDoorW;
  return m.Finish(SizeRule::Stretch, {0.95f, 0.75f, 0.1f, 1});
}

Model MakeBusWheel() {
  Maker m("bus_wheel");
  // Uses WheelSelf in place of one of the four corner channels. The hub faces +x, so a left-hand
  // wheel has to be turned round by whoever places it.
  Wheel(m, Channel::WheelSelf, {0, 0, 0}, 0.5f, 0.32f, true);
  return m.Finish(SizeRule::Stretch, kWhite);
}

// ----------------------------------------------------------------------------- truck, cargo

Model MakeTruck() {
  Maker m("truck");
  // Leaves out the mirrors, which reach x ±1.53, and the exhaust stacks, which end at 3.9, above
  // the declared 3.6.
  m.Declare({2.5f, 3.6f, 7.0f});
  MeshBuilder& b = m.Part();
  // Chassis rails and fifth wheel.
  b.Color(kDark).Box({0, 0.75f, -0.6f}, {1.0f, 0.3f, 6.2f});
  b.Color({0.25f, 0.25f, 0.27f, 1}).Cylinder({0, 1.0f, -1.8f}, 0.55f, 0.12f, 1, 12);
  // Cab (slot 0) with a sleeper roof, windscreen, grille, lamps.
  b.PaintSlot(Paint::Slot0).Color(kWhite).Box({0, 1.75f, 2.2f}, {2.5f, 1.9f, 2.2f});
  b.Bits(kBitSnowCap).TaperedBox({0, 3.05f, 2.0f}, {2.45f, 0.7f, 2.4f}, 0.05f, 0.25f);
  b.Bits(0).PaintSlot(Paint::Fixed).Color(kGlass).Box({0, 2.35f, 3.31f}, {2.2f, 0.85f, 0.04f});
  // The side windows take over the glass colour set for the windscreen.
  for (int s = -1; s <= 1; s += 2) b.Box({s * 1.26f, 2.35f, 2.6f}, {0.04f, 0.7f, 0.9f});
  b.Color(kChrome).Box({0, 1.3f, 3.32f}, {1.4f, 0.7f, 0.04f});
  b.Color(kDark).Box({0, 0.7f, 3.35f}, {2.5f, 0.35f, 0.15f});
  for (int s = -1; s <= 1; s += 2) {
    b.Color(kHeadlamp).GlowKind(Glow::Lamp).Box({s * 0.95f, 0.95f, 3.34f}, {0.4f, 0.18f, 0.05f});
    b.Color(kAmber)
        .GlowKind(s < 0 ? Glow::IndicatorLeft : Glow::IndicatorRight)
        .Box({s * 1.2f, 1.2f, 3.33f}, {0.1f, 0.15f, 0.05f});
    // The rear indicator, drawn with the amber and the glow still set from the front one.
    b.Box({s * 0.9f, 0.9f, -3.6f}, {0.15f, 0.15f, 0.05f});
    b.Color(kTailLamp).GlowKind(Glow::Brake).Box({s * 0.7f, 0.9f, -3.6f}, {0.25f, 0.15f, 0.05f});
    b.GlowKind(Glow::None)
        .Color(kChrome)
        .Cylinder({s * 1.0f, 1.0f, 0.6f}, 0.3f, 1.2f, 2, 10);              // tanks
    b.Color(kDark).Box({s * 1.5f, 2.4f, 3.0f}, {0.06f, 0.45f, 0.2f});      // mirrors
    b.Color(kChrome).Cylinder({s * 1.1f, 3.0f, 1.0f}, 0.08f, 1.8f, 1, 6);  // stacks
  }
  FourWheels(m, 2.0f, 4.2f, 0.52f, 0.4f);
  return m.Finish(SizeRule::Stretch, {0.8f, 0.1f, 0.1f, 1});
}

Model MakeTrailer(std::string name, int kind) {
  Maker m(std::move(name));
  // The declared heights follow the kind: 0 is the box van, 1 the tanker and any other number the
  // flatbed, whose stakes end at exactly 2.2.
  m.Declare({2.5f, kind == 0 ? 4.0f : (kind == 1 ? 3.8f : 2.2f), 12.5f});
  MeshBuilder& b = m.Part();
  const float len = 12.5f;
  b.Color(kDark).Box({0, 1.05f, 0}, {1.0f, 0.25f, len - 0.5f});
  // Fixed rear axles with their wheels.
  for (float z : {-4.2f, -5.5f}) {
    for (int s = -1; s <= 1; s += 2) {
      // Trailer wheels are drawn into the static part and have no wheel channel, unlike those made
      // by FourWheels.
      b.Color(kTyre).Cylinder({s * 1.05f, 0.5f, z}, 0.5f, 0.4f, 0, 12);
      b.Color(kHub).Cylinder({s * 1.26f, 0.5f, z}, 0.28f, 0.03f, 0, 8);
    }
  }
  b.Color(kDark).Box({0, 0.6f, 3.5f}, {1.6f, 0.9f, 0.15f});  // landing legs
  for (int s = -1; s <= 1; s += 2)
    b.Color(kTailLamp)
        .GlowKind(Glow::Brake)
        .Box({s * 1.0f, 1.0f, -len / 2 - 0.02f}, {0.3f, 0.15f, 0.05f});
  b.GlowKind(Glow::None);
  b.PaintSlot(Paint::Slot0).Color(kWhite);
  if (kind == 0) {  // box van
    b.Bits(kBitTextured).Box({0, 2.6f, 0}, {2.5f, 2.8f, len});
    b.Bits(kBitSnowCap).Box({0, 4.02f, 0}, {2.46f, 0.05f, len - 0.04f});
    b.Bits(0)
        .PaintSlot(Paint::Fixed)
        .Color(kChrome)
        .Box({0, 2.6f, -len / 2 - 0.02f}, {0.05f, 2.7f, 0.04f});
  } else if (kind == 1) {  // tanker
    b.Bits(kBitTextured).Cylinder({0, 2.45f, 0}, 1.2f, len - 0.6f, 2, 16);
    b.Bits(0).PaintSlot(Paint::Fixed).Color(kChrome).Box({0, 3.7f, 0}, {0.5f, 0.15f, len - 2});
  } else {  // flatbed with stakes
    b.Box({0, 1.3f, 0}, {2.5f, 0.25f, len});
    b.PaintSlot(Paint::Fixed).Color(kDark);
    // The stakes stand at z -5.75, -3.75 and so on up to 4.25. The next step is 6.25, the very end
    // of the bed, and the strict comparison leaves it out.
    for (float z = -len / 2 + 0.5f; z < len / 2; z += 2.0f)
      for (int s = -1; s <= 1; s += 2) b.Box({s * 1.2f, 1.8f, z}, {0.08f, 0.8f, 0.08f});
  }
  return m.Finish(SizeRule::Stretch,
                  kind == 1 ? Color{0.8f, 0.8f, 0.82f, 1} : Color{0.2f, 0.35f, 0.7f, 1});
}

Model MakeCargo(std::string name, int kind) {
  Maker m(std::move(name));
  // Loads are built up from about y = 0, so an object carrying one belongs at the height of the
  // bed. No size is declared; the measured bounds are what gets stretched.
  MeshBuilder& b = m.Part();
  b.PaintSlot(Paint::Slot0).Color(kWhite).Bits(kBitSnowCap);
  switch (kind) {
    case 0:  // crates
      for (int i = 0; i < 6; ++i) {
        float z = -4.2f + i * 1.7f;
        b.Box({-0.58f, 0.55f, z}, {1.1f, 1.1f, 1.5f});
        b.Box({0.58f, 0.55f, z}, {1.1f, 1.1f, 1.5f});
        // A half-height crate goes on every second pair, at z -4.2, -0.8 and 2.6, across the joint
        // between the two below.
        if (i % 2 == 0) b.Box({0, 1.35f, z}, {1.1f, 0.5f, 1.5f});
      }
      break;
    case 1:  // logs
      // A pile of 4, 3 and 2 logs. Each row moves over by half the 0.56 spacing and rises 0.48, so
      // a log rests in the hollow between two below: the first of row 1 is at x -0.56, between
      // -0.84 and -0.28.
      for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 4 - row; ++i)
          b.Cylinder({-0.84f + row * 0.28f + i * 0.56f, 0.28f + row * 0.48f, 0}, 0.28f, 9.6f, 2, 8);
      break;
    case 2:  // pipes
      for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 5; ++i)
          b.Cylinder({-0.9f + i * 0.45f, 0.22f + row * 0.42f, 0}, 0.2f, 9.8f, 2, 8, true);
      break;
    // Takes kind 3 and any number not listed above.
    default:  // container
      b.Bits(kBitSnowCap | kBitTextured).Box({0, 0.8f, 0}, {2.3f, 1.6f, 10});
      // Drops the snow and texture bits and the paint slot, so the ribs keep their dark colour
      // when the container is recoloured.
      b.Bits(0).PaintSlot(Paint::Fixed).Color(kDark);
      for (float z = -4.5f; z <= 4.6f; z += 1.0f) {
        b.Box({1.16f, 0.8f, z}, {0.03f, 1.5f, 0.06f});
        b.Box({-1.16f, 0.8f, z}, {0.03f, 1.5f, 0.06f});
      }
      break;
  }
  Color def = kind == 0   ? Color{0.7f, 0.5f, 0.28f, 1}
              : kind == 1 ? Color{0.55f, 0.38f, 0.22f, 1}
              : kind == 2 ? Color{0.6f, 0.62f, 0.65f, 1}
                          : Color{0.15f, 0.5f, 0.3f, 1};
  return m.Finish(SizeRule::Stretch, def, kWhite,
                  kind == 0 ? "wood" : (kind == 3 ? "stripes" : ""));
}

// ------------------------------------------------------------------------------------ cars

Model MakeCar(std::string name, int kind) {
  Maker m(std::move(name));
  MeshBuilder& b = m.Part();
  float w = kind == 2 ? 2.0f : 1.8f, l = kind == 2 ? 5.0f : (kind == 1 ? 4.4f : 4.3f);
  // The bumpers stick out 0.07 beyond each end and are not counted, so the declared length is that
  // of the bodywork.
  m.Declare({w, kind == 2 ? 2.2f : (kind == 1 ? 1.6f : 1.45f), l});
  float hw = w / 2;
  b.PaintSlot(Paint::Slot0).Color(kWhite);
  if (kind == 2) {  // van: tall box with a short bonnet
    b.Box({0, 0.75f, 0}, {w, 0.9f, l});
    b.Bits(kBitSnowCap).TaperedBox({0, 1.7f, -0.35f}, {w, 1.0f, l - 0.7f}, 0.05f, 0.1f);
    b.Bits(0)
        .PaintSlot(Paint::Fixed)
        .Color(kGlass)
        .Box({0, 1.65f, l / 2 - 0.68f}, {w - 0.2f, 0.6f, 0.5f});
    for (int s = -1; s <= 1; s += 2) b.Box({s * (hw + 0.005f), 1.7f, 1.3f}, {0.02f, 0.5f, 0.9f});
  } else {
    b.Box({0, 0.62f, 0}, {w, 0.62f, l});
    b.Bits(kBitSnowCap)
        .PaintSlot(Paint::Slot0)
        .TaperedBox({0, 1.18f, -0.2f}, {w - 0.1f, 0.5f, l * 0.52f}, 0.12f, 0.35f);
    b.Bits(0).PaintSlot(Paint::Fixed).Color(kGlass);
    // The glass block is 4 cm wider than the painted cabin at its foot but lower, ending at 1.40
    // against 1.43. It therefore shows at the sides as windows while the roof on top stays
    // painted.
    b.TaperedBox({0, 1.18f, -0.2f}, {w - 0.06f, 0.44f, l * 0.5f}, 0.14f, 0.38f);
    if (kind == 1) {  // taxi sign
      // The sign has the same glow kind as the headlamps, so it is lit along with them.
      b.Color({1, 0.95f, 0.6f, 1}).GlowKind(Glow::Lamp).Box({0, 1.5f, -0.2f}, {0.6f, 0.16f, 0.25f});
      b.GlowKind(Glow::None);
    }
  }
  // Both branches above end with fixed paint, no snow bit and no glow; the bumpers and lamps rely
  // on that. Keep it so when adding another body shape.
  b.Color(kDark).Box({0, 0.38f, l / 2 + 0.03f}, {w, 0.18f, 0.08f});
  b.Box({0, 0.38f, -l / 2 - 0.03f}, {w, 0.18f, 0.08f});
  for (int s = -1; s <= 1; s += 2) {
    b.Color(kHeadlamp)
        .GlowKind(Glow::Lamp)
        .Box({s * (hw - 0.28f), 0.7f, l / 2 + 0.01f}, {0.35f, 0.14f, 0.04f});
    b.Color(kTailLamp)
        .GlowKind(Glow::Brake)
        .Box({s * (hw - 0.2f), 0.75f, -l / 2 - 0.01f}, {0.3f, 0.14f, 0.04f});
    b.Color(kAmber)
        .GlowKind(s < 0 ? Glow::IndicatorLeft : Glow::IndicatorRight)
        .Box({s * (hw - 0.05f), 0.7f, l / 2 + 0.01f}, {0.08f, 0.1f, 0.04f});
    b.GlowKind(Glow::None);
  }
  float base = kind == 2 ? 3.2f : 2.6f, r = kind == 2 ? 0.36f : 0.33f;
  // The wheelbase of 2.6 puts car and taxi wheels at z ±1.3, and the van's 3.2 gives ±1.6.
  FourWheels(m, kind == 2 ? 1.75f : 1.55f, base, r, 0.22f);
  Color def = kind == 1   ? Color{1.0f, 0.8f, 0.05f, 1}
              : kind == 2 ? Color{0.92f, 0.92f, 0.94f, 1}
                          : Color{0.2f, 0.4f, 0.8f, 1};
  return m.Finish(SizeRule::Stretch, def);
}

// ---------------------------------------------------------------------------------- figures

Model MakeFigure(std::string name, bool guard) {
  Maker m(std::move(name));
  // The joint heights. Limbs hang from them and use them as pivots, so changing one moves both the
  // limb and the point it swings about.
  const float hipY = 0.9f, shoulderY = 1.42f;
  Color shoes = kDark;
  // Legs hang from the hips (slot 1 trousers).
  for (int s = -1; s <= 1; s += 2) {
    Vec3 hip{s * 0.11f, hipY, 0};
    MeshBuilder& leg = m.Part(s < 0 ? Channel::LegL : Channel::LegR, hip);
    leg.PaintSlot(Paint::Slot1).Color(kWhite).Box(hip + Vec3{0, -0.42f, 0}, {0.16f, 0.86f, 0.18f});
    // The soles come out at exactly y = 0, so a figure stands on its object's position. The shift
    // of 0.04 towards +z makes the toes point forward.
    leg.PaintSlot(Paint::Fixed)
        .Color(shoes)
        .Box(hip + Vec3{0, -0.86f, 0.04f}, {0.17f, 0.08f, 0.26f});
  }
  // Torso, neck, head and headgear share one static part; only arms and legs have channels of
  // their own.
  MeshBuilder& body = m.Part();
  body.PaintSlot(Paint::Slot0)
      .Color(kWhite)
      .TaperedBox({0, 1.17f, 0}, {0.44f, 0.56f, 0.24f}, 0.03f, 0.0f);
  body.PaintSlot(Paint::Slot1).Color(kWhite).Box({0, hipY + 0.02f, 0}, {0.4f, 0.12f, 0.22f});
  body.PaintSlot(Paint::Fixed).Color(kSkin).Box({0, 1.5f, 0}, {0.1f, 0.08f, 0.1f});
  body.Sphere({0, 1.62f, 0}, {0.12f, 0.14f, 0.13f}, 10, 6);
  if (guard) {
    body.Color({0.1f, 0.12f, 0.25f, 1}).Cylinder({0, 1.75f, 0}, 0.13f, 0.08f, 1, 10);
    body.Color(kDark).Box({0, 1.72f, 0.12f}, {0.22f, 0.02f, 0.12f});
    body.Color({1, 0.85f, 0.2f, 1}).Box({0.12f, 1.32f, 0.125f}, {0.07f, 0.07f, 0.01f});  // badge
  } else {
    // The hair is a slightly larger ball set higher and 1 cm back, so it covers the crown and
    // leaves the face in front free.
    body.Color({0.2f, 0.13f, 0.08f, 1}).Sphere({0, 1.67f, -0.01f}, {0.125f, 0.1f, 0.13f}, 10, 5);
  }
  for (int s = -1; s <= 1; s += 2) {
    Vec3 shoulder{s * 0.28f, shoulderY, 0};
    MeshBuilder& arm = m.Part(s < 0 ? Channel::ArmL : Channel::ArmR, shoulder);
    arm.PaintSlot(Paint::Slot0)
        .Color(kWhite)
        .Box(shoulder + Vec3{0, -0.26f, 0}, {0.12f, 0.52f, 0.13f});
    // The hand belongs to the arm's part and follows it round the shoulder. At rest it hangs
    // between y 0.78 and 0.90.
    arm.PaintSlot(Paint::Fixed)
        .Color(kSkin)
        .Box(shoulder + Vec3{0, -0.58f, 0}, {0.1f, 0.12f, 0.1f});
  }
  // The Height rule scales a figure evenly by its height, so a taller person is not stretched
  // thin.
  return guard ? m.Finish(SizeRule::Height, {0.25f, 0.35f, 0.6f, 1}, {0.12f, 0.14f, 0.25f, 1})
               : m.Finish(SizeRule::Height, {0.8f, 0.3f, 0.25f, 1}, {0.25f, 0.3f, 0.45f, 1});
}

// --------------------------------------------------------------------------------- scenery

Model MakeTree(bool pine) {
  Maker m(pine ? "pine" : "tree");
  MeshBuilder& b = m.Part();
  // The trunk uses slot 1 and the foliage slot 0, so each can be recoloured without the other.
  b.PaintSlot(Paint::Slot1)
      .Color(kWhite)
      .Cylinder({0, pine ? 1.0f : 1.6f, 0}, 0.16f, pine ? 2.0f : 3.2f, 1, 7, false);
  b.PaintSlot(Paint::Slot0).Bits(kBitSnowCap);
  if (pine) {
    // A cone is placed by the centre of its base. The tiers start at 1.2, 3.0 and 4.8 with tips at
    // 4.6, 6.0 and 8.0, so each pokes into the one above and no trunk shows between them.
    b.Cone({0, 1.2f, 0}, 1.5f, 3.4f, 9);
    b.Color({0.92f, 0.92f, 0.92f, 1}).Cone({0, 3.0f, 0}, 1.15f, 3.0f, 9);
    b.Color(kWhite).Cone({0, 4.8f, 0}, 0.8f, 3.2f, 8);
  } else {
    b.Sphere({0, 4.3f, 0}, {1.5f, 1.55f, 1.5f}, 9, 6);
    b.Color({0.9f, 0.9f, 0.9f, 1}).Sphere({0.35f, 5.5f, -0.2f}, {1.0f, 1.0f, 1.0f}, 8, 5);
  }
  return m.Finish(SizeRule::Stretch,
                  pine ? Color{0.12f, 0.38f, 0.2f, 1} : Color{0.25f, 0.55f, 0.2f, 1},
                  {0.38f, 0.26f, 0.16f, 1});
}

Model MakeStreetLight() {
  Maker m("streetlight");
  MeshBuilder& b = m.Part();
  b.PaintSlot(Paint::Slot0).Color(kWhite).Cylinder({0, 3.5f, 0}, 0.12f, 7.0f, 1, 8);
  b.Cylinder({0, 0.3f, 0}, 0.22f, 0.6f, 1, 8);
  // Arm diagonally towards (−1.2, −1.2), with the lamp head at its end.
  b.Frame({-0.6f, 6.9f, -0.6f}, Quat::AngleAxis(-135, Vec3::Up()))
      .Box({0, 0, 0}, {0.1f, 0.1f, 1.75f});
  // The arm is 1.75 long about a point 0.85 from the pole and so ends 1.72 out. The head is
  // centred 1.70 out, which hides the tip. This frame stays in force for both boxes of the head.
  b.Frame({-1.2f, 6.8f, -1.2f}, Quat::AngleAxis(-135, Vec3::Up()));
  b.Box({0, 0.08f, 0}, {0.45f, 0.14f, 0.7f});
  // The lamp has a slot of its own, so its colour is chosen apart from the pole's.
  b.PaintSlot(Paint::Slot1).GlowKind(Glow::Lamp).Box({0, -0.02f, 0}, {0.36f, 0.06f, 0.6f});
  return m.Finish(SizeRule::Height, {0.3f, 0.3f, 0.32f, 1}, {1, 0.92f, 0.7f, 1});
}

Model MakeBusStop() {
  // Nothing is declared, so the sign beside the shelter counts towards the size: 3.49 x 2.75 x
  // 1.55 as measured.
  Maker m("bus_stop");
  MeshBuilder& b = m.Part();
  b.PaintSlot(Paint::Slot0).Color(kWhite);
  for (float x : {-1.45f, 1.45f}) b.Box({x, 1.25f, -0.6f}, {0.08f, 2.5f, 0.08f});
  b.Bits(kBitSnowCap).Box({0, 2.55f, -0.2f}, {3.1f, 0.1f, 1.2f});
  b.Bits(0)
      .PaintSlot(Paint::Fixed)
      .Color({0.55f, 0.7f, 0.75f, 1})
      .Box({0, 1.4f, -0.66f}, {2.9f, 2.1f, 0.04f});
  b.Color({0.45f, 0.32f, 0.2f, 1}).Box({0, 0.5f, -0.4f}, {2.4f, 0.08f, 0.4f});
  b.Color(kDark).Box({-1.0f, 0.25f, -0.4f}, {0.06f, 0.5f, 0.3f});
  b.Box({1.0f, 0.25f, -0.4f}, {0.06f, 0.5f, 0.3f});
  b.Color(kChrome).Cylinder({1.9f, 1.25f, 0.5f}, 0.04f, 2.5f, 1, 6);
  b.Color({0.1f, 0.45f, 0.2f, 1})
      .GlowKind(Glow::Always)
      .Box({1.9f, 2.5f, 0.5f}, {0.06f, 0.5f, 0.5f});
  // The white plate reaches x 1.94 and the sign 1.93, so it shows on the +x side only. The glow is
  // cleared first, or the plate would shine as well.
  b.GlowKind(Glow::None).Color(kWhite).Box({1.93f, 2.5f, 0.5f}, {0.02f, 0.2f, 0.35f});
  return m.Finish(SizeRule::Stretch, {0.35f, 0.37f, 0.4f, 1});
}

Model MakeStopMarking() {
  Maker m("stop_marking");
  MeshBuilder& b = m.Part();
  b.PaintSlot(Paint::Slot0).Color(kWhite);
  // Lines are moved inwards by half their width t, so the outer edges fall exactly on 4 x 14. They
  // lie between 0.02 and 0.04 above y = 0.
  const float y = 0.03f, w = 4, l = 14, t = 0.2f;
  b.Box({-w / 2 + t / 2, y, 0}, {t, 0.02f, l});
  b.Box({w / 2 - t / 2, y, 0}, {t, 0.02f, l});
  b.Box({0, y, l / 2 - t / 2}, {w, 0.02f, t});
  b.Box({0, y, -l / 2 + t / 2}, {w, 0.02f, t});
  // Zigzag down the middle.
  for (int i = 0; i < 6; ++i) {
    float z = -5 + i * 2.0f;
    // Turning the bars by -50 and +50 degrees in alternation makes the zigzag. A bar 2.6 long
    // covers about 2 across and 1.7 along.
    float s = (i % 2) ? 1.0f : -1.0f;
    b.Frame({0, y, z + 1}, Quat::AngleAxis(s * 50, Vec3::Up())).Box({0, 0, 0}, {t, 0.02f, 2.6f});
  }
  return m.Finish(SizeRule::Stretch, {1.0f, 0.85f, 0.1f, 1});
}

Model MakeMarker() {
  Maker m("marker");
  MeshBuilder& b = m.Part(Channel::Spin, {0, 0, 0});
  b.PaintSlot(Paint::Slot0).GlowKind(Glow::Always).Color(kWhite);
  // Down-pointing chevron: a cone tip under a short column.
  b.Frame({0, 1.0f, 0}, Quat::AngleAxis(180, Vec3::Right())).Cone({0, 0, 0}, 0.8f, 0.9f, 4);
  // The frame must be reset here, or the column and the ground ring would be turned upside down
  // with the cone. The flipped cone hangs from y 1.0 to a tip at 0.1.
  b.ResetFrame().Box({0, 1.6f, 0}, {0.5f, 1.2f, 0.5f});
  b.Cylinder({0, 0.05f, 0}, 0.8f, 0.05f, 1, 16);
  return m.Finish(SizeRule::Stretch, {1.0f, 0.8f, 0.1f, 1});
}

Model MakeArch(std::string name, bool finish) {
  Maker m(std::move(name));
  MeshBuilder& b = m.Part();
  float w = finish ? 14.0f : 12.0f, h = finish ? 6.5f : 6.0f;
  b.Color({0.85f, 0.85f, 0.87f, 1});
  for (int s = -1; s <= 1; s += 2) b.Box({s * (w / 2 - 0.25f), h / 2, 0}, {0.5f, h, 0.5f});
  b.PaintSlot(Paint::Slot0).GlowKind(Glow::Always).Bits(finish ? kBitTextured : 0).Color(kWhite);
  // The banner fills the gap between the posts and hangs 1.2 below the top, leaving 5.3 clear
  // under the finish arch and 4.8 under the checkpoint.
  b.Box({0, h - 0.6f, 0}, {w - 1.0f, 1.2f, 0.3f});
  b.GlowKind(Glow::None)
      .Bits(kBitSnowCap)
      .PaintSlot(Paint::Fixed)
      .Color({0.85f, 0.85f, 0.87f, 1})
      .Box({0, h + 0.05f, 0}, {w, 0.1f, 0.6f});
  return m.Finish(SizeRule::Stretch, finish ? kWhite : Color{0.1f, 0.8f, 0.3f, 1}, kWhite,
                  finish ? "checker" : "", UvProjection::Front);
}

Model MakeGuidanceArrow() {
  Maker m("guidance_arrow");
  MeshBuilder& b = m.Part();
  b.PaintSlot(Paint::Slot0)
      .GlowKind(Glow::Always)
      .Color(kWhite)
      .Arrow({0, 0.2f, 0}, {1.2f, 0.4f, 2.0f});
  return m.Finish(SizeRule::Stretch, {0.1f, 0.9f, 0.2f, 1});
}

Model MakeCheckpost() {
  Maker m("checkpost");
  MeshBuilder& b = m.Part();
  b.PaintSlot(Paint::Slot0).Color(kWhite).Box({0, 1.2f, 0}, {2.2f, 2.4f, 2.2f});
  b.PaintSlot(Paint::Fixed)
      .Bits(kBitSnowCap)
      .Color({0.6f, 0.15f, 0.12f, 1})
      .TaperedBox({0, 2.65f, 0}, {2.4f, 0.5f, 2.4f}, 0.6f, 0.6f);
  b.Bits(0).Color(kGlass);
  // Panes stand 2.5 cm proud of the walls. Windows look to both sides and to the front at +z; the
  // door below is at the back.
  for (int s = -1; s <= 1; s += 2) b.Box({s * 1.11f, 1.55f, 0}, {0.03f, 0.8f, 1.4f});
  b.Box({0, 1.55f, 1.11f}, {1.4f, 0.8f, 0.03f});
  b.Color({0.4f, 0.3f, 0.2f, 1}).Box({0, 1.0f, -1.11f}, {0.8f, 2.0f, 0.03f});
  b.Color({1, 0.3f, 0.1f, 1}).GlowKind(Glow::Always).Box({0, 3.0f, 0}, {0.2f, 0.2f, 0.2f});
  return m.Finish(SizeRule::Stretch, {0.9f, 0.88f, 0.8f, 1});
}

Model MakeCheckpostGate() {
  Maker m("checkpost_gate");
  MeshBuilder& post = m.Part();
  post.Color({0.3f, 0.3f, 0.32f, 1}).Box({0, 0.55f, 0}, {0.4f, 1.1f, 0.4f});
  post.Color({0.9f, 0.2f, 0.1f, 1}).Box({-0.35f, 1.0f, 0}, {0.3f, 0.35f, 0.3f});  // counterweight
  // Only what is drawn into this part moves with the Gate channel, about a point at height 1.0 on
  // the post. The post and the counterweight stay in the static part.
  MeshBuilder& arm = m.Part(Channel::Gate, {0, 1.0f, 0});
  // Seven stripes one unit long, from x 0.25 to 7.25, starting with white. The model's origin is
  // at the post, not at the middle of the barrier.
  for (int i = 0; i < 7; ++i) {
    arm.Color(i % 2 ? Color{0.9f, 0.1f, 0.1f, 1} : kWhite)
        .Box({0.25f + i + 0.5f, 1.0f, 0}, {1.0f, 0.16f, 0.1f});
  }
  arm.Color({1, 0.2f, 0.1f, 1}).GlowKind(Glow::Always).Box({7.2f, 1.0f, 0}, {0.1f, 0.2f, 0.14f});
  return m.Finish(SizeRule::Stretch, kWhite);
}

Model MakeTunnel() {
  Maker m("tunnel");
  MeshBuilder& b = m.Part();
  const float w = 12, wallH = 4.5f, l = 40, r = w / 2;
  b.PaintSlot(Paint::Slot0).Bits(kBitTextured).Color(kWhite);
  // Inner walls facing the road, and outer walls.
  b.Quad({-r, 0, l / 2}, {-r, 0, -l / 2}, {-r, wallH, -l / 2}, {-r, wallH, l / 2}, {0, 0},
         {l, wallH});
  // The order of the corners decides which way a quad faces; this wall runs along z the opposite
  // way from the left one so that both face the road. The last two arguments give UVs in metres, 0
  // to 40 along and 0 to 4.5 up, which UvProjection::Built leaves alone.
  b.Quad({r, 0, -l / 2}, {r, 0, l / 2}, {r, wallH, l / 2}, {r, wallH, -l / 2}, {0, 0}, {l, wallH});
  b.Bits(0).Box({-r - 0.5f, wallH / 2, 0}, {1.0f, wallH, l});
  b.Box({r + 0.5f, wallH / 2, 0}, {1.0f, wallH, l});
  // Vaulted roof: an arch of flat strips from wall top to wall top (inside faces down).
  const int seg = 8;
  const float rise = 3.0f;
  for (int i = 0; i < seg; ++i) {
    // The angle goes from 0 at the left wall top to pi at the right, 22.5 degrees a strip. The
    // first strip leads from (-6, 4.5) to about (-5.54, 5.65), and the crown is at 7.5.
    float a0 = kPi * i / seg, a1 = kPi * (i + 1) / seg;
    Vec3 p0{-std::cos(a0) * r, wallH + std::sin(a0) * rise, 0},
        p1{-std::cos(a1) * r, wallH + std::sin(a1) * rise, 0};
    b.Color({0.75f, 0.75f, 0.72f, 1});
    b.Quad({p0.x, p0.y, l / 2}, {p0.x, p0.y, -l / 2}, {p1.x, p1.y, -l / 2}, {p1.x, p1.y, l / 2});
    // The outer shell follows the same angles with both radii one larger, so it starts on the
    // outer edge of the walls, 1.0 thick, and peaks at 8.5. Its corners run the other way round to
    // face up and out.
    Vec3 o0{-std::cos(a0) * (r + 1), wallH + std::sin(a0) * (rise + 1), 0},
        o1{-std::cos(a1) * (r + 1), wallH + std::sin(a1) * (rise + 1), 0};
    b.Color(kWhite).Bits(kBitSnowCap);
    b.Quad({o1.x, o1.y, l / 2}, {o1.x, o1.y, -l / 2}, {o0.x, o0.y, -l / 2}, {o0.x, o0.y, l / 2});
    // Clears the snow bit for the portal faces and for the inner strip of the next round.
    b.Bits(0);
    // Portal faces at both ends.
    for (int e = -1; e <= 1; e += 2) {
      float z = e * l / 2;
      if (e > 0)
        b.Quad({p0.x, p0.y, z}, {p1.x, p1.y, z}, {o1.x, o1.y, z}, {o0.x, o0.y, z});
      else
        b.Quad({p1.x, p1.y, z}, {p0.x, p0.y, z}, {o0.x, o0.y, z}, {o1.x, o1.y, z});
    }
  }
  for (int e = -1; e <= 1; e += 2) {
    // Moved 1 cm outwards, because the ends of the wall boxes already lie at ±l/2 and two faces in
    // one plane would flicker.
    float z = e * l / 2 + e * 0.01f;
    b.Color({0.5f, 0.5f, 0.52f, 1});
    if (e > 0) {
      b.Quad({-r - 1, 0, z}, {-r, 0, z}, {-r, wallH, z}, {-r - 1, wallH, z});
      b.Quad({r, 0, z}, {r + 1, 0, z}, {r + 1, wallH, z}, {r, wallH, z});
    } else {
      // The same two faces as above with the corners reversed, so that at this end they look
      // towards -z.
      b.Quad({-r, 0, z}, {-r - 1, 0, z}, {-r - 1, wallH, z}, {-r, wallH, z});
      b.Quad({r + 1, 0, z}, {r, 0, z}, {r, wallH, z}, {r + 1, wallH, z});
    }
  }
  // A strip of lamps along the ceiling.
  b.Color({1, 0.85f, 0.5f, 1}).GlowKind(Glow::Always);
  // Ten lamps from z -18 to 18, hung just below the crown.
  for (float z = -l / 2 + 2; z < l / 2; z += 4)
    b.Box({0, wallH + rise - 0.1f, z}, {0.5f, 0.08f, 1.2f});
  return m.Finish(SizeRule::Stretch, {0.62f, 0.6f, 0.58f, 1}, kWhite, "concrete",
                  UvProjection::Built);
}

Model MakeBuilding() {
  Maker m("building");
  MeshBuilder& b = m.Part();
  // Unit block; facades tile in metres from the drawn size (box-face UVs).
  b.PaintSlot(Paint::Slot0)
      .Bits(kBitBoxUv | kBitTextured)
      .Color(kWhite)
      .Box({0, 0.49f, 0}, {1, 0.98f, 1});
  b.PaintSlot(Paint::Fixed)
      .Bits(kBitSnowCap)
      .Color({0.45f, 0.45f, 0.47f, 1})
      .Box({0, 0.99f, 0}, {1.02f, 0.02f, 1.02f});
  b.Bits(0).Color({0.55f, 0.55f, 0.57f, 1}).Box({0.2f, 1.01f, -0.15f}, {0.25f, 0.03f, 0.2f});
  // Box-face UVs are skipped by Finish. No size is declared, so the overhanging roof slab counts
  // and the native size is 1.02 x 1.025 x 1.02, slightly more than the block itself.
  return m.Finish(SizeRule::Stretch, {0.8f, 0.75f, 0.68f, 1}, kWhite, "windows",
                  UvProjection::Built);
}

Model MakeCone() {
  Maker m("cone");
  MeshBuilder& b = m.Part();
  b.Color(kDark).Box({0, 0.02f, 0}, {0.4f, 0.04f, 0.4f});
  b.PaintSlot(Paint::Slot0).Color(kWhite).Cone({0, 0.04f, 0}, 0.16f, 0.71f, 10);
  // The band is a straight tube of radius 0.085. The cone is only about 0.074 thick at the band's
  // middle, so the band shows outside it.
  b.PaintSlot(Paint::Fixed)
      .Color({0.95f, 0.95f, 0.95f, 1})
      .Cylinder({0, 0.42f, 0}, 0.085f, 0.1f, 1, 10, false);
  return m.Finish(SizeRule::Stretch, {1.0f, 0.4f, 0.05f, 1});
}

Model MakeBarrier() {
  Maker m("barrier");
  MeshBuilder& b = m.Part();
  for (int s = -1; s <= 1; s += 2) {
    b.Color(kDark).Box({s * 0.85f, 0.4f, 0}, {0.08f, 0.8f, 0.08f});
    b.Box({s * 0.85f, 0.03f, 0}, {0.1f, 0.06f, 0.4f});
  }
  b.PaintSlot(Paint::Slot0)
      .Bits(kBitTextured)
      .Color(kWhite)
      .Box({0, 0.8f, 0}, {2.0f, 0.35f, 0.08f});
  // Front view: u runs along x. The board from x -1 to 1 gets u 0 to 2, and since v counts from
  // the ground it gets 0.625 to 0.975.
  return m.Finish(SizeRule::Stretch, kWhite, kWhite, "hazard", UvProjection::Front);
}

Model MakeFence() {
  Maker m("fence");
  MeshBuilder& b = m.Part();
  b.PaintSlot(Paint::Slot0).Color(kWhite);
  // The outer posts end at x ±1.5, level with the rails, so sections placed 3 apart join without a
  // gap.
  for (float x : {-1.45f, 0.0f, 1.45f}) b.Box({x, 0.6f, 0}, {0.1f, 1.2f, 0.1f});
  for (float y : {0.35f, 0.85f}) b.Box({0, y, 0}, {3.0f, 0.12f, 0.05f});
  return m.Finish(SizeRule::Stretch, {0.55f, 0.42f, 0.3f, 1});
}

// The one table of models. std::less<> lets it be searched with a string_view without making a
// string. Map entries keep their address when others are added, so pointers handed out by
// FindModel stay usable.
std::map<std::string, Model, std::less<>>& Registry() {
  static std::map<std::string, Model, std::less<>> models = [] {
    std::map<std::string, Model, std::less<>> out;
    // The key is built from m.name before the model is moved into the entry. If two models had the
    // same name, emplace would keep the first.
    auto add = [&](Model m) { out.emplace(m.name, std::move(m)); };
    add(MakeBus(true));
    add(MakeBus(false));
    add(MakeBusDoor());
    add(MakeBusWheel());
    add(MakeTruck());
    add(MakeTrailer("trailer_box", 0));
    add(MakeTrailer("trailer_tanker", 1));
    add(MakeTrailer("trailer_flat", 2));
    add(MakeCargo("cargo_crates", 0));
    add(MakeCargo("cargo_logs", 1));
    add(MakeCargo("cargo_pipes", 2));
    add(MakeCargo("cargo_container", 3));
    add(MakeCar("car", 0));
    add(MakeCar("taxi", 1));
    add(MakeCar("van", 2));
    add(MakeFigure("passenger", false));
    add(MakeFigure("guard", true));
    add(MakeTree(false));
    add(MakeTree(true));
    add(MakeStreetLight());
    add(MakeBusStop());
    add(MakeStopMarking());
    add(MakeMarker());
    add(MakeArch("checkpoint", false));
    add(MakeArch("finish", true));
    add(MakeGuidanceArrow());
    add(MakeCheckpost());
    add(MakeCheckpostGate());
    add(MakeTunnel());
    add(MakeBuilding());
    add(MakeCone());
    add(MakeBarrier());
    add(MakeFence());
    return out;
  }();
  return models;
}

}  // namespace

size_t Model::triangleCount() const {
  size_t n = 0;
  for (const ModelPart& p : parts) n += p.mesh.triangleCount();
  return n;
}

// Gives null for an unknown name. The pointer leads into the table itself, so after RegisterModel
// replaces that model it shows the new one.
const Model* FindModel(std::string_view name) {
  auto& r = Registry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : &it->second;
}

namespace {
// Copied from the table once, on the first call, in the map's sorted order. Later additions reach
// it only through RegisterModel.
std::vector<std::string>& Names() {
  static std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& [k, v] : Registry()) out.push_back(k);
    return out;
  }();
  return names;
}
}  // namespace

// This is the live list, not a copy: adding a model can move its elements, so do not hold
// iterators into it across RegisterModel.
const std::vector<std::string>& ModelNames() { return Names(); }

// Adds a model or replaces the one of the same name. A replacement leaves the list of names alone,
// as the name is already there.
void RegisterModel(Model model) {
  // Fetched before the table changes. If the list were first built after the emplace below, it
  // would already hold the new name, and the insert would add it twice.
  auto& names = Names();
  auto& r = Registry();
  auto it = r.find(model.name);
  if (it != r.end()) {
    it->second = std::move(model);  // same address: pointers the renderer keeps stay valid
    return;
  }
  // Copied, because model is moved from on the next line and the name is still needed for the
  // list.
  std::string name = model.name;
  r.emplace(name, std::move(model));
  // Inserts at the sorted place: "bench" would go between "barrier" and "building".
  names.insert(std::lower_bound(names.begin(), names.end(), name), name);
}

// A sphere around the reach bounds if there are any, else around the native ones. The radius is
// half the box's diagonal: a 2 x 2 x 1 box has diagonal 3 and radius 1.5. It is in the model's own
// units, before ModelScale.
BoundSphere CullSphere(const Model& model) {
  const Bounds& b = model.reachBounds.empty() ? model.nativeBounds : model.reachBounds;
  return {b.center(), b.size().Magnitude() * 0.5f};
}

Vec3 ModelScale(const Model& model, Vec3 size) {
  // A size of exactly one on each axis means "as built", not one unit large, so a model cannot be
  // asked for at 1 x 1 x 1.
  if (size == Vec3::One()) return Vec3::One();
  Vec3 native = model.nativeSize;
  // An axis with practically no extent keeps scale 1, which avoids dividing by zero for flat
  // models.
  auto ratio = [](float want, float have) { return have > 1e-4f ? want / have : 1.0f; };
  if (model.sizeRule == SizeRule::Height) {
    // Only size.y counts here: a streetlight 7 high asked for at 14 doubles on each axis. Under
    // the other rule a bus asked for at 2.5 x 3.1 x 23 becomes twice as long and no wider.
    float s = ratio(size.y, native.y);
    return {s, s, s};
  }
  return {ratio(size.x, native.x), ratio(size.y, native.y), ratio(size.z, native.z)};
}

}  // namespace bl::desktop
