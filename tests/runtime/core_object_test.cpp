// Handles, deferred destroy, object tree and transforms.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "tests/support/engine_fixture.h"
#include "tests/support/recording_component.h"

namespace bl {
namespace {

using test::Journal;
using test::RecordingComponent;
using test::TestEngine;

// Compares each axis on its own, so a failure names the component that is off. The tolerance is an
// absolute distance, not relative to the size of the values.
void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// q and -q describe the same rotation, hence the absolute value of the dot product. For unit
// quaternions it is the cosine of half the angle between them, so a tolerance of 1e-4 lets through
// a difference of about 1.6 degrees.
void ExpectSameRotation(Quat a, Quat b, float tol = 1e-4f) {
  EXPECT_NEAR(std::fabs(QuatDot(a, b)), 1.0f, tol);
}

// ------------------------------------------------------------------------- handles, destroy

TEST(CoreObject, HandlesReadEmptyOnlyAfterTheDeferredDestroyAtTheEndOfTheFrame) {
  TestEngine eng;
  auto& root = eng.CreateObject("Root");
  auto& child = eng.CreateObject("Child", &root);
  auto& comp = child.AddComponent<RecordingComponent>();
  int updates = 0;
  comp.onUpdate = [&updates] { ++updates; };
  Ref<GameObject> rootRef(root), childRef(child);
  Ref<RecordingComponent> compRef(comp);
  // The request marks the whole subtree at once, but the objects stay in memory until the frame
  // ends. That is why the references root and child may still be read on the next lines, and must
  // not be after RunFrame.
  Destroy(&root);
  EXPECT_TRUE(root.destroyRequested());
  EXPECT_TRUE(child.destroyRequested());
  EXPECT_TRUE(rootRef && childRef && compRef) << "still there until the end of the frame";
  eng.RunFrame();
  EXPECT_EQ(updates, 1) << "it still updates in the frame it is destroyed";
  EXPECT_FALSE(rootRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(compRef);
  EXPECT_EQ(compRef.get(), nullptr);
  // An empty handle answers get() with null but throws when dereferenced, so code that skips the
  // check gets an exception instead of touching a destroyed object.
  EXPECT_THROW(compRef->updates++, EmptyRefError);
  // Destroying the root took the child with it, leaving no live object behind.
  EXPECT_EQ(eng.runtime().liveObjectCount(), 0u);
}

// Eight objects are made after the slot was freed, without relying on which of them takes it.
// After each one the old handle must stay empty and must not compare equal to the new one, so the
// slot alone cannot be a handle's identity.
TEST(CoreObject, AStaleHandleNeverResolvesToTheObjectThatReusesItsSlot) {
  TestEngine eng;
  Ref<GameObject> old(eng.CreateObject("Old"));
  Destroy(old.get());
  eng.RunFrame();
  for (int i = 0; i < 8; ++i) {
    auto& fresh = eng.CreateObject("New");
    EXPECT_FALSE(old);
    EXPECT_NE(Ref<GameObject>(fresh), old);
  }
}

// Handles read the table through a copy of where its slots are: after the table has grown many
// times over, old and new handles still find their objects, and an empty handle finds none.
TEST(CoreObject, HandlesStillResolveAfterTheTableHasGrown) {
  TestEngine eng;
  EXPECT_FALSE(Ref<GameObject>());
  std::vector<std::pair<Ref<GameObject>, GameObject*>> made;
  // The handles are taken while the table grows, so the early ones date from long before it has
  // its final size.
  for (int i = 0; i < 20000; ++i) {
    GameObject& o = eng.CreateObject("O");
    made.emplace_back(Ref<GameObject>(o), &o);
  }
  // One object among the early ones is destroyed, so the check also covers a handle that must read
  // null after the growth, not just those that must still find their object.
  Destroy(made[7].second);
  eng.RunFrame();
  // Mismatches are counted and checked once, since an expectation inside the loop could print up
  // to 20000 failures.
  int wrong = 0;
  for (size_t i = 0; i < made.size(); ++i)
    wrong += made[i].first.get() != (i == 7 ? nullptr : made[i].second);
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(Ref<GameObject>());
}

TEST(CoreObject, DestroyingOneComponentKeepsItsObjectAndSiblings) {
  TestEngine eng;
  Journal j;
  auto& obj = eng.CreateObject("A");
  auto& a = obj.AddComponent<RecordingComponent>(&j, "a");
  obj.AddComponent<RecordingComponent>(&j, "b");
  Ref<RecordingComponent> aRef(a);
  eng.RunFrame();
  j.clear();
  Destroy(&a);
  Destroy(&a);  // twice is harmless
  eng.RunFrame();
  EXPECT_FALSE(aRef);
  EXPECT_EQ(obj.components().size(), 1u);
  // Although a was destroyed twice, it has one OnDisable and one OnDestroyed. Its update, late
  // update and GUI hooks still ran in that frame, interleaved with b's, because the removal waits
  // for the end of the frame.
  EXPECT_EQ(j, (Journal{"a.OnUpdate", "b.OnUpdate", "a.OnLateUpdate", "b.OnLateUpdate", "a.OnGui",
                        "b.OnGui", "a.OnDisable", "a.OnDestroyed"}));
  EXPECT_EQ(obj.GetComponent<RecordingComponent>()->label, "b");
}

// An object remembers its last GetComponent answer; adding or removing any component must void
// it, a miss included.
TEST(CoreObject, GetComponentFollowsAddedAndRemovedComponents) {
  struct Other : Component {};
  // Derives from RecordingComponent, so a lookup for the base type can be answered by either
  // class, and the order of adding decides.
  struct Special : RecordingComponent {};
  TestEngine eng;
  auto& obj = eng.CreateObject("A");
  auto& other = obj.AddComponent<Other>();
  // This miss is itself an answer the object may remember, so the AddComponent that follows must
  // clear it or the next lookup would still return null.
  EXPECT_EQ(obj.GetComponent<RecordingComponent>(), nullptr);
  auto& a = obj.AddComponent<RecordingComponent>(nullptr, "a");
  EXPECT_EQ(obj.GetComponent<RecordingComponent>(), &a) << "after a miss";
  EXPECT_EQ(obj.GetComponent<Other>(), &other);
  EXPECT_EQ(obj.GetComponent<RecordingComponent>(), &a) << "asked in turn with another type";
  const GameObject& seen = obj;
  // The lookup through a const object, asking for a const type, must find the same component as
  // the plain one.
  EXPECT_EQ(seen.GetComponent<const RecordingComponent>(), &a);
  auto& special = obj.AddComponent<Special>();
  EXPECT_EQ(obj.GetComponent<Special>(), &special);
  EXPECT_EQ(obj.GetComponent<RecordingComponent>(), &a) << "the first that is one";
  // Removes the component that was the last answer for RecordingComponent. A remembered pointer
  // would dangle after the frame, so the lookup must search again and fall through to the derived
  // component.
  Destroy(&a);
  eng.RunFrame();
  EXPECT_EQ(obj.GetComponent<RecordingComponent>(), &special);
  Destroy(&special);
  eng.RunFrame();
  EXPECT_EQ(obj.GetComponent<RecordingComponent>(), nullptr);
  EXPECT_EQ(obj.GetComponent<Other>(), &other);
}

TEST(CoreObject, ADestroyRequestedDuringTheFlushIsCarriedOutInTheSameFlush) {
  TestEngine eng;
  auto& first = eng.CreateObject("First");
  auto& second = eng.CreateObject("Second");
  Ref<GameObject> secondRef(second);
  // Runs while the end-of-frame destruction is already under way, so this request joins the queue
  // being worked through. If that work covered just the requests present at its start, second
  // would live on until the next frame and its handle would still resolve here.
  first.AddComponent<RecordingComponent>().onDestroyed = [&] { Destroy(secondRef.get()); };
  Destroy(&first);
  eng.RunFrame();
  EXPECT_FALSE(secondRef);
}

TEST(CoreObject, ChildrenByIndexAndOutOfRangeIndexLogs) {
  TestEngine eng;
  auto& root = eng.CreateObject("Root");
  auto& a = eng.CreateObject("A", &root);
  auto& b = eng.CreateObject("B", &root);
  // A grandchild, which separates the two ways of looking: the count and the index see direct
  // children, so root has 2, while FindChild goes deeper and finds this one under A.
  eng.CreateObject("Deep", &a);
  EXPECT_EQ(root.childCount(), 2u);
  EXPECT_EQ(root.child(0), &a);
  EXPECT_EQ(root.child(1), &b);
  // With two children the valid indexes are 0 and 1. One past the end returns null and logs the
  // index, the name and the count.
  EXPECT_EQ(root.child(2), nullptr);
  EXPECT_TRUE(eng.LogHas("child index 2 is out of range for 'Root' (2 children)"));
  EXPECT_EQ(root.FindChild("Deep")->parent(), &a);
  EXPECT_EQ(root.FindChild("Nope"), nullptr);
}

TEST(CoreObject, ParentingUnderItselfOrItsOwnChildIsRefused) {
  TestEngine eng;
  auto& root = eng.CreateObject("Root");
  auto& child = eng.CreateObject("Child", &root);
  // Would make the root a descendant of its own child; a walk up the parents would then never end.
  // The refusal leaves both parent links as they were and logs one error per attempt.
  root.SetParent(&child);
  root.SetParent(&root);
  EXPECT_EQ(root.parent(), nullptr);
  EXPECT_EQ(child.parent(), &root);
  EXPECT_EQ(eng.ErrorCount(), 2u);
}

TEST(CoreObject, ReparentingUnderAnInactiveParentDisablesAndBackEnables) {
  TestEngine eng;
  Journal j;
  auto& off = eng.CreateObject("Off");
  off.SetActive(false);
  auto& obj = eng.CreateObject("Obj");
  obj.AddComponent<RecordingComponent>(&j, "c");
  j.clear();
  obj.SetParent(&off);
  EXPECT_FALSE(obj.activeInHierarchy());
  // Moving under an inactive parent does not touch the object's own flag, which is why moving it
  // back out is enough to enable it again.
  EXPECT_TRUE(obj.activeSelf());
  obj.SetParent(nullptr);
  // One disable and one enable, with no second OnSetUp: a change of parent counts as a change of
  // activity, not as a new object.
  EXPECT_EQ(j, (Journal{"c.OnDisable", "c.OnEnable"}));
  auto roots = eng.testScene().rootObjects();
  EXPECT_EQ(roots.size(), 2u);
  // An object brought back to the top level goes to the end of the list of roots.
  EXPECT_EQ(roots.back(), &obj);
}

// Whether an object is active is remembered between changes; every change to any ancestor's
// flag or to the tree must show at once, also to objects read just before it.
TEST(CoreObject, ActiveInHierarchyFollowsEveryAncestorChangeAtOnce) {
  TestEngine eng;
  auto& top = eng.CreateObject("Top");
  auto& mid = eng.CreateObject("Mid", &top);
  auto& leaf = eng.CreateObject("Leaf", &mid);
  auto& off = eng.CreateObject("Off");
  off.SetActive(false);
  auto& c = leaf.AddComponent<RecordingComponent>(nullptr, "c");
  struct Step {
    const char* what;
    std::function<void()> change;
    bool leafActive;
  };
  // The steps build on each other and must stay in this order. For example, "top on" leaves the
  // leaf inactive because mid was switched off in the step before, and "leaf to the top level"
  // makes it active because its inactive ancestor no longer applies.
  const Step steps[] = {
      {"top off", [&] { top.SetActive(false); }, false},
      {"mid off too", [&] { mid.SetActive(false); }, false},
      {"top on, mid still off", [&] { top.SetActive(true); }, false},
      {"mid on", [&] { mid.SetActive(true); }, true},
      {"mid under the inactive object", [&] { mid.SetParent(&off); }, false},
      {"that object on", [&] { off.SetActive(true); }, true},
      {"it off again", [&] { off.SetActive(false); }, false},
      {"leaf to the top level", [&] { leaf.SetParent(nullptr); }, true},
      {"leaf itself off", [&] { leaf.SetActive(false); }, false},
  };
  // Reads the answer before the first change, so that a remembered value exists and the first step
  // has to void it.
  EXPECT_TRUE(leaf.activeInHierarchy());
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.change();
    EXPECT_EQ(leaf.activeInHierarchy(), st.leafActive);
    // The component must follow the hierarchy in the same call that changed it, with no frame run
    // in between.
    EXPECT_EQ(c.isLive(), st.leafActive);
    EXPECT_EQ(leaf.activeInHierarchy(), st.leafActive) << "read twice";
  }
}

// ------------------------------------------------------------------------------- transforms

TEST(CoreTransform, WorldPoseComposesThroughRotatedAndScaledParents) {
  TestEngine eng;
  auto& parent = eng.CreateObject("Parent");
  parent.transform().SetLocalPosition({10, 0, 0});
  parent.transform().SetLocalRotation(Quat::AngleAxis(90, Vec3::Up()));
  parent.transform().SetLocalScale({2, 2, 2});
  auto& child = eng.CreateObject("Child", &parent);
  child.transform().SetLocalPosition({0, 0, 1});
  // +z turned 90° about y is +x; scaled by 2.
  ExpectNear(child.transform().position(), {12, 0, 0});
  ExpectSameRotation(child.transform().rotation(), Quat::AngleAxis(90, Vec3::Up()));
  ExpectNear(child.transform().lossyScale(), {2, 2, 2});
  ExpectNear(child.transform().forward(), {1, 0, 0});

  // The offset from the parent is (0, 4, 0). A turn about y leaves it as it is, and dividing by
  // the scale of 2 gives the local (0, 2, 0).
  child.transform().SetPosition({10, 4, 0});
  ExpectNear(child.transform().localPosition(), {0, 2, 0});
  ExpectNear(parent.transform().InverseTransformPoint({12, 0, 0}), {0, 0, 1});
  ExpectNear(parent.transform().TransformPoint({0, 0, 1}), {12, 0, 0});

  // To face the world's own way under a parent turned by 90 degrees, the child needs the opposite
  // turn of -90 as its local rotation.
  child.transform().SetRotation(Quat::Identity());
  ExpectSameRotation(child.transform().localRotation(), Quat::AngleAxis(-90, Vec3::Up()));
}

TEST(CoreTransform, ReparentingKeepsTheWorldPoseUnlessAskedNotTo) {
  TestEngine eng;
  auto& a = eng.CreateObject("A");
  a.transform().SetLocalPosition({5, 0, 0});
  a.transform().SetLocalRotation(Quat::AngleAxis(45, Vec3::Up()));
  auto& b = eng.CreateObject("B");
  b.transform().SetLocalPosition({0, 0, 3});
  b.transform().SetLocalScale({2, 2, 2});
  auto& obj = eng.CreateObject("Obj", &a);
  obj.transform().SetLocalPosition({1, 2, 3});
  Vec3 worldPos = obj.transform().position();
  Quat worldRot = obj.transform().rotation();

  obj.SetParent(&b);
  ExpectNear(obj.transform().position(), worldPos);
  ExpectSameRotation(obj.transform().rotation(), worldRot);
  // The object keeps its world size under a parent scaled by 2, so its local scale has to be
  // halved by the move.
  ExpectNear(obj.transform().lossyScale(), {1, 1, 1});

  obj.SetParent(nullptr);  // to the top level
  EXPECT_EQ(obj.parent(), nullptr);
  // Without a parent, local and world pose are the same thing, so the kept world pose can be read
  // directly from the local values.
  ExpectNear(obj.transform().localPosition(), worldPos);
  ExpectSameRotation(obj.transform().localRotation(), worldRot);

  // With false the local values stay and the world pose changes instead: b doubles the position
  // and adds 3 on z, so a local (x, y, z) lands at (2x, 2y, 2z + 3).
  obj.SetParent(&b, false);
  ExpectNear(obj.transform().localPosition(), worldPos);
  ExpectNear(obj.transform().position(), b.transform().TransformPoint(worldPos));
}

TEST(CoreTransform, LookAtRotateAndRotateAround) {
  TestEngine eng;
  auto& obj = eng.CreateObject("Obj");
  obj.transform().SetPosition({0, 0, 0});
  obj.transform().LookAt({10, 0, 0});
  ExpectNear(obj.transform().forward(), {1, 0, 0});
  obj.transform().LookAt({0, 0, 0});  // at its own position: unchanged
  ExpectNear(obj.transform().forward(), {1, 0, 0});

  // Own axes: after facing +x, turning 90° about own x (pitch) points forward down.
  obj.transform().Rotate({90, 0, 0});
  ExpectNear(obj.transform().forward(), {0, -1, 0});

  auto& orbit = eng.CreateObject("Orbit");
  orbit.transform().SetPosition({1, 0, 0});
  orbit.transform().RotateAround({0, 0, 0}, Vec3::Up(), 90);
  // A turn of 90 degrees about y takes +z to +x and therefore +x to -z, which carries the point
  // from (1, 0, 0) to (0, 0, -1).
  ExpectNear(orbit.transform().position(), {0, 0, -1});
  // The object's own facing turns along with its position, from +z to +x.
  ExpectNear(orbit.transform().forward(), {1, 0, 0});
}

TEST(CoreTransform, TheChangeStampRisesWhenTheObjectOrAnAncestorMoves) {
  TestEngine eng;
  auto& parent = eng.CreateObject("Parent");
  auto& child = eng.CreateObject("Child", &parent);
  uint64_t s0 = child.transform().changeStamp();
  child.transform().SetLocalPosition({1, 0, 0});
  uint64_t s1 = child.transform().changeStamp();
  EXPECT_GT(s1, s0);
  // The child's own local pose is untouched here. Its stamp must rise all the same, because its
  // world pose now differs and anything kept against the old stamp is out of date.
  parent.transform().SetLocalRotation(Quat::AngleAxis(10, Vec3::Up()));
  uint64_t s2 = child.transform().changeStamp();
  EXPECT_GT(s2, s1);
  EXPECT_EQ(child.transform().changeStamp(), s2) << "reading does not change it";
  eng.RunFrame();
  // A frame in which nothing moves must leave the stamp alone, or results kept against it would be
  // worked out again for nothing.
  EXPECT_EQ(child.transform().changeStamp(), s2);
}

// Group objects at the origin pass points through without the full product; the answers must
// still be the product's bit for bit, signed zeros included, and a group moved off the origin
// (or to -0) must stop taking the short way.
TEST(CoreTransform, AParentAtTheOriginGivesTheFullProductsAnswersBitForBit) {
  // Compares as integers, because == on floats treats -0 and +0 as equal and would hide the very
  // difference this test looks for.
  auto bits = [](Vec3 v) {
    uint32_t b[3];
    std::memcpy(b, &v, sizeof b);
    return std::array<uint32_t, 3>{b[0], b[1], b[2]};
  };
  // One step of Transform's product and of its inverse, for a parent with this pose.
  auto through = [](Vec3 pos, Vec3 p) { return Quat{} * Scale(Vec3{1, 1, 1}, p) + pos; };
  auto back = [](Vec3 pos, Vec3 p) {
    const Vec3 v = Quat{}.Inverse() * (p - pos);
    // The division by 1 stands for the parent's unit scale and keeps the step in the same form as
    // the full inverse.
    return Vec3{v.x / 1.0f, v.y / 1.0f, v.z / 1.0f};
  };
  // Chosen for the values where a short cut could differ from the arithmetic: negative zeros on
  // some or all axes, 1e-40, which is below the smallest normal float, and the very large 1e30.
  const Vec3 points[] = {{12.5f, 0, -3},        {-0.0f, 4, 0},   {0, -0.0f, -0.0f},
                         {-0.0f, -0.0f, -0.0f}, {1e-40f, -2, 7}, {-5, 1e30f, 0.25f}};
  // The group's offset, and the outer object's (an ancestor above the parent off the origin).
  const std::pair<Vec3, Vec3> offsets[] = {{{0, 0, 0}, {0, 0, 0}},
                                           {{-0.0f, 0, 0}, {0, 0, 0}},
                                           {{3, 0, 0}, {0, 0, 0}},
                                           {{0, 0, 0}, {0, 0, -7.5f}},
                                           {{0, 0, 0}, {0, -0.0f, 0}}};
  for (const auto& [offset, outerOffset] : offsets) {
    // A fresh engine for each pair of offsets, so no remembered pose from the previous pair can
    // affect the next.
    TestEngine eng;
    auto& outer = eng.CreateObject("Outer");
    auto& group = eng.CreateObject("Group", &outer);
    auto& child = eng.CreateObject("Child", &group);
    // Moved away and back, so the short way is earned again, not left over from creation.
    group.transform().SetLocalPosition({1, 2, 3});
    group.transform().SetLocalPosition(offset);
    outer.transform().SetLocalPosition(outerOffset);
    // Only an offset of all-zero bits counts as plain. {-0, 0, 0} equals the origin as a number
    // but must not qualify, and neither does {3, 0, 0}; the outer object's offset plays no part in
    // the group's answer.
    EXPECT_EQ(group.transform().plain(), bits(offset) == bits(Vec3{}));
    for (const Vec3 p : points) {
      SCOPED_TRACE(testing::Message() << offset.x << "," << offset.y << " " << outerOffset.y << ","
                                      << outerOffset.z << " " << p.x << "," << p.y << "," << p.z);
      child.transform().SetLocalPosition(p);
      // Going out to the world, the group's step is applied first and the outer object's second.
      EXPECT_EQ(bits(child.transform().position()), bits(through(outerOffset, through(offset, p))));
      child.transform().SetPosition(p);
      // Going back in, the order is reversed: the outer object's step is undone first, then the
      // group's. The child is set by world position here, so this checks the inverse path
      // separately from the forward one.
      EXPECT_EQ(bits(child.transform().localPosition()), bits(back(offset, back(outerOffset, p))));
    }
  }
}

}  // namespace
}  // namespace bl
