// The scene walk of a frame: what every live renderer, light and particle effect adds to the
// frame's draw lists.
#include "desktop/render_gather.h"

#include <algorithm>
#include <cmath>

#include "desktop/model_motion.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/vehicle.h"
#include "runtime/runtime.h"

namespace bl::desktop {

namespace {
// What a bus's sign shows when its scene gives it no route.
constexpr const char* kNoServiceSign = "route:NOT IN SERVICE";
}  // namespace

// The walk's callback is built once and handed to the engine on each walk. It captures this, so
// the object must stay at one address, which is why copying is deleted in the header.
SceneGather::SceneGather() : visitor_([this](GameObject& o) { Visit(o); }) {}

// Lists are emptied but keep their storage. The frame and resources are stored for the Add
// methods, so both must outlive the call.
void SceneGather::Gather(Engine& engine, FrameView& frame, RenderResources& res) {
  frame_ = &frame;
  res_ = &res;
  frame.instances.clear();
  frame.opaque.clear();
  frame.transparent.clear();
  frame.shadow.clear();
  frame.lights.clear();
  frame.particles.clear();
  frame.culled = 0;
  bool walk = true;
  // An engine that is not a Runtime offers no change count here, so it is walked on every call.
  if (const auto* rt = dynamic_cast<const rt::Runtime*>(&engine)) {
    walk = listed_ != &engine || listedAt_ != rt->liveChanges();
    listed_ = &engine;
    listedAt_ = rt->liveChanges();
  }
  // The entries are raw pointers, good for as long as the change count stands still. When it moves
  // the whole list is rebuilt, never patched.
  if (walk) {
    live_.clear();
    engine.ForEachObject(visitor_);
  }
  for (const LiveEntry& e : live_) {
    switch (e.kind) {
      case Kind::Renderer:
        AddRenderer(*e.object, *static_cast<MeshRenderer*>(e.component));
        break;
      case Kind::Light:
        AddLight(*e.object, *static_cast<Light*>(e.component));
        break;
      case Kind::Particles:
        AddParticles(*e.object, *static_cast<ParticleEffect*>(e.component));
        break;
    }
  }
  // Runs after the loop, once every figure has its slot, so all posed vertices go up in one copy
  // before anything is drawn.
  res.UploadSkinSlots();
}

// Handle indices are reused, so a differing generation means another renderer now has this place
// and its look-ups and wheel roll are dropped. An index of 70 in a cache of 64 grows it to 134.
// The reference holds until the next call that grows the cache.
SceneGather::CacheEntry& SceneGather::CacheFor(const MeshRenderer& r) {
  uint32_t idx = r.handleIndex();
  if (idx >= cache.size()) cache.resize(idx + 64);
  CacheEntry& e = cache[idx];
  if (e.generation != r.handleGeneration()) {
    e = CacheEntry{};
    e.generation = r.handleGeneration();
    e.modelName = "\x01";  // never a real name: forces the first look-up
    e.textureName = "\x01";
    e.signName = "\x01";
  }
  return e;
}

// Resolves model and texture through the cache, culls on one bounding sphere, then settles colours
// and motion and pushes an instance per part. Culling comes first so that unseen renderers cost no
// posing.
void SceneGather::AddRenderer(GameObject& o, MeshRenderer& r) {
  FrameView& f = *frame_;
  RenderResources& res = *res_;
  CacheEntry& ce = CacheFor(r);
  const Model* model = nullptr;
  if (r.shape == MeshShape::Model) {
    if (ce.modelName != r.model) {
      ce.modelName = r.model;
      ce.model = FindModel(r.model);
      if (ce.model)
        ce.firstMesh = res.modelFirstMesh[ce.model];
      else if (unknownModels.insert(r.model).second)
        f.engine->log().Write("desktop: unknown model \"" + r.model + "\", not drawn");
    }
    model = ce.model;
    // A failed look-up is cached too: the name now matches, so later frames stop here without
    // searching again.
    if (!model) return;
  }
  const Material* m0 = r.materials.empty() ? nullptr : r.materials[0].get();
  // A lone material colours both slots.
  const Material* m1 = r.materials.size() > 1 ? r.materials[1].get() : m0;
  // With neither material nor model, the cached name merely gives the reference something to bind
  // to; the look-up below is skipped and the texture is 0.
  const std::string& texName = m0 ? m0->texture : (model ? model->defaultTexture : ce.textureName);
  if (m0 || model) {
    if (ce.textureName != texName) {
      ce.textureName = texName;
      ce.texture = res.TextureFor(texName, f.engine->log());
    }
  }
  uint32_t tex = (m0 || model) ? ce.texture : 0;

  const Transform& t = o.transform();
  // Between physics steps: moving bodies are drawn where they are in this frame.
  const Pose drawn = DrawnPose(o);
  Vec3 pos = drawn.position;
  Quat rot = drawn.rotation;
  Vec3 objScale = t.lossyScale();
  Vec3 scale = model ? Scale(ModelScale(*model, r.size), objScale) : Scale(r.size, objScale);

  // Culling on the whole renderer.
  Vec3 localCentre;
  float localRadius;
  if (model) {
    const BoundSphere s = CullSphere(*model);
    localCentre = s.centre;
    localRadius = s.radius;
  } else {
    const GpuMesh& gm = res.meshes[res.primitiveMesh[static_cast<int>(r.shape)]];
    localCentre = gm.centre;
    localRadius = gm.radius;
  }
  // The largest axis scale keeps the sphere big enough under uneven scaling, and the absolute
  // value handles mirrored axes: scale (1, -3, 2) turns a radius of 0.5 into 1.5.
  float maxScale = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
  Vec3 centre = pos + rot * Scale(localCentre, scale);
  float radius = localRadius * maxScale;
  float dist = Distance(centre, f.camPos);
  // Measured to the sphere's near edge: at a draw distance of 100, a sphere of radius 15 centred
  // 110 away still passes, since 95 is within it.
  bool visible = dist - radius <= f.drawDistance && SphereVisible(f.planes, centre, radius);
  // Ground-sized and paper-thin things cast nothing worth a shadow map's pixels.
  float height = std::fabs(scale.y) * (model ? model->nativeBounds.size().y : 1.0f);
  // Tested apart from visibility, because something outside the view can still throw its shadow
  // into it. With a shadow range of 50, the radius must be under 100 and the near edge within 70
  // of the focus.
  bool caster = f.shadowsOn && r.castShadows && radius < f.quality.shadowRangeM * 2 &&
                height > 0.25f &&
                Distance(centre, f.shadowFocus) - radius < f.quality.shadowRangeM * 1.4f;
  if (!visible && !caster) {
    ++f.culled;
    return;
  }

  Color c0 = m0 ? m0->color : (model ? model->defaultSlot0 : Color::White());
  Color c1 = m1 ? m1->color : (model ? model->defaultSlot1 : c0);
  // Covers a second material slot that exists but is empty: it takes the first material's colour,
  // not the model's default.
  if (m0 && !m1) c1 = c0;
  float emission = m0 ? m0->emission : 0;
  Vec2 uvScale = m0 ? m0->mainTextureScale : Vec2{1, 1};
  Vec2 uvOffset = m0 ? m0->mainTextureOffset : Vec2{};
  // The first slot's alpha alone decides this; the second slot's is not looked at.
  const bool seeThrough = c0.a < 0.999f;
  bool transparentMat = seeThrough && (!model);

  MotionInputs motion;
  if (model && (model->animated || model->needsVehicle)) {
    GatherMotion(o, *model, f.timeS, f.night, animScratch, motion);
    if (!motion.fromVehicle && model->wheelRadius > 0) {
      // Signed distance along the heading, so reversing turns the wheels back and sideways
      // movement does not count. Moving 0.25 on a wheel of radius 0.5 is half a radian, about 28.6
      // degrees. On first sight there is no earlier position, so nothing is added.
      float along = Dot(pos - ce.lastPos, rot * Vec3::Forward());
      // A jump (placed at a stop, a new lap) is no roll.
      if (ce.rolled && std::fabs(along) < 5)
        ce.rollDeg = std::fmod(ce.rollDeg + along / model->wheelRadius * kRadToDeg, 360.0f);
      // Stored after a jump as well, so the next frame measures from the new place.
      ce.lastPos = pos;
      ce.rolled = true;
      for (float& w : motion.wheelSpinDeg) w = ce.rollDeg;
    }
  } else {
    motion.lamp = f.night ? 1.0f : 0.0f;
  }

  uint32_t signTex = 0;
  if (model && model->hasRouteSign) {
    const Material* m2 = r.materials.size() > 2 ? r.materials[2].get() : nullptr;
    // The two arms differ in type, so the result is a temporary string, which the reference keeps
    // alive to the end of the block.
    const std::string& want = m2 && !m2->texture.empty() ? m2->texture : kNoServiceSign;
    if (ce.signName != want) {
      ce.signName = want;
      ce.signTexture = res.TextureFor(want, f.engine->log());
    }
    signTex = ce.signTexture;
  }

  // Adds one instance and lists it by index in each draw list it belongs to, so the camera and
  // shadow lists share the same data. The sphere and distance are the whole renderer's, equal for
  // all its parts.
  auto push = [&](uint32_t meshId, const PartPose& pose, bool transparentPart, uint32_t partTex) {
    InstanceGpu g;
    // World = T(pos) · R(rot) · S(scale) · part pose.
    Vec3 px = rot * Scale(pose.rotation * Vec3::Right(), scale);
    Vec3 py = rot * Scale(pose.rotation * Vec3::Up(), scale);
    Vec3 pz = rot * Scale(pose.rotation * Vec3::Forward(), scale);
    Vec3 tr = pos + rot * Scale(pose.translation, scale);
    // The transformed axes are columns, stored here by rows with the translation last. An
    // unrotated object of scale 2 at x = 5 gets the row 2, 0, 0, 5.
    SetRow(g.row0, px.x, py.x, pz.x, tr.x);
    SetRow(g.row1, px.y, py.y, pz.y, tr.y);
    SetRow(g.row2, px.z, py.z, pz.z, tr.z);
    SetRow(g.scaleEm, scale.x, scale.y, scale.z, emission);
    SetColor(g.color0, c0);
    SetColor(g.color1, c1);
    SetRow(g.uv, uvScale.x, uvScale.y, uvOffset.x, uvOffset.y);
    SetRow(g.glow, motion.lamp, motion.indicatorLeft, motion.indicatorRight, motion.brake);
    uint32_t index = static_cast<uint32_t>(f.instances.size());
    f.instances.push_back(g);
    // Mesh 3 with texture 5 gives 0x3005, so sorting by key groups meshes first, then textures.
    // Mesh ids must stay below 0x80000 to keep clear of the huge bit.
    uint32_t key = (meshId << 12) | (partTex & 0xfff);
    if (radius > 150) key |= kKeyHuge;
    if (visible)
      (transparentPart ? f.transparent : f.opaque).push_back({key, dist, index, radius, centre});
    // See-through parts cast no shadow. A caster out of view ends up in this list alone.
    if (caster && !transparentPart) f.shadow.push_back({key, 0, index, radius, centre});
  };

  if (!model) {
    push(res.primitiveMesh[static_cast<int>(r.shape)], PartPose{}, transparentMat, tex);
    return;
  }
  uint32_t first = ce.firstMesh;
  const float farFrom =
      model->far == FarKind::Vehicle ? f.quality.vehicleDetailM : f.quality.detailDistanceM;
  // The far mesh was added right after the parts: with 6 parts starting at mesh 20 it is mesh 26.
  // It replaces them all with one unposed instance.
  if (!model->farMesh.indices.empty() && dist - radius > farFrom) {
    // A far vehicle's mesh is untextured: its livery is a few pixels there.
    push(first + static_cast<uint32_t>(model->parts.size()), PartPose{}, seeThrough,
         model->far == FarKind::Vehicle ? 0 : tex);
    return;
  }
  for (size_t i = 0; i < model->parts.size(); ++i) {
    const ModelPart& part = model->parts[i];
    uint32_t meshId = first + static_cast<uint32_t>(i);
    // The slot call takes the part's mesh by value and overwrites meshId only on success, so a
    // refused figure keeps its resting mesh.
    if (part.skinned && model->skin) {
      // Posed here, drawn from its slot; at rest when the slots run out.
      if (Vertex* out = res.TakeSkinSlot(meshId, meshId)) {
        // Standing people breathe out of step: the offset follows where they stand.
        const float offset = std::fabs(std::fmod(pos.x * 0.73f + pos.z * 1.31f, 4.0f));
        // The scratch is shared by all figures, so its matrices must be used before the next one
        // is posed.
        PoseFromMotion(*model->skin, motion, offset, skinScratch);
        SkinVertices(*model->skin, skinScratch.matrices, out);
      }
      push(meshId, PartPose{}, seeThrough, tex);
      continue;
    }
    PartPose pose = PoseFor(part, motion);
    push(meshId, pose, part.transparent || seeThrough, part.routeSign ? signTex : tex);
  }
}

void SceneGather::AddLight(GameObject& o, Light& l) {
  FrameView& f = *frame_;
  const Pose drawn = DrawnPose(o);  // a vehicle's lamps move with the drawn vehicle
  const Vec3 forward = drawn.rotation * Vec3::Forward();
  if (l.type == LightType::Directional) {
    // The first directional light in the list wins. Gather does not clear this flag, so it must be
    // false on entry for this frame's light to count.
    if (!f.haveDirectional) {
      f.haveDirectional = true;
      f.directionalDir = forward;
      f.directionalColor = {l.color.r * l.intensity, l.color.g * l.intensity,
                            l.color.b * l.intensity, 1};
    }
    return;
  }
  GatheredLight g;
  g.pos = drawn.position;
  g.dir = forward;
  // The floor keeps the reciprocal of the range, which the shaders take, finite.
  g.range = std::max(0.1f, l.range);
  // The spot angle is the full cone, so a 60 degree spot stores cos 30, about 0.866. The clamp
  // keeps the half angle under 90 and the cosine positive.
  g.cosCutoff = std::cos(std::clamp(l.spotAngle, 1.0f, 179.0f) * 0.5f * kDegToRad);
  g.color = {l.color.r * l.intensity, l.color.g * l.intensity, l.color.b * l.intensity, 1};
  g.spot = l.type == LightType::Spot;
  g.dist2 = (g.pos - f.camPos).SqrMagnitude();
  // A lamp stands on its post (the parent's foot); a headlight rides on its vehicle, the lowest
  // of its ancestors.
  g.groundY = g.pos.y - 1;
  // Without a parent the ground stays one unit below the light. For a spot, ancestors at heights
  // 0.8, 0.2 and 0.5 give 0.2.
  if (GameObject* parent = o.parent()) {
    g.groundY = parent->transform().position().y;
    if (g.spot)
      for (GameObject* a = parent; a; a = a->parent())
        g.groundY = std::min(g.groundY, a->transform().position().y);
  }
  // Only lights whose reach is in view are worth a slot.
  if (std::sqrt(g.dist2) - g.range > f.drawDistance || !SphereVisible(f.planes, g.pos, g.range))
    return;
  // Not limited to kMaxLightsGpu here; the list may hold more lights than the shader takes.
  f.lights.push_back(g);
}

void SceneGather::AddParticles(GameObject& o, ParticleEffect& p) {
  FrameView& f = *frame_;
  int kind = p.kind == "snow"        ? 0
             : p.kind == "fireworks" ? 1
             : p.kind == "sparks"    ? 2
             : p.kind == "smoke"     ? 3
                                     : -1;
  // An effect of an unknown kind is dropped silently. Known ones are listed without any culling.
  if (kind < 0) return;
  f.particles.push_back({kind, DrawnPose(o).position, p.areaSize, p.rate, p.startedAt()});
}

// Runs only during a walk, so the active and enabled tests are not repeated on frames that reuse
// the list.
void SceneGather::Visit(GameObject& o) {
  if (!o.activeInHierarchy()) return;
  for (const auto& up : o.components()) {
    Component* c = up.get();
    if (!c->enabled()) continue;
    if (dynamic_cast<MeshRenderer*>(c))
      live_.push_back({&o, c, Kind::Renderer});
    else if (dynamic_cast<Light*>(c))
      live_.push_back({&o, c, Kind::Light});
    else if (dynamic_cast<ParticleEffect*>(c))
      live_.push_back({&o, c, Kind::Particles});
  }
}

}  // namespace bl::desktop
