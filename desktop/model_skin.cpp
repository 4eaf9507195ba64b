/*
 * Poses skinned figures on the processor. PoseFromMotion starts from the rest pose, samples the
 * idle clip, blends in the walk and lays the wave over its masked joints; SkinMatrices then chains
 * the local poses down the parents into one matrix per joint, and SkinVertices moves the bound
 * vertices by them. ReachBounds runs the same sampling and blending over a grid of times and
 * amounts to box the figure's reach. A clip may leave joints untouched, so each sampling starts
 * from a full pose.
 */
#include "desktop/model_skin.h"

#include <algorithm>
#include <cmath>

#include "desktop/model_motion.h"

namespace bl::desktop {

namespace {

Vec3 Lerp3(Vec3 a, Vec3 b, float w) { return a + (b - a) * w; }

// Constant speed between keys, as glTF asks of rotations.
Quat Slerp(Quat a, Quat b, float w) {
  float d = QuatDot(a, b);
  // q and −q are the same rotation; flipping one takes the shorter way round.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Here theta is under 2° and its sine nears zero, which the divisions below can't take; a
  // straight blend is as good.
  if (d > 0.9995f) return Nlerp(a, b, w);
  const float theta = std::acos(std::min(d, 1.0f));
  const float sa = std::sin((1 - w) * theta) / std::sin(theta);
  const float sb = std::sin(w * theta) / std::sin(theta);
  return Quat{a.x * sa + b.x * sb, a.y * sa + b.y * sb, a.z * sa + b.z * sb, a.w * sa + b.w * sb}
      .Normalized();
}

}  // namespace

// Scaling the columns applies the scale first, then the rotation. The quaternion must be unit
// length for `r` to be a pure rotation.
Affine Affine::From(const JointPose& p) {
  const Quat q = p.r;
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                         {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                         {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  const float s[3] = {p.s.x, p.s.y, p.s.z};
  const float t[3] = {p.t.x, p.t.y, p.t.z};
  Affine a;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) a.m[row][c] = r[row][c] * s[c];
    a.m[row][3] = t[row];
  }
  return a;
}

// `b` applies first. The implied fourth row is 0 0 0 1, so only the last column picks up this
// transform's translation.
Affine Affine::operator*(const Affine& b) const {
  Affine o;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 4; ++c) {
      float v = m[row][0] * b.m[0][c] + m[row][1] * b.m[1][c] + m[row][2] * b.m[2][c];
      if (c == 3) v += m[row][3];
      o.m[row][c] = v;
    }
  }
  return o;
}

