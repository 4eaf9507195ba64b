// Walkers following paths at their speed while enabled.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/path.h"
#include "tests/support/engine_fixture.h"

namespace bl::test {
namespace {

class WalkerTest : public ::testing::Test {
 protected:
  // Describes the path by child objects in walking order; the corner test fills the component's
  // `points` instead, so both ways are covered.
  PathObject& StraightPath(const char* name, Vec3 from, Vec3 to) {
    GameObject& p = eng.CreateObject(name);
    for (Vec3 point : {from, to}) eng.CreateObject("Point", &p).transform().SetPosition(point);
    return p.AddComponent<PathObject>();
  }
  PathWalker& Walker(Vec3 at, float speed) {
    GameObject& w = eng.CreateObject("Passenger");
    w.transform().SetPosition(at);
    auto& walker = w.AddComponent<PathWalker>();
    walker.speedMps = speed;
    return walker;
  }
  TestEngine eng;
};

TEST_F(WalkerTest, ItReachesTheEndOfA10MPathIn10OverSpeedSecondsAndStops) {
  for (float speed : {1.4f, 2.0f, 5.0f}) {
    SCOPED_TRACE(speed);
    PathObject& path = StraightPath("Path", {0, 0, 0}, {10, 0, 0});
    PathWalker& w = Walker({0, 0, 0}, speed);
    int ends = 0;
    w.onReachedEnd.push_back([&] { ++ends; });
    w.AssignPath(&path);
    int frames = 0;
    // The cap of 6000 frames, 100 seconds at 60 a second, turns a walker that never arrives into a
    // failure instead of a hang.
    while (!w.finished() && frames < 6000) {
      eng.RunFrame();
      ++frames;
    }
    // At 1.4 m/s this is 10 / 1.4 * 60 = 428.6, rounded to 429 frames; at 2 it is 300 and at 5 it
    // is 120. One frame of leeway covers rounding in the summed steps.
    const int expected = static_cast<int>(std::lround(10 / speed * 60));
    EXPECT_NEAR(frames, expected, 1);
    // Compared exactly: the last step has to end on the point, neither short of it nor past it.
    EXPECT_EQ(w.transform().position(), (Vec3{10, 0, 0}));
    eng.RunSeconds(1);
    EXPECT_EQ(w.transform().position(), (Vec3{10, 0, 0}));
    EXPECT_EQ(ends, 1);
    Destroy(&path.gameObject());
    // The callback refers to `ends`, which goes out of scope with this round, so the walker is
    // removed before the next one begins.
    Destroy(&w.gameObject());
    eng.RunFrame();
  }
}

TEST_F(WalkerTest, DisabledHalfwayItStaysPutAndGoesOnWhenEnabled) {
  PathObject& path = StraightPath("Path", {0, 0, 0}, {10, 0, 0});
  PathWalker& w = Walker({0, 0, 0}, 2);
  w.AssignPath(&path);
  eng.RunSeconds(2.5);
  w.SetEnabled(false);
  const Vec3 halfway = w.transform().position();
  EXPECT_NEAR(halfway.x, 5, 0.05f);
  eng.RunSeconds(5);
  EXPECT_EQ(w.transform().position(), halfway);
  EXPECT_FALSE(w.finished());
  w.SetEnabled(true);
  // The remaining 5 m take 2.5 seconds at 2 m/s; the extra tenth allows for rounding.
  eng.RunSeconds(2.6);
  EXPECT_TRUE(w.finished());
}

TEST_F(WalkerTest, ItTurnsEachCornerFacingTheWayItWalks) {
  GameObject& p = eng.CreateObject("Path");
  auto& path = p.AddComponent<PathObject>();
  p.transform().SetPosition({100, 0, 0});
  // With the object at x = 100 the world points are (100,0,0), (100,0,4) and (104,0,4). After 2
  // seconds at 1 m/s the walker is at z = 2; after 5 it has done the 4 m leg and 1 m of the next,
  // so x = 101.
  path.points = {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}};  // local to the path object
  PathWalker& w = Walker({100, 0, 0}, 1);
  w.AssignPath(&path);
  eng.RunSeconds(2);
  EXPECT_NEAR(w.transform().position().z, 2, 0.05f);
  EXPECT_NEAR(w.transform().forward().z, 1, 1e-4f);
  eng.RunSeconds(3);  // round the corner, heading +x
  EXPECT_NEAR(w.transform().position().x, 101, 0.05f);
  EXPECT_NEAR(w.transform().forward().x, 1, 1e-4f);
  EXPECT_EQ(w.nextPointIndex(), 2u);
  // A walker that does not face its way keeps its rotation.
  PathWalker& plain = Walker({100, 0, 0}, 1);
  plain.faceDirection = false;
  plain.AssignPath(&path);
  // Long enough to pass the corner, where a turning walker would have changed its rotation.
  eng.RunSeconds(5);
  EXPECT_EQ(plain.transform().rotation(), Quat::Identity());
}

TEST_F(WalkerTest, APathIsAssignedByTheNameOfItsObject) {
  StraightPath("BusPathPick", {0, 0, 0}, {3, 0, 0});
  PathWalker& w = Walker({0, 0, 0}, 3);
  EXPECT_TRUE(w.AssignPathByName("BusPathPick"));
  eng.RunSeconds(1.1);
  EXPECT_TRUE(w.finished());
  EXPECT_EQ(w.path()->name(), "BusPathPick");

  EXPECT_FALSE(w.AssignPathByName("NoSuchPath"));
  EXPECT_TRUE(eng.LogHas("no path object named 'NoSuchPath'"));
  eng.CreateObject("JustAnObject");
  // The object exists but has no PathObject, which must fail just like an unknown name.
  EXPECT_FALSE(w.AssignPathByName("JustAnObject"));
}

TEST_F(WalkerTest, WithoutAPathOrPointsItStandsStill) {
  PathWalker& w = Walker({1, 0, 0}, 3);
  eng.RunFrames(10);
  EXPECT_EQ(w.transform().position(), (Vec3{1, 0, 0}));
  auto& empty = eng.CreateObject("Empty").AddComponent<PathObject>();
  w.AssignPath(&empty);
  eng.RunFrames(10);
  EXPECT_EQ(w.transform().position(), (Vec3{1, 0, 0}));
  // An empty path does not count as reached, so code waiting for the end is not told of an
  // arrival.
  EXPECT_FALSE(w.finished());
  EXPECT_TRUE(eng.LogHas("has no points"));
}

}  // namespace
}  // namespace bl::test
