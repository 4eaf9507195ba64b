/*
 * Reads binary glTF files into the game's models and registers them by name, with a magenta block
 * for each file that fails. LoadModelFiles goes through the table of ModelFileEntries and calls
 * LoadGltfModel, which first walks the node tree, since skin, clips and parts all need its world
 * matrices, owners and visit order. The skin comes next, then the primitives are merged into parts
 * by channel and material role. Bounds, texture coordinates and far meshes are worked out last,
 * from the finished parts. A failure travels back as false with a phrase in `error`, which ends up
 * in the log line.
 */
#include "desktop/gltf_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "desktop/mesh_simplify.h"
#include "desktop/model_skin.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_USE_CPP14
#include <tiny_gltf.h>

#include "desktop/textures.h"

namespace bl::desktop {

namespace {

// Slot colours shared by all the bus entries: the first for slot 0 (paint), the second for slot 1
// (seats).
constexpr Color kBusPaint{0.95f, 0.75f, 0.1f, 1};
constexpr Color kBusSeats{0.2f, 0.3f, 0.6f, 1};

// The whole name must match, so "wheel_fl.001" gives nothing. Middle doors and middle wheels have
// no channel of their own and move with the rear ones. The views in the table point at literals,
// which live as long as the program.
std::optional<Channel> ChannelOfNode(std::string_view n) {
  static const std::map<std::string_view, Channel> table = {
      {"body", Channel::Body},          {"door_front", Channel::DoorFront},
      {"door_rear", Channel::DoorRear}, {"door_mid", Channel::DoorRear},
      {"wheel_fl", Channel::WheelFL},   {"wheel_fr", Channel::WheelFR},
      {"wheel_rl", Channel::WheelRL},   {"wheel_rr", Channel::WheelRR},
      {"wheel_ml", Channel::WheelRL},   {"wheel_mr", Channel::WheelRR},
      {"wheel", Channel::WheelSelf},    {"steering_wheel", Channel::SteeringWheel},
      {"leg_l", Channel::LegL},         {"leg_r", Channel::LegR},
      {"arm_l", Channel::ArmL},         {"arm_r", Channel::ArmR},
      {"barrier_arm", Channel::Gate},   {"spin", Channel::Spin},
  };
  auto it = table.find(n);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// How a material paints its vertices.
struct MaterialRole {
  // Slot0 and Slot1 take the model's changeable colours, and RoleOf pairs them with a white
  // `color`; Fixed keeps the material's own.
  Paint paint = Paint::Fixed;
  Glow glow = Glow::None;
  bool textured = false;
  // Part of PartKey, so see-through triangles end up in a part apart from the solid ones.
  bool transparent = false;
  // Becomes kBitSnowCap on each vertex. Lamps, glass, clothes and seats turn it off.
  bool snow = true;
  // Also part of PartKey: SignCoordinates rewrites a whole mesh, so the sign must not share one
  // with other triangles.
  bool routeSign = false;
  Color color{1, 1, 1, 1};
};

// The role comes from the start of the material's name, and the first match wins. The emissive
// test stands last in the chain, so a named lamp keeps its own kind of glow even when the file
// gives it an emissive colour. A primitive without a material (index -1) gets the default: fixed
// white that takes snow.
MaterialRole RoleOf(const tinygltf::Model& gm, int materialIndex) {
  MaterialRole r;
  if (materialIndex < 0 || materialIndex >= static_cast<int>(gm.materials.size())) return r;
  const tinygltf::Material& m = gm.materials[materialIndex];
  const auto& f = m.pbrMetallicRoughness.baseColorFactor;
  if (f.size() == 4) r.color = {float(f[0]), float(f[1]), float(f[2]), float(f[3])};
  const std::string& n = m.name;
  // rfind with position 0 can match at the very start only, which makes it a prefix test:
  // "paint_roof" passes, "old_paint" does not.
  auto starts = [&](const char* p) { return n.rfind(p, 0) == 0; };
  if (starts("paint")) {
    r.paint = Paint::Slot0;
    r.textured = true;
    r.color = {1, 1, 1, 1};
  } else if (starts("facade")) {
    r.paint = Paint::Slot0;
    r.textured = true;
    r.color = {1, 1, 1, 1};
  } else if (starts("shirt")) {
    r.paint = Paint::Slot0;
    r.color = {1, 1, 1, 1};
    r.snow = false;
  } else if (starts("slot0")) {
    r.paint = Paint::Slot0;
    r.color = {1, 1, 1, 1};
  } else if (starts("slot1")) {
    r.paint = Paint::Slot1;
    r.color = {1, 1, 1, 1};
  } else if (starts("seat") || starts("trousers")) {
    r.paint = Paint::Slot1;
    r.color = {1, 1, 1, 1};
    r.snow = false;
  } else if (starts("lamp_head") || starts("lamp_inside")) {
    r.glow = Glow::Lamp;
  } else if (starts("lamp_brake")) {
    r.glow = Glow::Brake;
  } else if (starts("ind_left")) {
    r.glow = Glow::IndicatorLeft;
  } else if (starts("ind_right")) {
    r.glow = Glow::IndicatorRight;
  } else if (starts("sign")) {
    // The destination sign shows the route's text (a texture of its own), always lit.
    r.glow = Glow::Always;
    r.textured = true;
    r.routeSign = true;
    r.color = {1, 1, 1, 1};
  } else if (starts("glow")) {
    r.glow = Glow::Always;
  } else if (const auto& e = m.emissiveFactor;
             e.size() == 3 && std::max({e[0], e[1], e[2]}) > 0.01) {
    // Any other emissive material (a sign, a beacon) is lit at all times in its own colour.
    r.glow = Glow::Always;
    // The emissive colour replaces the base colour, but the base alpha stays, so a glowing pane
    // can still be see-through.
    r.color = {float(e[0]), float(e[1]), float(e[2]), r.color.a};
  }
  // Stands after the chain so that it covers every glowing branch, the emissive one included.
  if (r.glow != Glow::None) r.snow = false;
  if (m.alphaMode == "BLEND" || starts("glass")) {
    r.transparent = true;
    r.snow = false;
    // Caps the opacity of blended materials: an alpha of 1 becomes 0.95, stored as byte 242, while
    // 0.4 stays 0.4.
    if (f.size() == 4) r.color.a = std::min(r.color.a, 0.95f);
  }
  return r;
}

// Column-major 4×4 (glTF's order).
struct M4 {
  // Starts as the identity. Row r of column c is m[c * 4 + r], so the translation sits in m[12] to
  // m[14].
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The product applies b first and then a, so a node's world matrix is Mul(parent's world, own
// local).
M4 Mul(const M4& a, const M4& b) {
  M4 r;
  for (int c = 0; c < 4; ++c)
    for (int rr = 0; rr < 4; ++rr) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[k * 4 + rr] * b.m[c * 4 + k];
      r.m[c * 4 + rr] = s;
    }
  return r;
}

// A node holds either a full matrix or separate translation, rotation and scale; the matrix wins
// when it is there. Fields left out count as no movement, no turn and a scale of 1.
M4 LocalMatrix(const tinygltf::Node& n) {
  M4 out;
  if (n.matrix.size() == 16) {
    for (int i = 0; i < 16; ++i) out.m[i] = n.matrix[i];
    return out;
  }
  double t[3] = {0, 0, 0}, s[3] = {1, 1, 1}, q[4] = {0, 0, 0, 1};
  if (n.translation.size() == 3) std::copy(n.translation.begin(), n.translation.end(), t);
  if (n.scale.size() == 3) std::copy(n.scale.begin(), n.scale.end(), s);
  if (n.rotation.size() == 4) std::copy(n.rotation.begin(), n.rotation.end(), q);
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // Each group of three values is a column, the image of one axis. A quarter turn about y, q = (0,
  // 0.707, 0, 0.707), makes the first column (0, 0, -1): x turns to -z.
  const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                       2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                       2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
  // Scaling whole columns puts the scale before the rotation, the order glTF sets: translation ×
  // rotation × scale.
  for (int c = 0; c < 3; ++c)
    for (int rr = 0; rr < 3; ++rr) out.m[c * 4 + rr] = r[c * 3 + rr] * s[c];
  out.m[12] = t[0];
  out.m[13] = t[1];
  out.m[14] = t[2];
  return out;
}

// glTF is right-handed with the model's right at −x; the game's right is +x.
Vec3 ToGame(const M4& m, const float* p, double w) {
  // `w` is 1 for a point and 0 for a direction, which leaves the translation out. The flip comes
  // after the matrix, so with an identity matrix the point (1, 2, 3) becomes (-1, 2, 3).
  double v[3];
  for (int r = 0; r < 3; ++r)
    v[r] = m.m[r] * p[0] + m.m[4 + r] * p[1] + m.m[8 + r] * p[2] + m.m[12 + r] * w;
  return {static_cast<float>(-v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// Reads accessor `index` as `comps` floats per element (normalised integers scaled to 0..1).
bool ReadFloats(const tinygltf::Model& gm, int index, int comps, std::vector<float>& out,
                std::string& error) {
  if (index < 0 || index >= static_cast<int>(gm.accessors.size())) {
    error = "an accessor index is out of range";
    return false;
  }
  const tinygltf::Accessor& a = gm.accessors[index];
  // An accessor may lawfully have no buffer view (all zeros, or sparse data); such a one is
  // refused here.
  if (a.bufferView < 0 || a.bufferView >= static_cast<int>(gm.bufferViews.size())) {
    error = "an accessor has no data";
    return false;
  }
  const tinygltf::BufferView& bv = gm.bufferViews[a.bufferView];
  const tinygltf::Buffer& buf = gm.buffers[bv.buffer];
  const int have = tinygltf::GetNumComponentsInType(a.type);
  const int csize = tinygltf::GetComponentSizeInBytes(a.componentType);
  // More components than asked for are fine: the first `comps` of each element are read and the
  // rest skipped.
  if (have < comps || csize <= 0) {
    error = "an accessor has the wrong type";
    return false;
  }
  // A stride of 0 means that the elements are packed one after the other.
  const size_t stride = bv.byteStride ? bv.byteStride : static_cast<size_t>(have * csize);
  const size_t start = bv.byteOffset + a.byteOffset;
  // The last element needs its own bytes, not a whole stride. Three float triples at a stride of
  // 32 need 2 × 32 + 12 = 76 bytes, where 96 would refuse a valid interleaved buffer. Testing
  // a.count first keeps count - 1 from wrapping round at 0.
  if (a.count && start + stride * (a.count - 1) + have * csize > buf.data.size()) {
    error = "an accessor runs past its buffer";
    return false;
  }
  out.resize(a.count * comps);
  for (size_t i = 0; i < a.count; ++i) {
    const unsigned char* p = buf.data.data() + start + stride * i;
    for (int k = 0; k < comps; ++k) {
      float v = 0;
      switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
          // Copied byte by byte because the data in the buffer need not be aligned for a float.
          std::memcpy(&v, p + k * 4, 4);
          break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
          uint16_t u;
          std::memcpy(&u, p + k * 2, 2);
          // Normalised values map 65535 to 1. Others keep their number, which is how joint numbers
          // get through this function unchanged.
          v = a.normalized ? u / 65535.0f : u;
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
          v = a.normalized ? p[k] / 255.0f : p[k];
          break;
        // Signed and 32-bit integer components end here.
        default:
          error = "an accessor has an unsupported component type";
          return false;
      }
      out[i * comps + k] = v;
    }
  }
  return true;
}

// Widens indices of one, two or four bytes to 32 bits. They are read as packed, since glTF allows
// no stride on index data.
bool ReadIndices(const tinygltf::Model& gm, int index, std::vector<uint32_t>& out,
                 std::string& error) {
  const tinygltf::Accessor& a = gm.accessors[index];
  if (a.bufferView < 0 || a.bufferView >= static_cast<int>(gm.bufferViews.size())) {
    error = "an index accessor has no data";
    return false;
  }
  const tinygltf::BufferView& bv = gm.bufferViews[a.bufferView];
  const tinygltf::Buffer& buf = gm.buffers[bv.buffer];
  const int csize = tinygltf::GetComponentSizeInBytes(a.componentType);
  const size_t start = bv.byteOffset + a.byteOffset;
  // Packed elements make the check simple: 300 two-byte indices need 600 bytes from `start`.
  if (csize <= 0 || start + a.count * csize > buf.data.size()) {
    error = "an index accessor runs past its buffer";
    return false;
  }
  out.resize(a.count);
  for (size_t i = 0; i < a.count; ++i) {
    const unsigned char* p = buf.data.data() + start + csize * i;
    if (csize == 4) {
      std::memcpy(&out[i], p, 4);
    } else if (csize == 2) {
      uint16_t u;
      std::memcpy(&u, p, 2);
      out[i] = u;
    } else {
      out[i] = p[0];
    }
  }
  return true;
}

// Primitives with equal keys are merged into one ModelPart. The node belongs to the key because
// two nodes can share a channel and still turn about different points: "door_rear" and "door_mid"
// both give DoorRear but need a pivot each.
struct PartKey {
  Channel channel;
  bool transparent;
  int node;  // the contract node whose origin is the pivot (−1: none)
  bool routeSign;
  bool skinned;
  // std::map needs a strict order; the tie compares field by field, so a new field must be added
  // on both sides or parts that differ in it would merge.
  bool operator<(const PartKey& o) const {
    return std::tie(channel, transparent, node, routeSign, skinned) <
           std::tie(o.channel, o.transparent, o.node, o.routeSign, o.skinned);
  }
};

// glTF's frame to the game's: x turned over (as ToGame).
Vec3 FlipX(const float* v) { return {-v[0], v[1], v[2]}; }
// Mirroring x keeps a turn about x and reverses turns about y and z. A quarter turn about y, (0,
// 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707).
Quat FlipRotation(const float* q) { return {q[0], -q[1], -q[2], q[3]}; }
// Also goes from columns to rows: the x translation m[12] lands in a.m[0][3] with its sign turned,
// while m[0] keeps its sign because the two flips cancel. The bottom row is dropped, as an affine
// matrix has 0, 0, 0, 1 there.
Affine FlipAffine(const M4& m) {
  Affine a;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      const float f = ((r == 0) != (c == 0)) ? -1.0f : 1.0f;  // F·M·F, F = diag(−1, 1, 1)
      a.m[r][c] = f * static_cast<float>(m.m[c * 4 + r]);
    }
  return a;
}

// The skin's joints in the order the node walk met them (parents first), their rest pose from
// their nodes, the frame above the roots and the inverse bind matrices. `jointOfNode` maps a
// node to its joint (−1: none); `remap` the skin's own joint numbers to ours.
bool ReadSkin(const tinygltf::Model& gm, int skinIndex, const std::vector<M4>& world,
              const std::vector<int>& parentNode, const std::vector<int>& visitOrder, Skin& skin,
              std::vector<int>& jointOfNode, std::vector<int>& remap, std::string& error) {
  const tinygltf::Skin& gs = gm.skins[skinIndex];
  const int nodeCount = static_cast<int>(gm.nodes.size());
  if (gs.joints.empty()) {
    error = "its skin has no joints";
    return false;
  }
  // Each vertex stores its joint numbers as uint8_t, so a larger skin would not fit.
  if (gs.joints.size() > 255) {
    error = "its skin has " + std::to_string(gs.joints.size()) + " joints, the game takes 255";
    return false;
  }
  // A visit order of -1 marks a node the walk did not reach. It has no world matrix and no place
  // in the sort below.
  for (int j : gs.joints)
    if (j < 0 || j >= nodeCount || visitOrder[j] < 0) {
      error = "its skin names joint node " + std::to_string(j) + ", which is not in the scene";
      return false;
    }
  if (gs.inverseBindMatrices < 0) {
    error = "its skin has no inverse bind matrices";
    return false;
  }
  std::vector<float> ibm;
  if (!ReadFloats(gm, gs.inverseBindMatrices, 16, ibm, error)) return false;
  if (ibm.size() < gs.joints.size() * 16) {
    error = "its skin has " + std::to_string(ibm.size() / 16) + " inverse bind matrices for " +
            std::to_string(gs.joints.size()) + " joints";
    return false;
  }
  // order[k] is the skin's own number of our joint k. With joint nodes {7, 3}, where the walk met
  // 3 before 7, order is {1, 0}: node 3 becomes joint 0 and node 7 joint 1. The walk meets parents
  // before children, so a parent's number is lower than its child's.
  std::vector<int> order(gs.joints.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return visitOrder[gs.joints[a]] < visitOrder[gs.joints[b]]; });
  jointOfNode.assign(nodeCount, -1);
  remap.assign(gs.joints.size(), -1);
  for (size_t k = 0; k < order.size(); ++k) {
    // The two tables serve different readers: vertices name joints by the skin's numbers and go
    // through `remap`, while animation channels name nodes and go through `jointOfNode`.
    remap[order[k]] = static_cast<int>(k);
    jointOfNode[gs.joints[order[k]]] = static_cast<int>(k);
  }
  const size_t n = order.size();
  skin.jointNames.resize(n);
  skin.parent.assign(n, -1);
  skin.rootBase.assign(n, Affine{});
  skin.rest.resize(n);
  skin.inverseBind.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const int node = gs.joints[order[k]];
    const tinygltf::Node& gn = gm.nodes[node];
    // JointPose holds translation, rotation and scale apart, and the clips replace them one by
    // one; a ready-made matrix has no such pieces.
    if (gn.matrix.size() == 16) {
      error = "joint \"" + gn.name + "\" has a matrix, not translation, rotation and scale";
      return false;
    }
    skin.jointNames[k] = gn.name;
    // The nearest joint above, or the frame of the plain nodes above a root.
    int up = parentNode[node];
    while (up >= 0 && jointOfNode[up] < 0) up = parentNode[up];
    // A joint below another joint takes it as parent. A root joint below plain nodes takes their
    // world matrix as its base, and a root at the top of the scene keeps the default base.
    if (up >= 0)
      skin.parent[k] = jointOfNode[up];
    else if (parentNode[node] >= 0)
      skin.rootBase[k] = FlipAffine(world[parentNode[node]]);
    // The climb above steps over plain nodes, but a parent link has no room for their transform,
    // which would be lost. So hips, plain node, spine is refused, while plain node, hips, spine is
    // fine.
    if (skin.parent[k] >= 0 && parentNode[node] != up) {
      error = "joint \"" + gn.name + "\" hangs from its joint through another node";
      return false;
    }
    float v[4];
    // Fields the node leaves out keep the defaults of JointPose.
    JointPose& rp = skin.rest[k];
    if (gn.translation.size() == 3) {
      for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(gn.translation[i]);
      rp.t = FlipX(v);
    }
    if (gn.rotation.size() == 4) {
      for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(gn.rotation[i]);
      rp.r = FlipRotation(v).Normalized();
    }
    // Scale needs no flip: mirroring x before and after leaves a scale along the axes as it was.
    if (gn.scale.size() == 3) rp.s = {float(gn.scale[0]), float(gn.scale[1]), float(gn.scale[2])};
    M4 inv;
    // The file lists the matrices in the skin's own joint order, hence the detour through
    // order[k].
    for (int i = 0; i < 16; ++i) inv.m[i] = ibm[order[k] * 16 + i];
    skin.inverseBind[k] = FlipAffine(inv);
  }
  // The wave moves the right arm: its upper arm and everything below it.
  skin.waveMask.assign(n, 0);
  // Climbs from each joint towards its root and marks it when "upper_arm_r" turns up on the way,
  // itself included. A joint whose climb ends at parent -1 without meeting that name stays 0.
  for (size_t k = 0; k < n; ++k)
    for (int j = static_cast<int>(k); j >= 0 && !skin.waveMask[k]; j = skin.parent[j])
      if (skin.jointNames[j] == "upper_arm_r") skin.waveMask[k] = 1;
  return true;
}

// The animations' channels that move the skin's joints.
bool ReadClips(const tinygltf::Model& gm, const std::vector<int>& jointOfNode, Skin& skin,
               std::string& error) {
  // Needs `jointOfNode` from ReadSkin. Channels that move anything but a joint are passed over,
  // and a clip left with no channels is dropped, so LoadGltfModel then reports it as missing if
  // the entry requires it.
  for (const tinygltf::Animation& ga : gm.animations) {
    SkinClip clip;
    clip.name = ga.name;
    // `what` may be `error` itself, as in fail(error) below. That works because the new text is
    // put together in full before it is assigned.
    auto fail = [&](const std::string& what) {
      error = "animation \"" + ga.name + "\": " + what;
      return false;
    };
    for (const tinygltf::AnimationChannel& gc : ga.channels) {
      const int node = gc.target_node;
      if (node < 0 || node >= static_cast<int>(jointOfNode.size()) || jointOfNode[node] < 0)
        continue;
      ClipChannel ch;
      ch.joint = jointOfNode[node];
      // Floats per value: three for a translation or scale, four for a rotation.
      int comps = 3;
      if (gc.target_path == "translation") {
        ch.path = ClipPath::Translation;
      } else if (gc.target_path == "rotation") {
        ch.path = ClipPath::Rotation;
        comps = 4;
      } else if (gc.target_path == "scale") {
        ch.path = ClipPath::Scale;
      } else {
        continue;  // morph weights: none on our figures
      }
      if (gc.sampler < 0 || gc.sampler >= static_cast<int>(ga.samplers.size()))
        return fail("a channel names a sampler that is not there");
      const tinygltf::AnimationSampler& gs = ga.samplers[gc.sampler];
      const bool cubic = gs.interpolation == "CUBICSPLINE";
      ch.step = gs.interpolation == "STEP";
      std::vector<float> values;
      if (!ReadFloats(gm, gs.input, 1, ch.times, error) ||
          !ReadFloats(gm, gs.output, comps, values, error))
        return fail(error);
      // Cubic sampling stores three values a key, so 10 rotation keys need 40 floats, or 120 when
      // cubic. The indexing below relies on this match, and times.back() needs at least one key.
      const size_t keys = ch.times.size();
      if (keys == 0 || values.size() != keys * comps * (cubic ? 3 : 1))
        return fail("a channel has " + std::to_string(keys) + " keys and " +
                    std::to_string(values.size() / comps) + " values");
      // Equal times are allowed. Writing the test as !(a >= b) also refuses NaN, for which any
      // comparison is false.
      for (size_t i = 1; i < keys; ++i)
        if (!(ch.times[i] >= ch.times[i - 1])) return fail("its key times run backwards");
      // Cubic keys hold (in-tangent, value, out-tangent): the values alone, taken linearly.
      ch.values.resize(keys * comps);
      for (size_t i = 0; i < keys; ++i) {
        // Skips the in-tangent of a cubic key: for key 2 of a translation the value starts at (2 ×
        // 3 + 1) × 3 = 21, against 2 × 3 = 6 for a plain key.
        const float* v = &values[(cubic ? i * 3 + 1 : i) * comps];
        float* o = &ch.values[i * comps];
        // Keys get the same flips as the rest pose in ReadSkin. If one of them were left out, the
        // figure would jump to a mirrored pose once a clip plays.
        if (ch.path == ClipPath::Rotation) {
          const Quat q = FlipRotation(v).Normalized();
          o[0] = q.x, o[1] = q.y, o[2] = q.z, o[3] = q.w;
        } else if (ch.path == ClipPath::Translation) {
          const Vec3 t = FlipX(v);
          o[0] = t.x, o[1] = t.y, o[2] = t.z;
        } else {
          o[0] = v[0], o[1] = v[1], o[2] = v[2];
        }
      }
      // The times do not decrease, so the last key is the channel's end, and the clip lasts as
      // long as its longest channel.
      clip.duration = std::max(clip.duration, ch.times.back());
      clip.channels.push_back(std::move(ch));
    }
    if (!clip.channels.empty()) skin.clips.push_back(std::move(clip));
  }
  return true;
}

// Every flat face of a sign shows its board of the sign texture (textures.h): the front face
// the front board, the rear face the rear one, the faces along the sides the side board (faces
// told apart by their direction and their plane). v spans the board's rows; u runs left to right
// as seen from in front of the face and is scaled by the face's proportions against the board's,
// so the letters keep their shape and a longer face shows more of the board's dark edge.
void SignCoordinates(MeshData& mesh) {
  // Names the flat face a vertex lies on: the main direction of its normal and its plane in whole
  // centimetres. Normal (0, 0, 1) at z = 5.98 gives {0, 598}. Ties go to z first, then to x over
  // y.
  auto faceOf = [](const Vertex& v) {
    const float ax = std::fabs(v.nx), ay = std::fabs(v.ny), az = std::fabs(v.nz);
    int side = 0;
    float plane = 0;
    if (az >= ax && az >= ay) {
      side = v.nz > 0 ? 0 : 1;
      plane = v.pz;
    } else if (ax >= ay) {
      side = v.nx > 0 ? 2 : 3;
      plane = v.px;
    } else {
      side = v.ny > 0 ? 4 : 5;
      plane = v.py;
    }
    return std::pair{side, static_cast<int>(std::lround(plane * 100))};  // planes 1 cm apart
  };
  // A pass of its own, because the position within a face can be told only when the bounds of the
  // whole face are known.
  std::map<std::pair<int, int>, Bounds> faces;
  for (const Vertex& v : mesh.vertices) faces[faceOf(v)].Add({v.px, v.py, v.pz});
  // A face without extent along an axis gives the middle, 0.5, rather than a division by zero.
  auto norm = [](float x, float lo, float span) { return span > 1e-4f ? (x - lo) / span : 0.5f; };
  constexpr float kH = static_cast<float>(kSignHeight);
  for (Vertex& v : mesh.vertices) {
    const auto face = faceOf(v);
    const Bounds& b = faces[face];
    const Vec3 size = b.size();
    float t = 0.5f, width = 0;
    SignBoard board = kSignFront;
    switch (face.first) {
      case 0:  // the front, seen from ahead
        // A viewer ahead of the bus looks back along -z and has +x on the left, so u must run
        // against x. The left side is turned round for the same reason, while the rear and the
        // right side run with their axis.
        t = 1 - norm(v.px, b.min.x, size.x);
        width = size.x;
        break;
      case 1:  // the rear, seen from behind
        t = norm(v.px, b.min.x, size.x);
        width = size.x;
        board = kSignRear;
        break;
      case 2:  // the right side
        t = norm(v.pz, b.min.z, size.z);
        width = size.z;
        board = kSignSide;
        break;
      case 3:
        t = 1 - norm(v.pz, b.min.z, size.z);
        width = size.z;
        board = kSignSide;
        break;
      // The whole edge takes one point of the texture, so it shows a single colour. The `continue`
      // moves on to the next vertex and skips the scaling after the switch.
      default:  // top and bottom edges: the front board's dark foot
        v.u = 0.5f;
        v.v = (static_cast<float>(kSignFront.y0) + 0.5f) / kH;
        continue;
    }
    const float boardAspect = static_cast<float>(kSignWidth) / static_cast<float>(board.height);
    // A face without height takes the board's own proportions, which makes the scale below 1.
    const float faceAspect = size.y > 1e-4f ? width / size.y : boardAspect;
    // Scaled about the middle, so the text stays centred. On a face twice as long for its height
    // as the board, u runs from -0.5 to 1.5; on one half as long it runs from 0.25 to 0.75 and the
    // ends are cut off.
    v.u = 0.5f + (t - 0.5f) * faceAspect / boardAspect;
    // The boards share one texture, so the row within the board is moved down by y0 and divided by
    // the height of the whole texture.
    v.v = (static_cast<float>(board.y0) + norm(v.py, b.min.y, size.y) * board.height) / kH;
  }
}

// Clamps before converting, as a value above 1 would otherwise wrap round in the byte. 0.5 gives
// 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

// A far building: its bounding block with the window facade (box-face coordinates, so the
// windows keep their size in metres) and a plain roof; 10 triangles for a few hundred.
MeshData FarBuilding(const Bounds& b) {
  MeshData out;
  MeshBuilder mb(out);
  const Vec3 size = b.size();
  mb.Color({0.85f, 0.85f, 0.85f, 1})
      .PaintSlot(Paint::Slot0)
      .Bits(kBitBoxUv | kBitTextured)
      .Box(b.center(), size);
  // Box faces run +x, -x, +y, -y, +z, -z: the roof gets no windows and the floor is never seen.
  out.indices.erase(out.indices.begin() + 12, out.indices.begin() + 24);
  // Each box face has 6 indices, so erasing 12 to 23 took out top and bottom and left 8 triangles;
  // the roof quad brings them to 10. The builder keeps its settings from call to call, so the roof
  // sets its own colour, slot and bits, or it would get windows too.
  const float y = b.max.y;
  mb.Color({0.32f, 0.32f, 0.34f, 1}).PaintSlot(Paint::Fixed).Bits(kBitSnowCap);
  mb.Quad({b.min.x, y, b.max.z}, {b.max.x, y, b.max.z}, {b.max.x, y, b.min.z},
          {b.min.x, y, b.min.z});
  return out;
}

// A far vehicle: every part at rest (its sign and its texture left out) merged on a grid of
// `cell`, lamps and paint kept; a car's 2,000 triangles come to a few hundred.
MeshData FarVehicle(const Model& m, float cell) {
  MeshData all;
  for (const ModelPart& p : m.parts) {
    // Skinned parts stay out as well as signs; glass and lamps go in with the rest.
    if (p.routeSign || p.skinned) continue;
    all.Append(p.mesh);
  }
  // Only the texture bit goes: colour, paint slot and glow stay, so a far car still wears its
  // paint.
  for (Vertex& v : all.vertices) v.bits &= static_cast<uint8_t>(~kBitTextured);
  return ClusterSimplify(all, cell);
}

// Vehicles are the models the game turns wheels on.
bool IsVehicle(const ModelFileEntry& entry) {
  // Compares through string_view because == on two char pointers would compare addresses, not
  // text. A new vehicle must list "wheel_fl" among its required nodes to get a far mesh.
  return std::any_of(entry.requiredNodes.begin(), entry.requiredNodes.end(),
                     [](const char* n) { return std::string_view(n) == "wheel_fl"; });
}

}  // namespace

const std::vector<ModelFileEntry>& ModelFileEntries() {
  static const std::vector<ModelFileEntry> specs = [] {
    std::vector<ModelFileEntry> out;
    // The rear and middle doors are not listed, so a bus without them still loads.
    const std::vector<const char*> busNodes = {
        "body", "door_front", "wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr", "steering_wheel"};
    auto bus = [&](const char* name, const char* file) {
      out.push_back({name,
                     file,
                     Channel::Body,
                     busNodes,
                     SizeRule::Stretch,
                     kBusPaint,
                     kBusSeats,
                     "",
                     {2.5f, 3.1f, 12},
                     {}});
    };
    // The same file under two names; LoadModelFiles reads it once.
    bus("bus", "bus_city.glb");
    bus("bus_city", "bus_city.glb");
    bus("bus_articulated", "bus_articulated.glb");
    bus("bus_double", "bus_double.glb");
    bus("bus_midi", "bus_midi.glb");
    bus("bus_coach", "bus_coach.glb");
    bus("bus_electric", "bus_electric.glb");
    // Listing the wheels does two things: a file without them is refused, and IsVehicle finds
    // "wheel_fl" and so asks for a far mesh.
    const std::vector<const char*> carNodes = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
    auto car = [&](const char* name, const char* file, Color paint, Vec3 size) {
      out.push_back(
          {name, file, Channel::Static, carNodes, SizeRule::Stretch, paint, paint, "", size, {}});
    };
    car("car_hatchback", "car_hatchback.glb", {0.2f, 0.4f, 0.8f, 1}, {1.8f, 1.5f, 4.0f});
    car("car_saloon", "car_saloon.glb", {0.75f, 0.75f, 0.78f, 1}, {1.8f, 1.5f, 4.7f});
    car("car_taxi", "car_taxi.glb", {1.0f, 0.8f, 0.05f, 1}, {1.8f, 1.6f, 4.7f});
    car("car_van", "car_van.glb", {0.92f, 0.92f, 0.94f, 1}, {2.0f, 2.2f, 5.0f});
    car("car_pickup", "car_pickup.glb", {0.55f, 0.1f, 0.1f, 1}, {2.0f, 1.8f, 5.3f});
    car("truck_delivery", "truck_delivery.glb", {0.9f, 0.9f, 0.92f, 1}, {2.4f, 3.2f, 7.0f});
    // Joints are nodes, so the required-node check covers them too. ReadSkin looks for
    // "upper_arm_r" by this same spelling to find the waving arm.
    const std::vector<const char*> joints = {
        "hips",        "spine",       "head",        "upper_arm_l", "lower_arm_l", "upper_arm_r",
        "lower_arm_r", "upper_leg_l", "lower_leg_l", "upper_leg_r", "lower_leg_r"};
    auto person = [&](const char* name, const char* file, Color shirt, Color trousers) {
      // Slot 0 is the shirt and slot 1 the trousers, matching the material names in RoleOf.
      // Requiring clips also makes a skin compulsory.
      out.push_back({name,
                     file,
                     Channel::Static,
                     joints,
                     SizeRule::Height,
                     shirt,
                     trousers,
                     "",
                     {0.5f, 1.75f, 0.3f},
                     {"Walk", "Idle", "Wave"}});
    };
    person("passenger", "passenger_1.glb", {0.8f, 0.3f, 0.25f, 1}, {0.25f, 0.3f, 0.45f, 1});
    person("passenger_1", "passenger_1.glb", {0.8f, 0.3f, 0.25f, 1}, {0.25f, 0.3f, 0.45f, 1});
    person("passenger_2", "passenger_2.glb", {0.3f, 0.6f, 0.7f, 1}, {0.2f, 0.2f, 0.3f, 1});
    person("passenger_3", "passenger_3.glb", {0.45f, 0.35f, 0.25f, 1}, {0.3f, 0.3f, 0.3f, 1});
    person("passenger_4", "passenger_4.glb", {0.9f, 0.75f, 0.2f, 1}, {0.2f, 0.25f, 0.4f, 1});
    person("passenger_5", "passenger_5.glb", {0.25f, 0.27f, 0.33f, 1}, {0.2f, 0.21f, 0.26f, 1});
    person("passenger_6", "passenger_6.glb", {0.85f, 0.4f, 0.6f, 1}, {0.3f, 0.4f, 0.7f, 1});
    person("guard", "guard.glb", {0.25f, 0.35f, 0.6f, 1}, {0.12f, 0.14f, 0.25f, 1});
    const Color white{1, 1, 1, 1};
    // Buildings: the facade takes materials[0]'s colour over the window texture.
    auto building = [&](const char* name, const char* file, Color facade, Vec3 size) {
      // A default texture that is not empty makes LoadGltfModel keep the file's own texture
      // coordinates. The "building_" at the start of the names counts too: the far block is made
      // for that prefix.
      out.push_back({name,
                     file,
                     Channel::Static,
                     {},
                     SizeRule::Stretch,
                     facade,
                     facade,
                     "windows",
                     size,
                     {}});
    };
    building("building_shop_1", "building_shop_1.glb", {0.85f, 0.75f, 0.62f, 1}, {12, 11.5f, 10});
    building("building_shop_2", "building_shop_2.glb", {0.7f, 0.45f, 0.38f, 1}, {10, 8, 9});
    building("building_flats_1", "building_flats_1.glb", {0.9f, 0.86f, 0.78f, 1}, {16, 21, 12});
    building("building_flats_2", "building_flats_2.glb", {0.62f, 0.36f, 0.3f, 1}, {14, 31.5f, 14});
    building("building_office_1", "building_office_1.glb", {0.55f, 0.65f, 0.75f, 1}, {18, 42, 18});
    building("building_office_2", "building_office_2.glb", {0.78f, 0.78f, 0.76f, 1}, {20, 28, 16});
    building("building_house_1", "building_house_1.glb", {0.93f, 0.88f, 0.75f, 1}, {8, 8.8f, 9});
    building("building_depot", "building_depot.glb", {0.75f, 0.72f, 0.68f, 1}, {30, 10, 22});
    building("building_shopfront", "building_shopfront.glb", white, {12, 4.5f, 1.6f});
    // The cargo flow: the tractor unit, its trailers and the flat trailer's loads.
    out.push_back({"truck",
                   "truck.glb",
                   Channel::Static,
                   carNodes,
                   SizeRule::Stretch,
                   {0.8f, 0.1f, 0.1f, 1},
                   {0.8f, 0.1f, 0.1f, 1},
                   "",
                   {2.5f, 3.6f, 7},
                   {}});
    // These require no nodes, so IsVehicle is false for them and, unlike the truck that pulls
    // them, they get no far mesh.
    const struct {
      const char *name, *file;
      Color paint;
      Vec3 size;
    } loads[] = {
        {"trailer_box", "trailer_box.glb", {0.2f, 0.35f, 0.7f, 1}, {2.5f, 4, 12.5f}},
        {"trailer_tanker", "trailer_tanker.glb", {0.8f, 0.8f, 0.82f, 1}, {2.5f, 3.8f, 12.5f}},
        {"trailer_flat", "trailer_flat.glb", {0.2f, 0.35f, 0.7f, 1}, {2.5f, 2.2f, 12.5f}},
        {"cargo_crates", "cargo_crates.glb", {0.6f, 0.45f, 0.25f, 1}, {2.3f, 1.6f, 10}},
        {"cargo_logs", "cargo_logs.glb", white, {2.3f, 1.6f, 10}},
        {"cargo_pipes", "cargo_pipes.glb", {0.5f, 0.52f, 0.55f, 1}, {2.3f, 0.8f, 10}},
        {"cargo_container", "cargo_container.glb", {0.8f, 0.35f, 0.15f, 1}, {2.44f, 2.6f, 10}},
    };
    for (const auto& l : loads)
      out.push_back({l.name,
                     l.file,
                     Channel::Static,
                     {},
                     SizeRule::Stretch,
                     l.paint,
                     l.paint,
                     "",
                     l.size,
                     {}});
    // Street furniture and set pieces.
    auto prop = [&](const char* name, const char* file, SizeRule rule, Color s0, Color s1,
                    const char* texture, Vec3 size, std::vector<const char*> nodes = {}) {
      // Most props need no nodes. One that names some is refused when its file lacks them.
      out.push_back(
          {name, file, Channel::Static, std::move(nodes), rule, s0, s1, texture, size, {}});
    };
    const Color grey{0.35f, 0.37f, 0.4f, 1};
    prop("bus_stop", "bus_stop.glb", SizeRule::Stretch, grey, white, "", {3.5f, 2.75f, 1.55f});
    prop("streetlight", "streetlight.glb", SizeRule::Height, {0.3f, 0.3f, 0.32f, 1}, white, "",
         {0.4f, 7, 0.4f});
    prop("traffic_light", "traffic_light.glb", SizeRule::Height, white, white, "",
         {0.4f, 3.5f, 0.4f});
    prop("sign_speed", "sign_speed.glb", SizeRule::Height, white, white, "", {0.7f, 2.6f, 0.1f});
    prop("sign_bus", "sign_bus.glb", SizeRule::Height, white, white, "", {0.6f, 2.5f, 0.1f});
    prop("bench", "bench.glb", SizeRule::Stretch, white, white, "", {1.8f, 0.9f, 0.6f});
    prop("bin", "bin.glb", SizeRule::Stretch, white, white, "", {0.6f, 0.95f, 0.6f});
    prop("fence", "fence.glb", SizeRule::Stretch, {0.55f, 0.42f, 0.3f, 1}, white, "",
         {3, 1.2f, 0.1f});
    prop("railing", "railing.glb", SizeRule::Stretch, white, white, "", {3, 1.1f, 0.1f});
    prop("tree", "tree.glb", SizeRule::Stretch, {0.25f, 0.55f, 0.2f, 1}, {0.38f, 0.26f, 0.16f, 1},
         "", {3, 6.5f, 3});
    prop("pine", "pine.glb", SizeRule::Stretch, {0.12f, 0.38f, 0.2f, 1}, {0.38f, 0.26f, 0.16f, 1},
         "", {3, 8, 3});
    prop("tree_birch", "tree_birch.glb", SizeRule::Stretch, {0.45f, 0.62f, 0.25f, 1},
         {0.38f, 0.26f, 0.16f, 1}, "", {2.5f, 7, 2.5f});
    prop("checkpost", "checkpost.glb", SizeRule::Stretch, {0.9f, 0.88f, 0.8f, 1}, white, "",
         {2.4f, 3.1f, 2.4f});
    // The arm must be a node of its own: "barrier_arm" gives the Gate channel, and its origin
    // becomes the pivot it swings about.
    prop("checkpost_gate", "checkpost_gate.glb", SizeRule::Stretch, white, white, "",
         {7.75f, 1.2f, 0.4f}, {"barrier_arm"});
    prop("tunnel", "tunnel.glb", SizeRule::Stretch, {0.62f, 0.6f, 0.58f, 1}, white, "concrete",
         {14, 8.5f, 40});
    prop("horizon", "horizon.glb", SizeRule::Stretch, {0.6f, 0.65f, 0.72f, 1}, white, "windows",
         {1300, 90, 1300});
    return out;
  }();
  return specs;
}

Model StandInModel(const ModelFileEntry& entry) {
  Model m;
  m.name = entry.name;
  m.parts.emplace_back();
  // The builder works on the mesh inside m.parts, so no part may be added while it is in use: the
  // vector could move its elements.
  MeshBuilder b(m.parts.back().mesh);
  // Magenta with a self-lit band: seen at once, by day and by night.
  const Vec3 s = entry.standInSize;
  // Raised by half its height to stand on the ground. A bus 3.1 m high is centred at 1.55 m; its
  // band sits at 2.48 m, 0.31 m tall, and is 2% wider than the box so that it is not hidden inside
  // it.
  b.Color({1, 0.1f, 0.8f, 1}).Box({0, s.y / 2, 0}, s);
  b.Color({1, 1, 1, 1})
      .GlowKind(Glow::Always)
      .Box({0, s.y * 0.8f, 0}, {s.x * 1.02f, s.y * 0.1f, s.z * 1.02f});
  for (const Vertex& v : m.parts.back().mesh.vertices) m.nativeBounds.Add({v.px, v.py, v.pz});
  // The size is the plain box, while the bounds above include the slightly wider band.
  m.nativeSize = s;
  m.sizeRule = entry.sizeRule;
  m.defaultSlot0 = entry.slot0;
  m.defaultSlot1 = entry.slot1;
  return m;
}

// Fills `out` at the very end, so a failed call leaves it as it was. `error` is a short phrase,
// since LoadModelFiles puts it in the middle of a log line.
bool LoadGltfModel(const std::string& path, const ModelFileEntry& entry, Model& out,
                   std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    error = "missing";
    return false;
  }
  // With an error code given, a failure does not throw but sets `ec`, so both it and the size are
  // tested.
  const auto bytes = std::filesystem::file_size(path, ec);
  if (ec || bytes == 0) {
    error = "empty (0 bytes)";
    return false;
  }
  tinygltf::TinyGLTF loader;
  tinygltf::Model gm;
  std::string err, warn;
  if (!loader.LoadBinaryFromFile(&gm, &err, &warn, path)) {
    // Takes the first line alone, so one bad file makes one line in the log.
    std::string first = err.substr(0, err.find('\n'));
    error = "not a readable binary glTF (" + (first.empty() ? "cut short?" : first) + ")";
    return false;
  }
  if (gm.asset.version.rfind("2.", 0) != 0) {
    error = "glTF version \"" + gm.asset.version + "\", the game reads 2.x";
    return false;
  }
  // Every node's world matrix and the contract node it belongs to.
  const size_t nodeCount = gm.nodes.size();
  std::vector<M4> world(nodeCount);
  std::vector<int> owner(nodeCount, -1);
  std::vector<bool> seen(nodeCount, false);
  // Carries the owner down the tree, so a mesh several plain nodes below "door_front" still
  // belongs to that door.
  std::vector<std::pair<int, int>> stack;  // node, owner
  std::vector<int> roots;
  if (!gm.scenes.empty()) {
    // A file may have scenes without naming a default; the first is then used. Without any scene,
    // the roots are the nodes that no other node lists as a child.
    int sc = gm.defaultScene >= 0 ? gm.defaultScene : 0;
    roots = gm.scenes[sc].nodes;
  } else {
    std::vector<bool> child(nodeCount, false);
    for (const auto& n : gm.nodes)
      for (int c : n.children)
        if (c >= 0 && c < static_cast<int>(nodeCount)) child[c] = true;
    for (size_t i = 0; i < nodeCount; ++i)
      if (!child[i]) roots.push_back(static_cast<int>(i));
  }
  std::vector<M4> parentOf(nodeCount);
  std::vector<int> parentNode(nodeCount, -1), visitOrder(nodeCount, -1);
  int visits = 0;
  for (int r : roots) stack.push_back({r, -1});
  // Depth first, parents before children, so a node's parent matrix is ready when its turn comes.
  // `seen` lets each node in once, which also ends the walk if the children form a loop.
  while (!stack.empty()) {
    auto [n, own] = stack.back();
    stack.pop_back();
    if (n < 0 || n >= static_cast<int>(nodeCount) || seen[n]) continue;
    seen[n] = true;
    visitOrder[n] = visits++;
    world[n] = Mul(parentOf[n], LocalMatrix(gm.nodes[n]));
    // The nearest contract node wins: a "steering_wheel" under "body" owns itself and everything
    // below it, up to the next contract node.
    if (ChannelOfNode(gm.nodes[n].name)) own = n;
    owner[n] = own;
    for (int c : gm.nodes[n].children) {
      if (c < 0 || c >= static_cast<int>(nodeCount)) continue;
      parentOf[c] = world[n];
      if (!seen[c]) parentNode[c] = n;
      stack.push_back({c, own});
    }
  }
  for (const char* need : entry.requiredNodes) {
    bool found = false;
    // A node outside the scene does not count, even with the right name: it has no world matrix,
    // and its mesh is not read.
    for (size_t i = 0; i < nodeCount && !found; ++i) found = seen[i] && gm.nodes[i].name == need;
    if (!found) {
      error = std::string("no node \"") + need + "\"";
      return false;
    }
  }

