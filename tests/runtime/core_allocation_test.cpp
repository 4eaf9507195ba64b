// Steady-state frames allocate nothing: updates, sequence resumes, waits and the GUI pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "platform/sequence.h"
#include "tests/support/engine_fixture.h"

// GCC says it is under AddressSanitizer with a macro, clang with a feature test.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BL_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(BL_UNDER_ASAN)
#define BL_COUNT_ALLOCATIONS 0
#else
#define BL_COUNT_ALLOCATIONS 1
#endif

#if BL_COUNT_ALLOCATIONS
namespace {
long g_allocations = 0;
}
// Replaces the program-wide operator new, so allocations inside library containers and engine code
// count too. A request for 0 bytes becomes 1, because malloc(0) may return null and that would be
// thrown as bad_alloc.
void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory now comes from malloc, so both forms of delete must hand it to free. Frees are not
// counted: a frame that allocates and releases still fails the test.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace bl {
namespace {

class Busy : public Component {
 public:
  int n = 0;
  void OnUpdate() override { ++n; }
  void OnLateUpdate() override { ++n; }
  void OnGui(Gui&) override { ++n; }
  Sequence EveryFrame() {
    for (;;) co_await NextFrame();
  }
  // Passes through three kinds of wait per round, so the timed, real-time and end-of-frame resumes
  // all fall inside the measured span.
  Sequence EveryTenth() {
    for (;;) {
      co_await Wait(0.1);
      co_await WaitReal(0.05);
      co_await EndOfFrame();
    }
  }
};

// Steps nothing and reports no steps, which keeps the physics library's own allocations out of the
// count.
class QuietPhysics final : public rt::PhysicsWorld {
 public:
  void Advance(double, std::vector<rt::TriggerEntry>&) override {}
  uint64_t stepCount() const override { return 0; }
};

TEST(CoreAllocation, SteadyStateFramesAllocateNothing) {
#if !BL_COUNT_ALLOCATIONS
  GTEST_SKIP() << "allocation counting is off under AddressSanitizer";
#else
  test::TestEngine eng;
  eng.runtime().ReplacePhysicsWorld(std::make_unique<QuietPhysics>());
  for (int i = 0; i < 100; ++i) {
    auto& b = eng.CreateObject("Busy").AddComponent<Busy>();
    b.StartSequence("EveryFrame", b.EveryFrame());
    b.StartSequence("EveryTenth", b.EveryTenth());
  }
  eng.RunSeconds(1);  // warm-up: lists and scratch arrays reach their sizes
  // Read after the warm-up, so just the growth over the next two seconds is judged.
  long before = g_allocations;
  eng.RunSeconds(2);
  EXPECT_EQ(g_allocations - before, 0);
#endif
}

}  // namespace
}  // namespace bl
