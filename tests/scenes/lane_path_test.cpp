// The quick ways of reading a lane give the answers of the plain ones, to the bit: traffic, the
// street life and the autopilot use them every frame, and a level must play out the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "scenes/city_map.h"

namespace bl::scenes {
namespace {

// Corners of every kind, and legs that run close by each other (a projection could jump).
LanePath Winding() {
  return MakeLanePath({{0, 0, 0},
                       {0, 0, 200},
                       {150, 0, 200},
                       {150, 0, 40},
                       {60, 0, 40},
                       {60, 0, 300},
                       {-20, 0, 330}});
}

TEST(LanePath, ItsIndexChangesNoProjection) {
  const LanePath lane = Winding();
  ASSERT_FALSE(lane.runs.empty());
  LanePath plain = lane;
  plain.runs.clear();  // projects by looking at every segment
  struct Window {
    float hint, window;
  };
  // The last window lies beyond the lane's end: both answer with the hint.
  const Window windows[] = {{-1, 60},  {0, 60},   {95, 80},  {180, 40},
                            {410, 60}, {700, 20}, {900, 80}, {lane.length() + 10, 60}};
  int differ = 0, total = 0;
  for (float x = -45; x < 210; x += 3.7f)
    for (float z = -35; z < 345; z += 4.1f)
      for (const Window& w : windows) {
        const Vec3 p{x, 1.5f, z};
        const float fast = lane.Project(p, w.hint, w.window);
        const float slow = plain.Project(p, w.hint, w.window);
        // Asked for a point within 5 m: the same one when it is, none when it is further.
        const float near = lane.ProjectNear(p, w.hint, w.window, 5);
        Vec3 off = p - lane.PointAt(slow);
        off.y = 0;
        const float away = off.Magnitude();
        const bool nearOk = w.hint > lane.length() || away < 4.99f ? near == slow
                            : away > 5.01f                         ? near < 0
                                                                   : true;
        // A projection and then points from the hint it leads to, the first point at p.
        const Vec3 trio[3] = {p, p + Vec3{2.5f, 0, -1}, p - Vec3{4, 0, 3}};
        for (const float back : {20.0f, 90.0f}) {
          float after[3];
          const float at = lane.ProjectThenNear(p, w.hint, w.window, back, trio, 3, 60, 5, after);
          if (at != fast && ++differ <= 5) ADD_FAILURE() << "projection then near: " << at;
          // Split in two it says how far on the points' answers can lie.
          const LanePath::Projected first = lane.ProjectFirst(p, w.hint, w.window, back, 60);
          float split[3];
          lane.NearAfter(first, trio, 3, 5, split);
          if ((first.at != at || !std::equal(after, after + 3, split) ||
               *std::max_element(after, after + 3) > first.furthest) &&
              ++differ <= 5)
            ADD_FAILURE() << "in two parts: " << first.at << " answers up to " << first.furthest;
          for (int k = 0; k < 3; ++k)
            if (after[k] != lane.ProjectNear(trio[k], std::max(0.0f, at - back), 60, 5) &&
                ++differ <= 5)
              ADD_FAILURE() << "point " << k << " after the projection, back " << back << " near ("
                            << x << ", " << z << ")";
        }
        if ((fast != slow || !nearOk) && ++differ <= 5)
          ADD_FAILURE() << "(" << x << ", " << z << ") hint " << w.hint << " window " << w.window
                        << ": " << fast << " and near " << near << " instead of " << slow << " ("
                        << away << " m away)";
        ++total;
      }
  EXPECT_EQ(differ, 0) << "of " << total;
}

TEST(LanePath, SearchWindowsFoundFromTheLastOnesAreTheSame) {
  const LanePath lane = Winding();
  const float len = lane.length();
  // Whatever the windows held: a fresh start, far beyond the path, or a search far off.
  const LanePath::Windows starts[] = {{}, {{5000, 5000}, {5000, 5000}}, {{3, 400}, {0, 1}}};
  for (const LanePath::Windows& start : starts) {
    LanePath::Windows kept = start;
    float hint = -1;
    int differ = 0, k = 0;
    for (float a = 0; a < len + 30; a += 0.9f, ++k) {
      // On along the lane, jumping now and then, a little off the lane's line.
      const float at = k % 97 == 0 ? std::fmod(a * 7.3f, len) : a;
      const Vec3 p = lane.PointAt(at) + Vec3{1.2f, 0, -0.7f};
      const Vec3 qs[3] = {p - Vec3{0, 0, 6.5f}, p, p + Vec3{6.5f, 0, 0}};
      float fresh[3], again[3];
      const float want = lane.ProjectThenNear(p, hint, 80, 20, qs, 3, 60, 4.3f, fresh);
      const float got = lane.ProjectThenNear(p, hint, 80, 20, qs, 3, 60, 4.3f, again, &kept);
      if ((got != want || !std::equal(fresh, fresh + 3, again)) && ++differ <= 5)
        ADD_FAILURE() << "at " << at << " hint " << hint << ": " << got << " for " << want;
      // The bounds kept are a binary search's.
      auto lower = [&](float v) {
        return static_cast<size_t>(std::lower_bound(lane.s.begin(), lane.s.end(), v) -
                                   lane.s.begin());
      };
      auto upper = [&](float v) {
        return static_cast<size_t>(std::upper_bound(lane.s.begin(), lane.s.end(), v) -
                                   lane.s.begin());
      };
      const float nearHint = std::max(0.0f, want - 20);
      if (hint >= 0 && (kept.lo[0] != lower(hint - 5) || kept.hi[0] != upper(hint + 80)) &&
          ++differ <= 5)
        ADD_FAILURE() << "window from " << hint;
      if ((kept.lo[1] != lower(nearHint - 5) || kept.hi[1] != upper(nearHint + 60)) &&
          ++differ <= 5)
        ADD_FAILURE() << "near window from " << nearHint;
      hint = k % 31 == 0 ? -1 : std::max(0.0f, want - 20);
    }
    EXPECT_EQ(differ, 0);
  }
}

TEST(LanePath, LookingUpFromACursorFindsWhatASearchFinds) {
  const LanePath lane = Winding();
  const float len = lane.length();
  struct Walk {
    const char* name;
    std::vector<float> at;
  };
  std::vector<Walk> walks{{"on in small steps past the end", {}},
                          {"back in small steps from beyond the end", {}},
                          {"jumping about", {5, 700, 3, len, -4, len + 20, 0, 351.2f, 350, 2}},
                          {"from point to point", lane.s}};
  for (float a = -1; a < len + 3; a += 0.37f) walks[0].at.push_back(a);
  for (float a = len + 3; a > -1; a -= 0.53f) walks[1].at.push_back(a);
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.name);
    size_t cursor = 0;
    for (float a : w.at) {
      EXPECT_EQ(lane.PointAt(a, cursor), lane.PointAt(a)) << a;
      EXPECT_EQ(lane.DirectionAt(a, cursor), lane.DirectionAt(a)) << a;
    }
  }
}

TEST(LanePath, ANotANumberDistanceReadsThePathsStart) {
  const LanePath lane = Winding();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  size_t cursor = 3;
  EXPECT_EQ(lane.PointAt(nan), lane.points.front());
  EXPECT_EQ(lane.PointAt(nan, cursor), lane.points.front());
}

}  // namespace
}  // namespace bl::scenes
