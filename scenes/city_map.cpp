#include "scenes/city_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bl::scenes {

namespace {

Vec3 RightOf(Vec3 d) { return Vec3{d.z, 0, -d.x}; }

void Append(LanePath& path, Vec3 p) {
  if (!path.points.empty()) {
    float step = Distance(path.points.back(), p);
    if (step < 1e-3f) return;
    path.s.push_back(path.s.back() + step);
  } else {
    path.s.push_back(0);
  }
  path.points.push_back(p);
}

// Pieces a stretch is cut into; clamped before the conversion so no length can overflow it.
int Pieces(float len, float spacing, int least) {
  const float n = std::ceil(len / spacing);
  if (!(n >= static_cast<float>(least))) return least;  // also NaN
  return n < 1e6f ? static_cast<int>(n) : 1000000;
}

void AppendLine(LanePath& path, Vec3 a, Vec3 b, float spacing) {
  float len = Distance(a, b);
  const int n = Pieces(len, spacing, 1);
  for (int k = 0; k <= n; ++k) Append(path, Lerp(a, b, static_cast<float>(k) / n));
}

}  // namespace

float YawOf(Vec3 d) { return std::atan2(d.x, d.z) * kRadToDeg; }

LanePath MakeLanePath(const std::vector<Vec3>& nodes, float laneOffset, float radius,
                      float spacing) {
  LanePath path;
  if (nodes.size() < 2) return path;
  // Offset legs.
  struct Leg {
    Vec3 a, b, dir;
  };
  std::vector<Leg> legs;
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    Vec3 d = (nodes[i + 1] - nodes[i]).Normalized();
    if (d.SqrMagnitude() < 0.5f) continue;
    Vec3 off = RightOf(d) * laneOffset;
    legs.push_back({nodes[i] + off, nodes[i + 1] + off, d});
  }
  if (legs.empty()) return path;
  Vec3 cursor = legs.front().a;
  for (size_t i = 0; i < legs.size(); ++i) {
    const Leg& leg = legs[i];
    if (i + 1 == legs.size()) {
      AppendLine(path, cursor, leg.b, spacing);
      break;
    }
    const Leg& next = legs[i + 1];
    float turn = Dot(leg.dir, next.dir);
    if (turn > 0.999f) {  // straight on
      continue;
    }
    // Corner: where the two offset lines meet.
    const float cross = leg.dir.x * next.dir.z - leg.dir.z * next.dir.x;
    if (std::fabs(cross) < 1e-4f) {  // turning straight back: no corner to round
      AppendLine(path, cursor, leg.b, spacing);
      cursor = next.a;
      continue;
    }
    const Vec3 gap = next.a - leg.a;
    const float t = (gap.x * next.dir.z - gap.z * next.dir.x) / cross;
    Vec3 corner = leg.a + leg.dir * t;
    corner.y = 0;
    // The arc meets both legs a tangent length from the corner; short legs shrink the radius.
    const float angle = std::acos(std::clamp(turn, -1.0f, 1.0f));
    const float tanHalf = std::tan(angle / 2);
    const float tangent = std::min(
        radius * tanHalf, std::min(Distance(cursor, corner), Distance(corner, next.b)) * 0.9f);
    const float r = tangent / tanHalf;
    Vec3 arcStart = corner - leg.dir * tangent;
    Vec3 arcEnd = corner + next.dir * tangent;
    AppendLine(path, cursor, arcStart, spacing);
    // Circle from arcStart to arcEnd around the centre, on the inside of the turn.
    Vec3 inward = (next.dir - leg.dir * turn).Normalized();
    Vec3 centre = arcStart + inward * r;
    Vec3 from = arcStart - centre, to = arcEnd - centre;
    float a0 = std::atan2(from.z, from.x), a1 = std::atan2(to.z, to.x);
    float da = a1 - a0;
    while (da > kPi) da -= 2 * kPi;
    while (da < -kPi) da += 2 * kPi;
    const int n = Pieces(std::fabs(da) * r, spacing, 3);
    for (int k = 1; k <= n; ++k) {
      float a = a0 + da * k / n;
      Append(path, centre + Vec3{std::cos(a) * r, 0, std::sin(a) * r});
    }
    cursor = arcEnd;
  }
  path.Index();
  return path;
}