Vec3 Affine::Point(Vec3 p) const {
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
          m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
          m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

Vec3 Affine::Dir(Vec3 d) const {
  return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z,
          m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
          m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
}

int Skin::JointIndex(std::string_view name) const {
  for (size_t i = 0; i < jointNames.size(); ++i)
    if (jointNames[i] == name) return static_cast<int>(i);
  return -1;
}

const SkinClip* Skin::Clip(std::string_view name) const {
  for (const SkinClip& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

void SampleClip(const SkinClip& clip, float t, std::vector<JointPose>& pose) {
  if (clip.duration > 0) {
    // fmod keeps the sign, so −0.5 in a 2 s clip becomes 1.5. The exact end wraps to the start.
    t = std::fmod(t, clip.duration);
    if (t < 0) t += clip.duration;
  }
  for (const ClipChannel& ch : clip.channels) {
    if (ch.times.empty() || ch.joint < 0 || ch.joint >= static_cast<int>(pose.size())) continue;
    const int comps = ch.path == ClipPath::Rotation ? 4 : 3;
    const size_t n = ch.times.size();
    // The key at or before t, and how far towards the next.
    size_t k = static_cast<size_t>(std::upper_bound(ch.times.begin(), ch.times.end(), t) -
                                   ch.times.begin());
    // Keys at 0, 1 and 2 with t = 1.25 give k = 2, a = 1, b = 2 and w = 0.25. Before the first key
    // or past the last, a and b are the same key, which holds the end value.
    size_t a = k == 0 ? 0 : k - 1, b = std::min(k, n - 1);
    float w = 0;
    if (!ch.step && b != a) w = (t - ch.times[a]) / std::max(1e-6f, ch.times[b] - ch.times[a]);
    const float* va = &ch.values[a * comps];
    const float* vb = &ch.values[b * comps];
    JointPose& p = pose[ch.joint];
    switch (ch.path) {
      case ClipPath::Translation:
        p.t = Lerp3({va[0], va[1], va[2]}, {vb[0], vb[1], vb[2]}, w);
        break;
      case ClipPath::Scale:
        p.s = Lerp3({va[0], va[1], va[2]}, {vb[0], vb[1], vb[2]}, w);
        break;
      case ClipPath::Rotation:
        p.r = Slerp({va[0], va[1], va[2], va[3]}, {vb[0], vb[1], vb[2], vb[3]}, w);
        break;
    }
  }
}

void BlendPose(std::vector<JointPose>& a, const std::vector<JointPose>& b, float w,
               const std::vector<uint8_t>* mask) {
  w = std::clamp(w, 0.0f, 1.0f);
  if (w <= 0) return;
  for (size_t j = 0; j < a.size() && j < b.size(); ++j) {
    if (mask && (j >= mask->size() || !(*mask)[j])) continue;
    a[j].t = Lerp3(a[j].t, b[j].t, w);
    a[j].s = Lerp3(a[j].s, b[j].s, w);
    a[j].r = Nlerp(a[j].r, b[j].r, w);
  }
}

void SkinMatrices(const Skin& skin, const std::vector<JointPose>& local, std::vector<Affine>& out,
                  std::vector<Affine>* world) {
  const size_t n = skin.parent.size();
  std::vector<Affine> own;
  std::vector<Affine>& frames = world ? *world : own;
  frames.resize(n);
  out.resize(n);
  for (size_t j = 0; j < n; ++j) {
    const Affine l = Affine::From(j < local.size() ? local[j] : skin.rest[j]);
    const int p = skin.parent[j];
    // The parent's frame must already be this pose's, hence parents before children; a root starts
    // from the nodes above it.
    frames[j] = p >= 0 ? frames[p] * l : skin.rootBase[j] * l;
    // The inverse bind takes a bound vertex into its joint's own frame and the posed frame takes
    // it back out, so the bind pose itself gives the identity.
    out[j] = frames[j] * skin.inverseBind[j];
  }
}

// `out` needs room for every vertex in `bind`, and `matrices` an entry for each joint they name.
void SkinVertices(const Skin& skin, const std::vector<Affine>& matrices, Vertex* out) {
  const size_t n = skin.bind.size();
  for (size_t i = 0; i < n; ++i) {
    const Vertex& v = skin.bind[i];
    const auto& js = skin.vertexJoints[i];
    const auto& ws = skin.vertexWeights[i];
    // The weighted sum of the joints' matrices, then one transform; most vertices follow one
    // joint alone.
    Affine blended;
    const Affine* mp = &matrices[js[0]];
    // A vertex on one joint must have it in slot 0 with weight 1 to take the short way.
    if (ws[0] < 1) {
      Affine& m = blended;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = 0;
      for (int k = 0; k < 4; ++k) {
        if (ws[k] <= 0) continue;
        const Affine& jm = matrices[js[k]];
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 4; ++c) m.m[r][c] += ws[k] * jm.m[r][c];
      }
      mp = &blended;
    }
    const Affine& m = *mp;
    Vertex o = v;
    const Vec3 p = m.Point({v.px, v.py, v.pz});
    const Vec3 nn = m.Dir({v.nx, v.ny, v.nz}).Normalized();
    o.px = p.x;
    o.py = p.y;
    o.pz = p.z;
    o.nx = nn.x;
    o.ny = nn.y;
    o.nz = nn.z;
    out[i] = o;
  }
}

// With all three clips this poses the figure 264 times and the arm 16,896 times (8 idles × 33
// walks × 64 waves), so it suits loading, not every frame.
Bounds ReachBounds(const Skin& skin) {
  const size_t n = skin.parent.size();
  // Each joint's vertices boxed in its bind frame: a skinned vertex is a weighted mean of its
  // joints' moves, so it stays inside the union of the joints' moved boxes.
  std::vector<Bounds> local(n);
  for (size_t i = 0; i < skin.bind.size(); ++i) {
    const Vec3 p{skin.bind[i].px, skin.bind[i].py, skin.bind[i].pz};
    for (int k = 0; k < 4; ++k)
      if (skin.vertexWeights[i][k] > 0 && skin.vertexJoints[i][k] < n)
        local[skin.vertexJoints[i][k]].Add(skin.inverseBind[skin.vertexJoints[i][k]].Point(p));
  }
  std::vector<std::array<Vec3, 8>> corners(n);
  for (size_t j = 0; j < n; ++j)
    for (int c = 0; c < 8; ++c)
      corners[j][c] = {c & 1 ? local[j].max.x : local[j].min.x,
                       c & 2 ? local[j].max.y : local[j].min.y,
                       c & 4 ? local[j].max.z : local[j].min.z};
  Bounds out;
  std::vector<Affine> world(n);
  // `world` outlives each call: a masked pass hangs the arm on frames the last full pass left
  // there, so add(base, false) has to come first, and joints below a masked one need to be in the
  // mask too.
  auto add = [&](const std::vector<JointPose>& pose, bool maskedOnly) {
    for (size_t j = 0; j < n; ++j) {
      const bool moved = j < skin.waveMask.size() && skin.waveMask[j];
      if (maskedOnly && !moved) continue;  // the other joints are where the base pose put them
      const Affine l = Affine::From(pose[j]);
      world[j] = skin.parent[j] >= 0 ? world[skin.parent[j]] * l : skin.rootBase[j] * l;
      // Its children still need its frame, hence the skip comes only now.
      if (local[j].empty()) continue;
      for (const Vec3& c : corners[j]) out.Add(world[j].Point(c));
    }
  };
  // Sampled times and amounts: the limbs' arcs between two samples bow out by under 2 cm (a
  // 150° lift in eight steps, a stride in eight), which the margin below covers.
  constexpr int kTimes = 8, kWalkSteps = 4, kWaveSteps = 8;
  constexpr float kMargin = 0.02f;
  const SkinClip* idle = skin.Clip("Idle");
  const SkinClip* walk = skin.Clip("Walk");
  const SkinClip* wave = skin.Clip("Wave");
  auto sampled = [&](const SkinClip* clip, int i) {
    std::vector<JointPose> p = skin.rest;
    // Stops at 7/8 of the clip, as the full duration would wrap to time 0 again.
    if (clip) SampleClip(*clip, clip->duration * static_cast<float>(i) / kTimes, p);
    return p;
  };
  std::vector<std::vector<JointPose>> idles, walks, waves;
  for (int i = 0; i < kTimes; ++i) {
    idles.push_back(sampled(idle, i));
    if (walk) walks.push_back(sampled(walk, i));
    if (wave) waves.push_back(sampled(wave, i));
  }
  std::vector<JointPose> base, arm;
  for (const auto& still : idles) {
    for (size_t wi = 0; wi <= walks.size(); ++wi) {
      // Round 0 is standing still and needs one pass; the others blend a walk in at 0.25, 0.5,
      // 0.75 and 1.
      for (int ws = wi == 0 ? kWalkSteps : 1; ws <= kWalkSteps; ++ws) {
        base = still;
        if (wi > 0) BlendPose(base, walks[wi - 1], static_cast<float>(ws) / kWalkSteps);
        add(base, false);
        for (const auto& w : waves)
          for (int vs = 1; vs <= kWaveSteps; ++vs) {
            // Afresh from the base for each amount, or the blends would pile up.
            arm = base;
            BlendPose(arm, w, static_cast<float>(vs) / kWaveSteps, &skin.waveMask);
            add(arm, true);
          }
      }
    }
  }
  if (!out.empty()) {
    out.min = out.min - Vec3{kMargin, kMargin, kMargin};
    out.max = out.max + Vec3{kMargin, kMargin, kMargin};
  }
  return out;
}

void PoseFromMotion(const Skin& skin, const MotionInputs& in, float idleOffsetS, SkinScratch& s) {
  s.pose = skin.rest;
  if (const SkinClip* idle = skin.Clip("Idle"))
    SampleClip(*idle, in.gameTimeS + idleOffsetS, s.pose);
  const SkinClip* walk = skin.Clip("Walk");
  if (walk && in.walk > 0) {
    s.other = skin.rest;
    // The phase sets the time in the clip: 2.5π is 1.25 durations, wrapped to a quarter, so the
    // legs keep step with the animator.
    SampleClip(*walk, in.walkPhase / (2 * kPi) * walk->duration, s.other);
    BlendPose(s.pose, s.other, in.walk);
  }
  const SkinClip* wave = skin.Clip("Wave");
  // After the walk, so that at 1 the wave fully replaces the masked joints' swing.
  if (wave && in.wave > 0) {
    s.other = skin.rest;
    SampleClip(*wave, in.gameTimeS, s.other);
    BlendPose(s.pose, s.other, in.wave, &skin.waveMask);
  }
  SkinMatrices(skin, s.pose, s.matrices);
}

}  // namespace bl::desktop
