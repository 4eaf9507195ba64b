#pragma once
// The city every environment shares: a grid of two-lane streets. Level routes run along it.
#include <vector>

#include "platform/math.h"

namespace bl::scenes {

constexpr float kBlockM = 120;  // between street centre lines
constexpr int kGridMin = -3;    // street indices -3..3 in x and z
constexpr int kGridMax = 3;
constexpr float kRoadWidthM = 14;     // asphalt
constexpr float kLaneOffsetM = 3.5f;  // lane centre from the centre line, traffic keeps right
constexpr float kSidewalkWidthM = 4;
constexpr float kCornerRadiusM = 16;  // how the lane path rounds a turn

inline Vec3 GridNode(int i, int j) { return {i * kBlockM, 0, j * kBlockM}; }

// A lane as a dense polyline with cumulative distances.
struct LanePath {
  std::vector<Vec3> points;
  std::vector<float> s;  // distance from the first point
  // Each run of kRun segments as its chord and how far its points stray from it, on the flat
  // (Index() fills them), so a projection passes over the runs too far away to hold the nearest
  // point; and the box that holds the chord that far out, a first test without a root.
  static constexpr size_t kRun = 8;
  struct Run {
    float ax = 0, az = 0, bx = 0, bz = 0, reach = 0;
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  };
  std::vector<Run> runs;

  float length() const { return s.empty() ? 0 : s.back(); }
  // Position and unit direction at distance `at` (clamped to the path).
  Vec3 PointAt(float at) const;
  Vec3 DirectionAt(float at) const;
  // The same, starting the search at `cursor` (kept by the caller between calls; for one that
  // moves along the path a little at a time).
  Vec3 PointAt(float at, size_t& cursor) const;
  Vec3 DirectionAt(float at, size_t& cursor) const;
  // Where PointAt and DirectionAt find `at`: the first point beyond it (0 before the path,
  // points.size() at or beyond its end).
  size_t PointAfter(float at, size_t& cursor) const;
  // Distance along the path of the point nearest to `p` (searching from `hint` onwards when
  // hint >= 0, which keeps followers from jumping to another leg of the route).
  float Project(Vec3 p, float hint = -1, float window = 60) const;
  // The same where that point lies within `reachM` of `p` on the flat; a negative value when it
  // lies further (then it costs little: most of a lane is far from most things).
  float ProjectNear(Vec3 p, float hint, float window, float reachM) const;
  // Where a caller's last search windows began and ended (point indices), for one that searches
  // about the same place every frame: the windows are found from there, the same ones.
  struct Windows {
    size_t lo[2] = {0, 0}, hi[2] = {0, 0};
  };
  // Project(p, hint, window), then into `near` ProjectNear of each of `qs` from the hint that
  // leads to (at - back, not below 0) over `nearWindow`, each as those calls give it; a point
  // at p itself mostly takes its answer from the first search.
  float ProjectThenNear(Vec3 p, float hint, float window, float back, const Vec3* qs, size_t n,
                        float nearWindow, float reachM, float* near, Windows* kept = nullptr) const;
  // The same in two parts, for a caller that may not need the points' answers: the projection
  // (`at`) and where the points' search will look, then the points' answers, each as
  // ProjectThenNear gives it. No point's answer lies beyond `furthest`.
  struct Projected {
    Vec3 p;
    float at = 0, d2 = 0, nearHint = 0, furthest = 0;
    size_t segment = ~size_t{0}, lo = 0, hi = 0;
    bool same = false;
  };
  Projected ProjectFirst(Vec3 p, float hint, float window, float back, float nearWindow,
                         Windows* kept = nullptr) const;
  void NearAfter(const Projected& first, const Vec3* qs, size_t n, float reachM, float* near) const;
  // Fills `runs` from the points (MakeLanePath does; again after moving points sideways).
  void Index();
};

// Lane of a route through street nodes, offset to the right of travel and rounded at every
// turn (a turn of any angle; the arc's tangents shrink on short legs). The oncoming lane of a
// route is the lane of its nodes reversed.
LanePath MakeLanePath(const std::vector<Vec3>& nodes, float laneOffsetM = kLaneOffsetM,
                      float cornerRadiusM = kCornerRadiusM, float spacingM = 2);

// Yaw in degrees (rotation about +y) of a direction in the ground plane; 0 faces +z.
float YawOf(Vec3 direction);

}  // namespace bl::scenes
