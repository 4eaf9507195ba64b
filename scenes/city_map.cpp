#include "scenes/city_map.h"

#include <algorithm>
#include <cmath>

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
  return path;
}

Vec3 LanePath::PointAt(float at) const {
  if (points.empty()) return {};
  if (at <= 0) return points.front();
  if (at >= length()) return points.back();
  auto it = std::upper_bound(s.begin(), s.end(), at);
  size_t i = static_cast<size_t>(it - s.begin());
  float seg = s[i] - s[i - 1];
  float t = seg > 0 ? (at - s[i - 1]) / seg : 0;
  return points[i - 1] + (points[i] - points[i - 1]) * t;
}

Vec3 LanePath::DirectionAt(float at) const {
  if (points.size() < 2) return Vec3::Forward();
  float a = std::clamp(at, 0.0f, length());
  auto it = std::upper_bound(s.begin(), s.end(), a);
  size_t i = std::clamp<size_t>(static_cast<size_t>(it - s.begin()), 1, points.size() - 1);
  return (points[i] - points[i - 1]).Normalized();
}

float LanePath::Project(Vec3 p, float hint, float window) const {
  if (points.size() < 2) return 0;
  size_t lo = 0, hi = points.size() - 1;
  if (hint >= 0) {
    auto l = std::lower_bound(s.begin(), s.end(), hint - 5.0f);
    auto h = std::upper_bound(s.begin(), s.end(), hint + window);
    lo = static_cast<size_t>(std::max<std::ptrdiff_t>(0, (l - s.begin()) - 1));
    hi = std::min(points.size() - 1, static_cast<size_t>(h - s.begin()));
  }
  float best = 1e30f, bestS = hint >= 0 ? hint : 0;
  for (size_t i = lo; i < hi; ++i) {
    Vec3 a = points[i], b = points[i + 1];
    Vec3 ab = b - a;
    float len2 = ab.SqrMagnitude();
    float t = len2 > 0 ? std::clamp(Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0;
    Vec3 q = a + ab * t;
    Vec3 dq = p - q;
    dq.y = 0;
    float d2 = dq.SqrMagnitude();
    if (d2 < best) {
      best = d2;
      bestS = s[i] + (s[i + 1] - s[i]) * t;
    }
  }
  return bestS;
}

}  // namespace bl::scenes