  // The skin of the skinned mesh, if any (one a model).
  std::shared_ptr<Skin> skin;
  std::vector<int> jointOfNode, jointRemap;
  int skinIndex = -1;
  for (size_t ni = 0; ni < nodeCount; ++ni) {
    const tinygltf::Node& node = gm.nodes[ni];
    if (!seen[ni] || node.skin < 0 || node.mesh < 0) continue;
    if (node.skin >= static_cast<int>(gm.skins.size())) {
      error = "a node names a skin that is not there";
      return false;
    }
    // Several nodes may use the same skin. A second one is refused because vertices and clips are
    // numbered against a single list of joints.
    if (skinIndex >= 0 && node.skin != skinIndex) {
      error = "more than one skin";
      return false;
    }
    skinIndex = node.skin;
  }
  if (skinIndex >= 0) {
    // Shared, so copies of the model, such as those LoadModelFiles makes for two names of one
    // file, point to the same skin. ReadClips runs after ReadSkin because it needs `jointOfNode`.
    skin = std::make_shared<Skin>();
    if (!ReadSkin(gm, skinIndex, world, parentNode, visitOrder, *skin, jointOfNode, jointRemap,
                  error) ||
        !ReadClips(gm, jointOfNode, *skin, error))
      return false;
  }
  // Must come before the loop below, which uses `skin` without a test of its own.
  if (!entry.requiredClips.empty() && !skin) {
    error = "no skin (a figure is a mesh weighted to its joints)";
    return false;
  }
  for (const char* clip : entry.requiredClips)
    if (!skin->Clip(clip)) {
      error = std::string("no animation \"") + clip + "\"";
      return false;
    }