namespace {

Vec3 Between(const LanePath& path, size_t i, float at) {
  const float seg = path.s[i] - path.s[i - 1];
  const float t = seg > 0 ? (at - path.s[i - 1]) / seg : 0;
  return path.points[i - 1] + (path.points[i] - path.points[i - 1]) * t;
}

Vec3 SegmentDirection(const LanePath& path, size_t after) {
  const size_t i = std::clamp<size_t>(after, 1, path.points.size() - 1);
  return (path.points[i] - path.points[i - 1]).Normalized();
}

}  // namespace

Vec3 LanePath::PointAt(float at) const {
  if (points.empty()) return {};
  // Written so a NaN distance (a car whose state went bad) lands on the start, not past the end.
  if (!(at > 0)) return points.front();
  if (at >= length()) return points.back();
  return Between(*this, static_cast<size_t>(std::upper_bound(s.begin(), s.end(), at) - s.begin()),
                 at);
}

Vec3 LanePath::DirectionAt(float at) const {
  if (points.size() < 2) return Vec3::Forward();
  const float a = std::clamp(at, 0.0f, length());
  return SegmentDirection(*this,
                          static_cast<size_t>(std::upper_bound(s.begin(), s.end(), a) - s.begin()));
}

size_t LanePath::PointAfter(float at, size_t& cursor) const {
  const size_t n = s.size();
  size_t i = cursor;
  // Usually the same point as last time or one of the next few.
  if (i >= 1 && i <= n && s[i - 1] <= at) {
    for (int step = 0; step < 4 && i < n && s[i] <= at; ++step) ++i;
    if (i == n || at < s[i]) return cursor = i;
  }
  return cursor = static_cast<size_t>(std::upper_bound(s.begin(), s.end(), at) - s.begin());
}

Vec3 LanePath::PointAt(float at, size_t& cursor) const {
  if (points.empty()) return {};
  // Written so a NaN distance (a car whose state went bad) lands on the start, not past the end.
  if (!(at > 0)) return points.front();
  if (at >= length()) return points.back();
  return Between(*this, PointAfter(at, cursor), at);
}

Vec3 LanePath::DirectionAt(float at, size_t& cursor) const {
  if (points.size() < 2) return Vec3::Forward();
  return SegmentDirection(*this, PointAfter(std::clamp(at, 0.0f, length()), cursor));
}

namespace {

// Flat distance from (x, z) to the segment a-b.
float FlatToSegment(float x, float z, float ax, float az, float bx, float bz) {
  const float dx = bx - ax, dz = bz - az, len2 = dx * dx + dz * dz;
  const float t = len2 > 0 ? std::clamp(((x - ax) * dx + (z - az) * dz) / len2, 0.0f, 1.0f) : 0;
  const float ex = x - (ax + dx * t), ez = z - (az + dz * t);
  return std::sqrt(ex * ex + ez * ez);
}

}  // namespace

void LanePath::Index() {
  runs.clear();
  if (points.size() < 2) return;
  const size_t segments = points.size() - 1;
  for (size_t first = 0; first < segments; first += kRun) {
    const size_t last = std::min(first + kRun, segments);  // the run's last point
    Run r{points[first].x, points[first].z, points[last].x, points[last].z, 0};
    for (size_t i = first + 1; i < last; ++i)
      r.reach = std::max(r.reach, FlatToSegment(points[i].x, points[i].z, r.ax, r.az, r.bx, r.bz));
    // Wide enough to cover the rounding of every distance measured against it.
    r.reach += 0.01f + 1e-5f * std::max({std::fabs(r.ax), std::fabs(r.az), std::fabs(r.bx),
                                         std::fabs(r.bz)});
    r.minX = std::min(r.ax, r.bx) - r.reach;
    r.maxX = std::max(r.ax, r.bx) + r.reach;
    r.minZ = std::min(r.az, r.bz) - r.reach;
    r.maxZ = std::max(r.az, r.bz) + r.reach;
    runs.push_back(r);
  }
}

