// The physics takes an object's world pose in one walk up its parents; it must be exactly the
// pose Transform reports, or bodies and colliders would sit a rounding error from their objects.
#include "runtime/physics_convert.h"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

namespace bl::rt {
namespace {

TEST(PhysicsConvert, WorldPoseIsBitForBitTheTransformsOwnAtEveryDepth) {
  struct Link {
    Vec3 position, euler, scale;
  };
  const Link links[] = {
      {{12.5f, -3, 7.25f}, {10, 35, -5}, {1, 1, 1}},
      {{-0.3f, 1.7f, 40}, {0, -120, 0}, {2, 0.5f, 3}},
      {{1e3f, 0.1f, -2e3f}, {89, 0, 33}, {-1, 1, 1}},
      {{0.01f, 0.02f, 0.03f}, {-45, 170, 12}, {0.25f, 4, 1}},
      {{5, 5, 5}, {3, 3, 3}, {1, 1, 1}},
  };
  for (int depth = 0; depth <= 20; depth += depth < 5 ? 1 : 15) {
    SCOPED_TRACE(depth);
    test::TestEngine eng;
    GameObject* o = nullptr;
    for (int i = 0; i <= depth; ++i) {
      const Link& l = links[i % 5];
      o = &eng.CreateObject("Link", o);
      o->transform().SetLocalPosition(l.position);
      o->transform().SetLocalRotation(Quat::Euler(l.euler));
      o->transform().SetLocalScale(l.scale);
    }
    const btTransform got = WorldPose(*o);
    EXPECT_EQ(WorldPosition(*o), o->transform().position());
    const btVector3 p = ToBt(o->transform().position());
    const btMatrix3x3 m(ToBt(o->transform().rotation()));
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(got.getOrigin()[k], p[k]) << k;
      for (int j = 0; j < 3; ++j) EXPECT_EQ(got.getBasis()[k][j], m[k][j]) << k << j;
    }
  }
}

}  // namespace
}  // namespace bl::rt