  Model m;
  m.name = entry.name;
  std::map<PartKey, size_t> partIndex;
  // SIZE_MAX stands for no skinned part: a skin can be there while no primitive of its mesh could
  // be used.
  size_t skinnedPart = SIZE_MAX;
  std::vector<float> pos, nrm, col, uv;
  std::vector<uint32_t> idx;
  for (size_t ni = 0; ni < nodeCount; ++ni) {
    const tinygltf::Node& node = gm.nodes[ni];
    if (!seen[ni] || node.mesh < 0) continue;
    if (node.mesh >= static_cast<int>(gm.meshes.size())) {
      error = "a node names a mesh that is not there";
      return false;
    }
    const int own = owner[ni];
    // An owner was set only where ChannelOfNode gave a channel, so the dereference finds a value.
    const Channel ch = own >= 0 ? *ChannelOfNode(gm.nodes[own].name) : entry.defaultChannel;
    for (const tinygltf::Primitive& prim : gm.meshes[node.mesh].primitives) {
      // Points, lines, strips and fans are passed over; -1 is tinygltf's mark for a mode that was
      // not set and counts as triangles.
      if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) continue;
      auto attr = [&](const char* n) {
        auto it = prim.attributes.find(n);
        return it == prim.attributes.end() ? -1 : it->second;
      };
      const int pa = attr("POSITION");
      if (pa < 0) continue;
      if (!ReadFloats(gm, pa, 3, pos, error)) return false;
      const size_t count = pos.size() / 3;
      // Starting values for attributes the primitive lacks: no normal, unshaded white, texture
      // corner. They are set anew each time because the vectors still hold the previous
      // primitive's data.
      nrm.assign(count * 3, 0);
      col.assign(count * 4, 1);
      uv.assign(count * 2, 0);
      if (attr("NORMAL") >= 0 && !ReadFloats(gm, attr("NORMAL"), 3, nrm, error)) return false;
      if (attr("TEXCOORD_0") >= 0 && !ReadFloats(gm, attr("TEXCOORD_0"), 2, uv, error))
        return false;
      if (attr("COLOR_0") >= 0) {
        // Colours come with three or four components. The alpha is not used; the opacity comes
        // from the material.
        const int cc = tinygltf::GetNumComponentsInType(gm.accessors[attr("COLOR_0")].type);
        std::vector<float> c;
        if (!ReadFloats(gm, attr("COLOR_0"), cc >= 4 ? 4 : 3, c, error)) return false;
        for (size_t i = 0; i < count && i * (cc >= 4 ? 4 : 3) < c.size(); ++i)
          for (int k = 0; k < 3; ++k) col[i * 4 + k] = c[i * (cc >= 4 ? 4 : 3) + k];
      }
      if (prim.indices >= 0) {
        if (!ReadIndices(gm, prim.indices, idx, error)) return false;
      } else {
        // Without an index list the vertices are taken in order, three to a triangle.
        idx.resize(count);
        for (size_t i = 0; i < count; ++i) idx[i] = static_cast<uint32_t>(i);
      }
      // Checked before anything is merged: with `base` added, a bad index could land on another
      // primitive's vertex and go unnoticed.
      for (uint32_t i : idx)
        if (i >= count) {
          error = "an index points past its vertices";
          return false;
        }
      const bool skinned = node.skin >= 0;
      std::vector<float> joints, weights;
      if (skinned) {
        if (attr("JOINTS_0") < 0 || attr("WEIGHTS_0") < 0) {
          error = "a skinned mesh has no JOINTS_0 or WEIGHTS_0";
          return false;
        }
        if (!ReadFloats(gm, attr("JOINTS_0"), 4, joints, error) ||
            !ReadFloats(gm, attr("WEIGHTS_0"), 4, weights, error))
          return false;
        if (joints.size() != count * 4 || weights.size() != count * 4) {
          error = "a skinned mesh has joints or weights for another number of vertices";
          return false;
        }
        // The joint numbers index `jointRemap` further down, so they must lie within it.
        for (float j : joints)
          if (j < 0 || j >= static_cast<float>(jointRemap.size())) {
            error = "a vertex names joint " + std::to_string(static_cast<int>(j)) +
                    " of a skin of " + std::to_string(jointRemap.size());
            return false;
          }
      }
      const MaterialRole role = RoleOf(gm, prim.material);
      // All skinned primitives share one key whatever their material, because the skin's joint and
      // weight lists run in step with the vertices of a single mesh.
      PartKey key = skinned ? PartKey{Channel::Static, false, -1, false, true}
                            : PartKey{ch, role.transparent, own, role.routeSign, false};
      // emplace keeps the old value when the key exists. When it does not, parts.size() is the
      // index the new part is about to get.
      auto [it, added] = partIndex.emplace(key, m.parts.size());
      if (added) {
        m.parts.emplace_back();
        ModelPart& p = m.parts.back();
        p.channel = ch;
        p.transparent = role.transparent;
        p.routeSign = role.routeSign;
        p.skinned = skinned;
        if (skinned) skinnedPart = m.parts.size() - 1;
        // The owner's origin in game coordinates is the point the part turns about, such as a
        // wheel's hub or a door's hinge.
        if (own >= 0) p.pivot = ToGame(world[own], std::array<float, 3>{0, 0, 0}.data(), 1);
      }
      // Fetched after the emplace_back above, which may move the parts and would leave an earlier
      // reference dangling.
      MeshData& mesh = m.parts[it->second].mesh;
      const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
      const M4& w = world[ni];
      for (size_t i = 0; i < count; ++i) {
        Vertex v{};
        // A skinned mesh's vertices are in its joints' bind space, whatever node holds it.
        Vec3 p = skinned ? FlipX(&pos[i * 3]) : ToGame(w, &pos[i * 3], 1);
        // The normal goes through with w = 0, so the node's position does not push it aside;
        // normalising takes out the scale.
        Vec3 n = (skinned ? FlipX(&nrm[i * 3]) : ToGame(w, &nrm[i * 3], 0)).Normalized();
        if (skinned) {
          std::array<uint8_t, 4> js{};
          std::array<float, 4> ws{};
          float sum = 0;
          for (int k = 0; k < 4; ++k) {
            js[k] = static_cast<uint8_t>(jointRemap[static_cast<int>(joints[i * 4 + k])]);
            ws[k] = std::max(0.0f, weights[i * 4 + k]);
            sum += ws[k];
          }
          // The weights must add up to 1 or the vertex would be pulled towards the origin. Weights
          // of 0.5 and 0.25 become 0.667 and 0.333; a vertex with none hangs wholly on its first
          // joint.
          if (sum <= 1e-6f) {
            ws = {1, 0, 0, 0};
          } else {
            for (float& x : ws) x /= sum;
          }
          // One entry for each vertex pushed below, so the lists and the mesh share their indices.
          skin->vertexJoints.push_back(js);
          skin->vertexWeights.push_back(ws);
        }
        v.px = p.x;
        v.py = p.y;
        v.pz = p.z;
        v.nx = n.x;
        v.ny = n.y;
        v.nz = n.z;
        v.u = uv[i * 2];
        v.v = uv[i * 2 + 1];
        // Baked occlusion, softened so the sun and ambient still shade the faces. Lamps glow
        // whatever shades them.
        const float rc[3] = {role.color.r, role.color.g, role.color.b};
        // Full occlusion still leaves 30% of the colour. A material at 0.8 with a baked 0.5 gives
        // 0.8 × 0.65 = 0.52, stored as 133.
        for (int k = 0; k < 3; ++k) {
          const float ao = role.glow == Glow::None ? col[i * 4 + k] : 1.0f;
          v.color[k] = Byte(rc[k] * (0.3f + 0.7f * ao));
        }
        v.color[3] = Byte(role.color.a);
        v.paint = static_cast<uint8_t>(role.paint);
        v.glow = static_cast<uint8_t>(role.glow);
        v.bits = static_cast<uint8_t>((role.textured ? kBitTextured : 0) |
                                      (role.snow ? kBitSnowCap : 0));
        mesh.vertices.push_back(v);
      }
      // Mirroring x turns the winding over.
      for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        // Triangle 0, 1, 2 is stored as 0, 2, 1. `base` shifts the indices past the vertices that
        // earlier primitives put in this part, and a leftover of one or two indices is dropped.
        mesh.indices.push_back(base + idx[t]);
        mesh.indices.push_back(base + idx[t + 2]);
        mesh.indices.push_back(base + idx[t + 1]);
      }
    }
  }
  size_t tris = 0;
  for (const ModelPart& p : m.parts) tris += p.mesh.triangleCount();
  if (tris == 0) {
    error = "no triangles";
    return false;
  }
  // The skinned part keeps its vertices as bound; its mesh is the figure at rest.
  if (skin && skinnedPart != SIZE_MAX) {
    MeshData& mesh = m.parts[skinnedPart].mesh;
    // The bound vertices must be copied before SkinVertices overwrites the mesh with the rest
    // pose, or the figure would be posed twice when it moves. The bounds below then measure the
    // figure as it stands.
    skin->bind = mesh.vertices;
    std::vector<Affine> matrices;
    SkinMatrices(*skin, skin->rest, matrices);
    SkinVertices(*skin, matrices, mesh.vertices.data());
  }
  // Bounds, stretch size and livery coordinates (u along the body, v up, as Maker does).
  for (const ModelPart& p : m.parts)
    for (const Vertex& v : p.mesh.vertices) m.nativeBounds.Add({v.px, v.py, v.pz});
  const Bounds& nb = m.nativeBounds;
  m.nativeSize = nb.size();
  for (ModelPart& p : m.parts) {
    if (p.routeSign) {
      SignCoordinates(p.mesh);
      m.hasRouteSign = true;
    }
    Vec2 span{0, 0};
    for (Vertex& v : p.mesh.vertices) {
      // The sign has just received its coordinates, and untextured or otherwise painted vertices
      // do not count towards the span.
      if (p.routeSign || !(v.bits & kBitTextured) || v.paint != static_cast<uint8_t>(Paint::Slot0))
        continue;
      // An empty default texture means a livery. A vertex 3 m ahead of the rearmost point and 1 m
      // above the lowest gets (3, 1), in the model's own units. Models with a named texture keep
      // the file's coordinates.
      if (entry.defaultTexture[0] == 0) {  // livery: stretched over the body
        v.u = v.pz - nb.min.z;
        v.v = v.py - nb.min.y;
      }
      span = {std::max(span.x, v.u), std::max(span.y, v.v)};
    }
    // The largest u and v in use; a part with no such vertices gets 1 instead of 0.
    p.uvSpan = {span.x > 1e-3f ? span.x : 1, span.y > 1e-3f ? span.y : 1};
    if (p.channel != Channel::Static || p.skinned) m.animated = true;
    // The range test relies on the wheel channels standing side by side in the enum, from WheelFL
    // to WheelSelf.
    if (p.channel >= Channel::WheelFL && p.channel <= Channel::WheelSelf) {
      m.needsVehicle = true;
      // Half the height of the tallest wheel: a wheel 0.96 high gives 0.48.
      m.wheelRadius = std::max(m.wheelRadius, p.mesh.bounds().size().y * 0.5f);
    }
    // Head, brake and indicator lamps depend on a vehicle's state, so such a material alone sets
    // the flag, wheels or not. A glow that is lit at all times does not.
    for (const Vertex& v : p.mesh.vertices)
      if (v.glow != static_cast<uint8_t>(Glow::None) &&
          v.glow != static_cast<uint8_t>(Glow::Always))
        m.needsVehicle = true;
  }
  if (skin && skinnedPart != SIZE_MAX) {
    const auto& rest = m.parts[skinnedPart].mesh.vertices;
    // The livery coordinates were written to the mesh after `bind` was copied from it, so they are
    // brought over here.
    for (size_t i = 0; i < rest.size(); ++i) {
      skin->bind[i].u = rest[i].u;
      skin->bind[i].v = rest[i].v;
    }
    m.skin = skin;
    m.reachBounds = ReachBounds(*skin);
    // Takes in the rest pose as well, so the reach is at least as large as the standing figure.
    m.reachBounds.Add(nb.min);
    m.reachBounds.Add(nb.max);
  }
  m.sizeRule = entry.sizeRule;
  m.defaultSlot0 = entry.slot0;
  m.defaultSlot1 = entry.slot1;
  m.defaultTexture = entry.defaultTexture;
  // Buildings only: the horizon ring wears windows too, but a block of its bounds would wall
  // the whole city in.
  if (std::string_view(entry.name).rfind("building_", 0) == 0 && m.nativeSize.y > 6) {
    // A building 6 high or lower, such as a shopfront, gets no far mesh.
    m.farMesh = FarBuilding(nb);
    m.far = FarKind::Building;
  } else if (IsVehicle(entry) && !skin) {
    m.farMesh = FarVehicle(m, kFarVehicleCellM);
    m.far = FarKind::Vehicle;
  }
  // `nb` refers into `m`, so nothing after this move may use it.
  out = std::move(m);
  return true;
}