namespace {

// The points a search from `hint` looks at: [lo, hi].
struct Window {
  size_t lo, hi;
};
// Where `before` first fails in `s` (all before it pass, it and all after fail), as a binary
// search finds it, looked for from `guess` a few steps each way first.
template <typename Before>
size_t PartitionFrom(const std::vector<float>& s, size_t guess, Before before) {
  constexpr int kSteps = 8;
  size_t i = std::min(guess, s.size());
  int steps = 0;
  while (i > 0 && !before(s[i - 1]) && ++steps <= kSteps) --i;
  while (i < s.size() && before(s[i]) && ++steps <= kSteps) ++i;
  if (steps <= kSteps) return i;
  return static_cast<size_t>(std::partition_point(s.begin(), s.end(), before) - s.begin());
}

// `kept`, when given, holds where the last such search found the two bounds, and is updated.
Window SearchWindow(const LanePath& lane, float hint, float window, size_t* kept = nullptr) {
  const auto& s = lane.s;
  Window w{0, lane.points.size() - 1};
  if (hint >= 0) {
    const float from = hint - 5.0f, to = hint + window;
    size_t l, h;
    if (kept) {
      l = kept[0] = PartitionFrom(s, kept[0], [from](float v) { return v < from; });
      h = kept[1] = PartitionFrom(s, kept[1], [to](float v) { return !(to < v); });
    } else {
      l = static_cast<size_t>(std::lower_bound(s.begin(), s.end(), from) - s.begin());
      h = static_cast<size_t>(std::upper_bound(s.begin(), s.end(), to) - s.begin());
    }
    w.lo = static_cast<size_t>(std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(l) - 1));
    w.hi = std::min(lane.points.size() - 1, h);
  }
  return w;
}

// The nearest point of `lane` to `p` within its window, considering only what lies nearer than
// `best` (squared, on the flat); `found` tells whether anything did.
// `segment` and `d2`, when asked for, tell which segment held it and how far it lay (squared).
float Nearest(const LanePath& lane, Vec3 p, float hint, Window w, float best, bool& found,
              size_t* segment = nullptr, float* d2 = nullptr) {
  const auto& points = lane.points;
  const auto& s = lane.s;
  const size_t lo = w.lo, hi = w.hi;
  float bestS = hint >= 0 ? hint : 0;
  found = lo >= hi;  // an empty window answers with the hint
  size_t bestI = ~size_t{0};
  // The nearest segment, the first of equals (as a plain scan in order finds it).
  auto segments = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      Vec3 a = points[i], b = points[i + 1];
      Vec3 ab = b - a;
      float len2 = ab.SqrMagnitude();
      float t = len2 > 0 ? std::clamp(Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0;
      Vec3 q = a + ab * t;
      Vec3 dq = p - q;
      dq.y = 0;
      float d2 = dq.SqrMagnitude();
      if (d2 < best || (d2 == best && found && i < bestI)) {
        best = d2;
        bestI = i;
        bestS = s[i] + (s[i + 1] - s[i]) * t;
        found = true;
      }
    }
  };
  auto done = [&] {
    if (segment) *segment = bestI;
    if (d2) *d2 = best;
    return bestS;
  };
  constexpr size_t kRun = LanePath::kRun;
  const auto& runs = lane.runs;
  if (hi <= lo + 2 * kRun || runs.size() != (points.size() - 2) / kRun + 1) {
    segments(lo, hi);
    return done();
  }
  // The run nearest at best first, then the others that could still hold something nearer. Both
  // gaps are squared and at most the distance to any point of the run; the box's is cheaper.
  auto boxGap = [&](size_t r) {
    const LanePath::Run& run = runs[r];
    const float dx = std::max({run.minX - p.x, p.x - run.maxX, 0.0f});
    const float dz = std::max({run.minZ - p.z, p.z - run.maxZ, 0.0f});
    return dx * dx + dz * dz;
  };
  auto chordGap = [&](size_t r) {
    const LanePath::Run& run = runs[r];
    const float gap = FlatToSegment(p.x, p.z, run.ax, run.az, run.bx, run.bz) - run.reach;
    return gap > 0 ? gap * gap : 0.0f;
  };
  auto run = [&](size_t r) { segments(std::max(lo, r * kRun), std::min(hi, (r + 1) * kRun)); };
  const size_t r0 = lo / kRun, r1 = (hi - 1) / kRun;
  // A follower's window spans a few runs: their gaps are kept rather than worked out twice.
  constexpr size_t kKept = 16;
  float kept[kKept];
  const bool keep = r1 - r0 < kKept;
  size_t first = r0;
  float firstGap = 1e30f;
  for (size_t r = r0; r <= r1; ++r) {
    const float g = boxGap(r);
    if (keep) kept[r - r0] = g;
    if (r == r0 || g < firstGap) {
      firstGap = g;
      first = r;
    }
  }
  if (firstGap > best) return done();  // nothing near enough
  run(first);
  for (size_t r = r0; r <= r1; ++r)
    if (r != first && !((keep ? kept[r - r0] : boxGap(r)) > best) && !(chordGap(r) > best)) run(r);
  return done();
}

}  // namespace

