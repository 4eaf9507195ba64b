// The exact overlap tests behind trigger detection.
#include "runtime/physics_overlap.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <gtest/gtest.h>

#include <random>

namespace bl::rt {
namespace {

// Builds a box from its centre and half extents. The roll about z applies first and the yaw about
// y second, because the right-hand quaternion acts first.
WorldBox Box(btVector3 c, btVector3 half, btScalar yawDeg = 0, btScalar rollDeg = 0) {
  btMatrix3x3 m(btQuaternion(btVector3(0, 1, 0), yawDeg * SIMD_RADS_PER_DEG) *
                btQuaternion(btVector3(0, 0, 1), rollDeg * SIMD_RADS_PER_DEG));
  return {c, m, half};
}

TEST(OverlapTest, BoxPairsOverlapOnlyWhereTheOrientedShapesMeet) {
  struct Case {
    const char* what;
    WorldBox a, b;
    bool overlap;
  };
  const btVector3 unit(0.5f, 0.5f, 0.5f);
  // Touching counts as overlap. A unit box rolled by 45 degrees reaches 0.707 along x and y, so at
  // (1.15, 1.15) its bounds start at 0.443, inside the other's 0.5. Along the diagonal, though,
  // the centres are 1.626 apart and the boxes cover just 0.707 + 0.5 = 1.207. The crossed bars are
  // each 0.2 thick: 0.25 apart they miss, 0.15 apart they meet.
  const Case cases[] = {
      {"same place", Box({0, 0, 0}, unit), Box({0, 0, 0}, unit), true},
      {"faces touching", Box({0, 0, 0}, unit), Box({1, 0, 0}, unit), true},
      {"a hair apart", Box({0, 0, 0}, unit), Box({1.001f, 0, 0}, unit), false},
      {"one inside the other", Box({0, 0, 0}, {5, 5, 5}), Box({1, 1, 1}, unit), true},
      // Axis-aligned bounds overlap here, the boxes do not: a face axis of the turned box
      // separates them.
      {"turned corner short of a face", Box({0, 0, 0}, unit), Box({1.15f, 1.15f, 0}, unit, 0, 45),
       false},
      {"turned corner into a face", Box({0, 0, 0}, unit), Box({1.15f, 0, 0}, unit, 0, 45), true},
      {"crossed bars one above the other", Box({0, 0, 0}, {2, 0.1f, 0.1f}, 45, 0),
       Box({0, 0.25f, 0}, {2, 0.1f, 0.1f}, -45, 0), false},
      {"crossed bars touching", Box({0, 0, 0}, {2, 0.1f, 0.1f}, 45, 0),
       Box({0, 0.15f, 0}, {2, 0.1f, 0.1f}, -45, 0), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Overlaps(c.a, c.b), c.overlap) << c.what;
    // The answer must not depend on which box comes first.
    EXPECT_EQ(Overlaps(c.b, c.a), c.overlap) << c.what << " (swapped)";
  }
}

// Edge-edge separations are hard to build by hand; compare with Bullet's GJK distance on many
// random pairs instead (skipping pairs that nearly touch, where either answer is fair).
TEST(OverlapTest, BoxPairsAgreeWithBulletsDistanceOnRandomPoses) {
  // A fixed seed repeats the same pairs on each run, so a reported pair number can be found again.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-2.5f, 2.5f), ext(0.1f, 1.5f), ang(-SIMD_PI, SIMD_PI);
  auto randomPose = [&] {
    btQuaternion q(btVector3(pos(rng), pos(rng), pos(rng)).normalized(), ang(rng));
    return btTransform(q, btVector3(pos(rng), pos(rng), pos(rng)));
  };
  int compared = 0, overlapping = 0;
  for (int i = 0; i < 3000; ++i) {
    btVector3 ha(ext(rng), ext(rng), ext(rng)), hb(ext(rng), ext(rng), ext(rng));
    btTransform ta = randomPose(), tb = randomPose();
    btBoxShape sa(ha), sb(hb);
    // Bullet pads shapes with a collision margin; at zero its distance is that of the sharp-edged
    // boxes Overlaps works on.
    sa.setMargin(0);
    sb.setMargin(0);
    btVoronoiSimplexSolver simplex;
    // GJK alone measures separated shapes. The penetration solver supplies a negative distance for
    // overlapping ones, which the expected answer relies on.
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(&sa, &sb, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ta;
    input.m_transformB = tb;
    btPointCollector result;
    gjk.getClosestPoints(input, result, nullptr);
    if (!result.m_hasResult || std::fabs(result.m_distance) < 0.02f) continue;
    bool expected = result.m_distance < 0;
    WorldBox a{ta.getOrigin(), ta.getBasis(), ha}, b{tb.getOrigin(), tb.getBasis(), hb};
    ASSERT_EQ(Overlaps(a, b), expected) << "pair " << i << " distance " << result.m_distance;
    ++compared;
    overlapping += expected;
  }
  // These limits keep the test from passing on nothing: most pairs must survive the skipping, and
  // both answers must come up often.
  EXPECT_GT(compared, 2500);
  EXPECT_GT(overlapping, 300);
  EXPECT_GT(compared - overlapping, 300);
}

TEST(OverlapTest, SpheresMeetBoxesAndSpheresByDistanceToTheNearestPoint) {
  WorldBox box = Box({0, 0, 0}, {1, 1, 1}, 30);
  // Turns offsets along the box's own axes into world directions, so the distances below can be
  // read as if the box were not turned.
  btMatrix3x3 m = box.axes;
  // Along the box's turned x axis: the face is 1 away.
  EXPECT_TRUE(Overlaps(box, WorldSphere{m * btVector3(1.4f, 0, 0), 0.5f}));
  // The centre is 1.6 - 1 = 0.6 from the face, more than the radius of 0.5; at 1.4 it was 0.4.
  EXPECT_FALSE(Overlaps(box, WorldSphere{m * btVector3(1.6f, 0, 0), 0.5f}));
  // Off a corner the distance is to the corner, not to the face planes.
  EXPECT_FALSE(Overlaps(box, WorldSphere{m * btVector3(1.4f, 1.4f, 1.4f), 0.6f}));
  // The corner is at (1, 1, 1), so the distance is 0.3 * sqrt(3) = 0.52, within 0.6; at 1.4 it was
  // 0.69.
  EXPECT_TRUE(Overlaps(box, WorldSphere{m * btVector3(1.3f, 1.3f, 1.3f), 0.6f}));
  // A centre inside the box has distance zero, so even a tiny sphere overlaps.
  EXPECT_TRUE(Overlaps(box, WorldSphere{{0, 0, 0}, 0.1f}));

  // The radii add up to exactly the distance of 2, and touching counts here too.
  EXPECT_TRUE(Overlaps(WorldSphere{{0, 0, 0}, 1}, WorldSphere{{2, 0, 0}, 1}));
  EXPECT_FALSE(Overlaps(WorldSphere{{0, 0, 0}, 1}, WorldSphere{{2.01f, 0, 0}, 1}));
}

TEST(OverlapTest, BoundsOfATurnedBoxEncloseItsCorners) {
  btVector3 mn, mx;
  BoundsOf(Box({10, 0, 0}, {1, 1, 1}, 45), mn, mx);
  // Turned by 45 degrees about y, the half extents along x add up to cos 45 + sin 45 = sqrt(2).
  // The y extent stays 1, since y is the turning axis.
  EXPECT_NEAR(mx.x(), 10 + std::sqrt(2.0f), 1e-4f);
  EXPECT_NEAR(mn.x(), 10 - std::sqrt(2.0f), 1e-4f);
  EXPECT_NEAR(mx.y(), 1, 1e-4f);
}

}  // namespace
}  // namespace bl::rt
