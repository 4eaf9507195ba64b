#pragma once
// Timed step sequences as C++20 coroutines.
//
//   Sequence Door::Open() { Play("open"); co_await Wait(2); Play("idle"); }
//   StartSequence("Open", Open());
//
// The first step runs at once, up to the first wait. A sequence runs on the component that
// starts it, carries the name it was started under, and ends when that component's object is
// deactivated or destroyed (not when the component is switched off), or when the object of the
// component that defined it is destroyed. Take arguments by value: the caller's frame is gone
// when the sequence resumes.
#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>

#include "platform/object.h"

namespace bl {

enum class WaitKind { None, Scaled, Real, NextFrame, EndOfFrame };

struct WaitRequest {
  WaitKind kind = WaitKind::None;
  double seconds = 0;
};

class Sequence {
 public:
  struct promise_type {
    Ref<Component> definer;  // the component whose operation defines the sequence, if any
    WaitRequest wait;
    std::exception_ptr error;

    promise_type() = default;
    // Member coroutines of components: the first parameter is the defining component.
    template <class C, class... A>
    requires std::is_base_of_v<Component, std::remove_cvref_t<C>> promise_type(C& self, A&&...)
        : definer(static_cast<Component*>(&self)) {}

    Sequence get_return_object() {
      return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Sequence() = default;
  explicit Sequence(Handle h) : handle_(h) {}
  Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() {
    if (handle_) handle_.destroy();
  }
  // The runtime takes ownership of the coroutine when the sequence is started.
  Handle release() { return std::exchange(handle_, {}); }
  bool valid() const { return static_cast<bool>(handle_); }

 private:
  Handle handle_{};
};

struct WaitAwaiter {
  WaitRequest request;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept { h.promise().wait = request; }
  void await_resume() const noexcept {}
};

// Wait `seconds` of scaled game time (a time scale of 0 holds it).
inline WaitAwaiter Wait(double seconds) { return {{WaitKind::Scaled, seconds}}; }
// Wait `seconds` of real time, whatever the time scale.
inline WaitAwaiter WaitReal(double seconds) { return {{WaitKind::Real, seconds}}; }
// Resume in the next frame's sequence phase.
inline WaitAwaiter NextFrame() { return {{WaitKind::NextFrame, 0}}; }
// Resume at the end of this frame, after the GUI pass.
inline WaitAwaiter EndOfFrame() { return {{WaitKind::EndOfFrame, 0}}; }

}  // namespace bl
