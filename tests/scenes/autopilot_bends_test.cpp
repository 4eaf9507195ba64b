// The autopilot's bend limit, which remembers each pair of segments' corner speed, answers as
// the plain search over the lane's directions does, to the bit: levels must drive the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "scenes/autopilot.h"
#include "scenes/city_map.h"

namespace bl::scenes {
namespace {

// The search as written before the memo: two directions read at each point ahead.
float PlainBendKmh(const LanePath& lane, float s, float target) {
  constexpr float kLateralMps2 = 1.8f, kDecelMps2 = 1.2f, kStepM = 3, kChordM = 4;
  size_t atA = 0, atB = 0;
  for (float d = 0; d <= 48; d += kStepM) {
    Vec3 a = lane.DirectionAt(s + d, atA), b = lane.DirectionAt(s + d + kChordM, atB);
    float turn = std::acos(std::clamp(Dot(a, b), -1.0f, 1.0f));
    if (turn < 0.02f) continue;
    float cornerMps = std::sqrt(kLateralMps2 * kChordM / turn);
    float allowedMps = std::sqrt(cornerMps * cornerMps + 2 * kDecelMps2 * d);
    target = std::min(target, allowedMps * 3.6f);
  }
  return target;
}

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

std::shared_ptr<const LanePath> Lane(LanePath path) {
  return std::make_shared<const LanePath>(std::move(path));
}

// Corners of many angles over hills, a hairpin, tight pieces of uneven length and a point
// repeated (a segment of no length has no direction).
std::vector<std::shared_ptr<const LanePath>> Lanes() {
  LanePath hilly =
      MakeLanePath({{0, 0, 0}, {0, 0, 120}, {90, 0, 150}, {90, 0, 20}, {70, 0, 20}, {70, 0, 200}});
  for (size_t i = 0; i < hilly.points.size(); ++i)
    hilly.points[i].y = 3 * std::sin(static_cast<float>(i) * 0.37f);
  hilly.Index();
  LanePath uneven;
  const float steps[] = {0.3f, 5, 0.7f, 0.7f, 9, 0.2f, 0, 2.5f, 4, 0.1f, 6};
  Vec3 p{};
  float s = 0, heading = 0;
  for (int k = 0; k < 40; ++k) {
    const float step = steps[k % 11];
    heading += 0.09f * static_cast<float>(k % 5) - 0.12f;
    p = p + Vec3{std::sin(heading), 0, std::cos(heading)} * step;
    s += step;
    uneven.points.push_back(p);
    uneven.s.push_back(s);
  }
  uneven.s.front() = 0;
  // A long straight of 2 m pieces, one of 3.5 m, then a sharp turn: the turn is met only by
  // chords starting in the last half metre before the long piece.
  LanePath late;
  for (int k = 0; k <= 50; ++k) late.points.push_back({0, 0, 2.0f * static_cast<float>(k)});
  late.points.push_back({0, 0, 103.5f});
  late.points.push_back({6, 0, 105});
  late.points.push_back({12, 0, 105});
  for (size_t k = 0; k < late.points.size(); ++k)
    late.s.push_back(k == 0 ? 0
                            : late.s.back() + (late.points[k] - late.points[k - 1]).Magnitude());
  LanePath two;
  two.points = {{0, 0, 0}, {0, 0, 10}};
  two.s = {0, 10};
  LanePath one;
  one.points = {{1, 0, 1}};
  one.s = {0};
  return {
      Lane(std::move(hilly)), Lane(std::move(uneven)),
      Lane(std::move(late)),  Lane(MakeLanePath({{0, 0, 0}, {0, 0, 60}, {8, 0, 60}, {8, 0, 0}})),
      Lane(std::move(two)),   Lane(std::move(one))};
}

TEST(AutopilotBends, TheRememberedCornersGiveThePlainSearchsSpeeds) {
  const auto lanes = Lanes();
  BendLimit limit;  // one limit across every lane, changed often, as after a level reload
  int bends = 0;
  for (int round = 0; round < 2; ++round) {  // the second round reads what the first kept
    for (size_t k = 0; k < lanes.size(); ++k) {
      const LanePath& lane = *lanes[k];
      for (float s = -60; s < lane.length() + 60; s += 0.0731f) {
        for (float limitKmh : {34.0f, 8.0f, 120.0f}) {
          const float want = PlainBendKmh(lane, s, limitKmh);
          ASSERT_EQ(Bits(limit.Kmh(lanes[k], s, limitKmh)), Bits(want))
              << "lane " << k << " at " << s << " limit " << limitKmh;
          bends += want < limitKmh;
        }
        // Now and then another lane in between.
        if (Bits(s) % 7 == 0) limit.Kmh(lanes[(k + 1) % lanes.size()], s, 34);
      }
    }
  }
  EXPECT_GT(bends, 1000);  // the lanes do bend: the comparison covers corners
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), -0.0f};
  for (const auto& lane : lanes)
    for (float s : odd) EXPECT_EQ(Bits(limit.Kmh(lane, s, 34)), Bits(PlainBendKmh(*lane, s, 34)));
}

}  // namespace
}  // namespace bl::scenes