float LanePath::Project(Vec3 p, float hint, float window) const {
  if (points.size() < 2) return 0;
  bool found = false;
  return Nearest(*this, p, hint, SearchWindow(*this, hint, window), 1e30f, found);
}

float LanePath::ProjectNear(Vec3 p, float hint, float window, float reachM) const {
  if (points.size() < 2) return 0;
  bool found = false;
  const float at =
      Nearest(*this, p, hint, SearchWindow(*this, hint, window), reachM * reachM, found);
  return found ? at : -1;
}

float LanePath::ProjectThenNear(Vec3 p, float hint, float window, float back, const Vec3* qs,
                                size_t n, float nearWindow, float reachM, float* near,
                                Windows* kept) const {
  const Projected first = ProjectFirst(p, hint, window, back, nearWindow, kept);
  NearAfter(first, qs, n, reachM, near);
  return first.at;
}

LanePath::Projected LanePath::ProjectFirst(Vec3 p, float hint, float window, float back,
                                           float nearWindow, Windows* kept) const {
  Projected r;
  r.p = p;
  if (points.size() < 2) return r;
  size_t bounds[2][2] = {};
  if (kept)
    for (int k = 0; k < 2; ++k) bounds[k][0] = kept->lo[k], bounds[k][1] = kept->hi[k];
  const Window w = SearchWindow(*this, hint, window, kept ? bounds[0] : nullptr);
  bool found = false;
  r.at = Nearest(*this, p, hint, w, 1e30f, found, &r.segment, &r.d2);
  r.nearHint = std::max(0.0f, r.at - back);
  const Window v = SearchWindow(*this, r.nearHint, nearWindow, kept ? bounds[1] : nullptr);
  if (kept)
    for (int k = 0; k < 2; ++k) kept->lo[k] = bounds[k][0], kept->hi[k] = bounds[k][1];
  r.lo = v.lo;
  r.hi = v.hi;
  // Searched over a window within the first, `p` finds the segment it found there when that
  // lies in this window too (anything before it as near would have been found first).
  r.same = found && r.segment != ~size_t{0} && v.lo < v.hi && v.lo >= w.lo && v.hi <= w.hi &&
           r.segment >= v.lo && r.segment < v.hi;
  r.furthest = std::max(r.nearHint, s[v.hi]) + 1;  // a metre over any rounding
  return r;
}

void LanePath::NearAfter(const Projected& first, const Vec3* qs, size_t n, float reachM,
                         float* near) const {
  if (points.size() < 2) {
    std::fill(near, near + n, 0.0f);
    return;
  }
  const Window v{first.lo, first.hi};
  const float reach2 = reachM * reachM;
  for (size_t i = 0; i < n; ++i) {
    if (first.same && std::memcmp(&qs[i], &first.p, sizeof first.p) == 0) {
      near[i] = first.d2 < reach2 ? first.at : -1;
      continue;
    }
    bool hit = false;
    const float s = Nearest(*this, qs[i], first.nearHint, v, reach2, hit);
    near[i] = hit ? s : -1;
  }
}

}  // namespace bl::scenes