// Returns the number of names registered from files: "bus" and "bus_city" count as two though they
// share one. A failure does not stop the loop, so every name in the table ends up with something
// to draw.
int LoadModelFiles(const std::string& dir, Log& log) {
  int loaded = 0;
  const auto start = std::chrono::steady_clock::now();
  std::map<std::string, Model> byFile;  // "bus" and "bus_city" share a file
  std::map<std::string, std::string> failed;
  for (const ModelFileEntry& entry : ModelFileEntries()) {
    const std::string path = dir + "/" + entry.file;
    Model m;
    std::string error;
    auto cached = byFile.find(entry.file);
    if (cached != byFile.end()) {
      // Everything but the name comes from the first entry that used the file, its slot colours,
      // size rule and texture included. Entries that share a file must therefore agree on the
      // rest, as "passenger" and "passenger_1" do.
      m = cached->second;
      m.name = entry.name;
    } else if (failed.count(entry.file)) {
      // A file that failed before is neither read nor logged again, yet this name still gets a
      // block of its own entry's size.
      RegisterModel(StandInModel(entry));
      continue;
    } else if (LoadGltfModel(path, entry, m, error)) {
      // Stores a copy, and must do so before `m` is moved away below.
      byFile.emplace(entry.file, m);
    } else {
      log.Write("desktop: model file \"" + path + "\": " + error + "; drawn as a stand-in");
      failed.emplace(entry.file, error);
      RegisterModel(StandInModel(entry));
      continue;
    }
    RegisterModel(std::move(m));
    ++loaded;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  log.Write("desktop: " + std::to_string(loaded) + " model files read in " +
            std::to_string(static_cast<int>(ms)) + " ms");
  return loaded;
}

}  // namespace bl::desktop
