/*
 * Poses a rigid model's parts in two steps. GatherMotion resets one MotionInputs and boils the
 * vehicle above an object and the animators around it down to that; ApplyAnimatorState adds what a
 * state's name implies. PoseFor then needs only those numbers and the part's channel, pivot and
 * door width, so one gathering serves a whole model. Doors ride on the body's kneel.
 */
#include "desktop/model_motion.h"

#include <cmath>
#include <string_view>

#include "platform/engine.h"
#include "platform/vehicle.h"

namespace bl::desktop {

namespace {

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

void CollectDown(GameObject& o, int depth, std::vector<Animator*>& out) {
  if (depth < 0) return;
  for (size_t i = 0; i < o.childCount(); ++i) {
    GameObject* c = o.child(i);
    if (!c || !c->activeSelf()) continue;
    if (auto* a = c->GetComponent<Animator>()) out.push_back(a);
    CollectDown(*c, depth - 1, out);
  }
}

// PartPose turns about the model's origin, so the translation makes up for the pivot's own swing:
// p = pivot lands on pivot + extra.
PartPose AboutPivot(Quat r, Vec3 pivot, Vec3 extra = {}) {
  // p' = pivot + r (p − pivot) + extra
  return {r, pivot - r * pivot + extra};
}

// `inner` applies first: its offset has to be turned by `outer` before the two translations add
// up.
PartPose Then(const PartPose& outer, const PartPose& inner) {
  return {outer.rotation * inner.rotation, outer.translation + outer.rotation * inner.translation};
}

PartPose BodyPose(const MotionInputs& in) {
  // Kneel: drop and lean towards the kerb (the door side, +x).
  Quat lean = Quat::AngleAxis(-2.0f * in.kneel, Vec3::Forward());
  return AboutPivot(lean, {0, 0.5f, 0}, {0, -0.12f * in.kneel, 0});
}

}  // namespace

// Writes only the fields its state speaks for, so several animators add up in one `out`; `out` and
// `doorsSeen` must start cleared.
void ApplyAnimatorState(const Animator& a, MotionInputs& out, int& doorsSeen) {
  const std::string& st = a.currentState();
  if (st.empty()) return;
  float t = Clamp01(a.currentNormalizedTime());
  if (Contains(st, "DoorOpen") || Contains(st, "DoorClose")) {
    // A quarter of the way in, DoorOpen gives 0.25 and DoorClose 0.75.
    float d = Contains(st, "DoorOpen") ? t : 1 - t;
    // One door animator drives both leaves; a second one drives the rear leaf alone.
    if (doorsSeen == 0)
      out.door[0] = out.door[1] = d;
    else
      out.door[1] = d;
    ++doorsSeen;
  } else if (Contains(st, "BodyDown")) {
    out.kneel = t;
  } else if (Contains(st, "BodyUp")) {
    out.kneel = 1 - t;
  } else if (st == "Walk") {
    out.walk = 1;
    // Not clamped, so the stride runs on through repeats: 1.25 gives 2.5π, a quarter into the
    // second cycle.
    out.walkPhase = a.currentNormalizedTime() * 2 * kPi;
  } else if (Contains(st, "Wave")) {
    out.wave = 1;
  }
  if (st != "Idle" && a.GetBool("isWaving")) out.wave = 1;
}

void GatherMotion(GameObject& obj, const Model& model, double timeS, bool night,
                  std::vector<Animator*>& scratch, MotionInputs& out) {
  out = MotionInputs{};
  // Wrapped while still a double, as a large time in a float loses the fractions the sines need.
  // Spin makes a whole 900 turns in 3600 s, so its rotation doesn't jump.
  out.timeS = static_cast<float>(std::fmod(timeS, 3600.0));
  out.gameTimeS = static_cast<float>(std::fmod(obj.engine().time().time(), 3600.0));
  // The vehicle: on the object or an ancestor.
  VehicleController* vc = nullptr;
  GameObject* vehicleObj = nullptr;
  for (GameObject* o = &obj; o && !vc; o = o->parent()) {
    vc = o->GetComponent<VehicleController>();
    if (vc) vehicleObj = o;
  }
  bool blinkOn = std::fmod(timeS, 0.8) < 0.4;
  out.lamp = night ? 1.0f : 0.0f;
  if (vc) {
    out.fromVehicle = true;
    for (int i = 0; i < 4; ++i) out.wheelSpinDeg[i] = vc->wheelSpinDeg(i);
    out.steerDeg = vc->steerAngleDeg();
    if (vc->lightsOn) out.lamp = 1;
    IndicatorState ind = vc->indicator;
    out.indicatorLeft =
        blinkOn && (ind == IndicatorState::Left || ind == IndicatorState::All) ? 1.0f : 0.0f;
    out.indicatorRight =
        blinkOn && (ind == IndicatorState::Right || ind == IndicatorState::All) ? 1.0f : 0.0f;
    out.brake = vc->controls.brake > 0.05f ? 1.0f : 0.0f;
    if (vehicleObj != &obj) {
      Vec3 local = vehicleObj->transform().InverseTransformPoint(obj.transform().position());
      // Numbers the quadrants as PoseFor indexes the wheels, front pair first: local (0.8, 0,
      // −1.2) gives 2 + 1 = 3.
      out.selfWheel = (local.z > 0 ? 0 : 2) + (local.x > 0 ? 1 : 0);
    }
  }
  // Vehicle lamps and wheels are filled in by now, so a model without animation still gets them.
  if (!model.animated) return;
  // Animators near the model.
  scratch.clear();
  int up = 0;
  for (GameObject* o = &obj; o; o = o->parent()) {
    if (auto* a = o->GetComponent<Animator>()) scratch.push_back(a);
    if (o == vehicleObj || (!vehicleObj && ++up >= 3)) break;
  }
  CollectDown(vehicleObj ? *vehicleObj : obj, 3, scratch);
  bool isGate = false;
  for (const ModelPart& p : model.parts) isGate |= p.channel == Channel::Gate;
  int doorsSeen = 0;
  for (Animator* a : scratch) {
    if (isGate) {
      // The gate opens over its state once its animator is switched on.
      if (a->enabled() && a->isLive()) {
        // Any state's progress opens a gate, whatever its name, and no state at all counts as
        // open.
        out.gate = a->currentState().empty() ? 1.0f : Clamp01(a->currentNormalizedTime());
      }
      continue;
    }
    if (!a->isLive()) continue;
    ApplyAnimatorState(*a, out, doorsSeen);
  }
}

PartPose PoseFor(const ModelPart& part, const MotionInputs& in) {
  switch (part.channel) {
    case Channel::Static:
      return {};
    case Channel::Body:
      return BodyPose(in);
    case Channel::DoorFront:
    case Channel::DoorRear: {
      float d = in.door[part.channel == Channel::DoorFront ? 0 : 1];
      // Out of the frame first, then along the side.
      float out = 0.1f * std::min(1.0f, d * 3);
      // The slide waits until the leaf is nearly clear: at d = 0.3 it is 0.09 out, and at d = 0.65
      // it is 0.1 out and 0.475 door widths along.
      float slide = -part.doorWidth * 0.95f * std::max(0.0f, (d - 0.3f) / 0.7f);
      PartPose door{{}, {out, 0, slide}};
      return Then(BodyPose(in), door);
    }
    case Channel::WheelFL:
    case Channel::WheelFR:
    case Channel::WheelRL:
    case Channel::WheelRR:
    case Channel::WheelSelf: {
      // Relies on the four wheel channels being consecutive, in the order FL, FR, RL, RR.
      int w = part.channel == Channel::WheelSelf
                  ? in.selfWheel
                  : static_cast<int>(part.channel) - static_cast<int>(Channel::WheelFL);
      Quat spin = Quat::AngleAxis(in.wheelSpinDeg[w], Vec3::Right());
      Quat steer = w < 2 ? Quat::AngleAxis(in.steerDeg, Vec3::Up()) : Quat{};
      // Spin comes first, about the axle, then the steer turns the axle with it; the other way
      // round the wheel would wobble.
      return AboutPivot(steer * spin, part.pivot);
    }
    case Channel::LegL:
    case Channel::LegR: {
      float side = part.channel == Channel::LegL ? 1.0f : -1.0f;
      return AboutPivot(
          Quat::AngleAxis(side * 28 * in.walk * std::sin(in.walkPhase), Vec3::Right()), part.pivot);
    }
    case Channel::ArmL:
    case Channel::ArmR: {
      float side = part.channel == Channel::ArmL ? -1.0f : 1.0f;
      if (part.channel == Channel::ArmR && in.wave > 0) {
        // Swings between 130° and 170° at a full wave and replaces the walking swing on this arm.
        float a = 150 + 20 * std::sin(in.timeS * 9);
        return AboutPivot(Quat::AngleAxis(a * in.wave, Vec3::Forward()), part.pivot);
      }
      return AboutPivot(
          Quat::AngleAxis(side * 22 * in.walk * std::sin(in.walkPhase), Vec3::Right()), part.pivot);
    }
    case Channel::Gate:
      return AboutPivot(Quat::AngleAxis(85 * in.gate, Vec3::Forward()), part.pivot);
    case Channel::SteeringWheel:
      // About a dozen turns of the wheel for each turn of the road wheels.
      return AboutPivot(Quat::AngleAxis(-12 * in.steerDeg, Vec3::Forward()), part.pivot);
    case Channel::Spin: {
      Quat r = Quat::AngleAxis(std::fmod(in.timeS * 90, 360.0f), Vec3::Up());
      return AboutPivot(r, part.pivot, {0, 0.25f * std::sin(in.timeS * 2.2f), 0});
    }
  }
  return {};
}

}  // namespace bl::desktop
