#include "desktop/mesh_simplify.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace bl::desktop {

namespace {

struct ClusterKey {
  int32_t x, y, z;
  uint8_t side, paint, glow, bits;
  uint8_t color[4];
  bool operator==(const ClusterKey& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
};
static_assert(sizeof(ClusterKey) == 20);

struct KeyHash {
  size_t operator()(const ClusterKey& k) const {
    uint64_t h = 1469598103934665603ull;
    const auto* b = reinterpret_cast<const unsigned char*>(&k);
    for (size_t i = 0; i < sizeof(k); ++i) h = (h ^ b[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

// The axis and sign the normal mostly points along: faces at right angles never merge, so flat
// shading keeps its edges.
uint8_t Side(const Vertex& v) {
  const float ax = std::fabs(v.nx), ay = std::fabs(v.ny), az = std::fabs(v.nz);
  if (ax >= ay && ax >= az) return v.nx >= 0 ? 0 : 1;
  if (ay >= az) return v.ny >= 0 ? 2 : 3;
  return v.nz >= 0 ? 4 : 5;
}

// A damaged file's coordinates can be anything: far or non-finite ones share the outermost cell
// rather than overflow the integer.
int32_t CellOf(float p, float cell) {
  const double q = std::floor(static_cast<double>(p) / cell);
  if (!(q > -1e9)) return -1000000000;
  if (!(q < 1e9)) return 1000000000;
  return static_cast<int32_t>(q);
}

struct Sum {
  double px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0, u = 0, v = 0;
  double color[4] = {0, 0, 0, 0};
  int count = 0;
};

constexpr int kColorShift = 5;  // eight steps a channel
constexpr float kLampCellScale = 1.0f / 16;

}  // namespace

MeshData ClusterSimplify(const MeshData& in, float cell) {
  MeshData out;
  if (!(cell > 0) || in.vertices.empty()) {
    out = in;
    return out;
  }
  std::unordered_map<ClusterKey, uint32_t, KeyHash> clusters;
  std::vector<uint32_t> remap(in.vertices.size());
  std::vector<Sum> sums;
  for (size_t i = 0; i < in.vertices.size(); ++i) {
    const Vertex& v = in.vertices[i];
    ClusterKey k{};
    // Lamps are small and what a far vehicle is seen by at night: they keep their shape.
    const float c = v.glow != 0 ? cell * kLampCellScale : cell;
    k.x = CellOf(v.px, c);
    k.y = CellOf(v.py, c);
    k.z = CellOf(v.pz, c);
    k.side = Side(v);
    k.paint = v.paint;
    k.glow = v.glow;
    k.bits = v.bits;
    // Baked occlusion shades every vertex a little differently: only clear colour changes
    // (trim, lamps, glass) keep vertices apart.
    for (int c = 0; c < 4; ++c) k.color[c] = static_cast<uint8_t>(v.color[c] >> kColorShift);
    auto [it, fresh] = clusters.emplace(k, static_cast<uint32_t>(out.vertices.size()));
    if (fresh) {
      out.vertices.push_back(v);
      sums.emplace_back();
    }
    Sum& s = sums[it->second];
    s.px += v.px, s.py += v.py, s.pz += v.pz;
    s.nx += v.nx, s.ny += v.ny, s.nz += v.nz;
    s.u += v.u, s.v += v.v;
    for (int c = 0; c < 4; ++c) s.color[c] += v.color[c];
    ++s.count;
    remap[i] = it->second;
  }
  for (size_t i = 0; i < out.vertices.size(); ++i) {
    Vertex& v = out.vertices[i];
    const Sum& s = sums[i];
    v.px = static_cast<float>(s.px / s.count);
    v.py = static_cast<float>(s.py / s.count);
    v.pz = static_cast<float>(s.pz / s.count);
    v.u = static_cast<float>(s.u / s.count);
    v.v = static_cast<float>(s.v / s.count);
    for (int c = 0; c < 4; ++c)
      v.color[c] = static_cast<uint8_t>(std::lround(s.color[c] / s.count));
    const double len = std::sqrt(s.nx * s.nx + s.ny * s.ny + s.nz * s.nz);
    if (len > 1e-9) {
      v.nx = static_cast<float>(s.nx / len);
      v.ny = static_cast<float>(s.ny / len);
      v.nz = static_cast<float>(s.nz / len);
    }
  }
  // A triangle is kept once, by its corners from the smallest index on (the winding stays).
  std::unordered_set<uint64_t> seen;
  for (size_t t = 0; t + 2 < in.indices.size(); t += 3) {
    std::array<uint32_t, 3> c = {remap[in.indices[t]], remap[in.indices[t + 1]],
                                 remap[in.indices[t + 2]]};
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
    std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
    const uint64_t key = (static_cast<uint64_t>(c[0]) << 42) ^ (static_cast<uint64_t>(c[1]) << 21) ^
                         static_cast<uint64_t>(c[2]);
    if (!seen.insert(key).second) continue;
    out.indices.insert(out.indices.end(), c.begin(), c.end());
  }
  return out;
}

}  // namespace bl::desktop
