// Routines: C++20 coroutines that a component starts and the engine resumes in the frame's
// routine phase. A routine waits on seconds (scaled or real), the next frame, the end of the frame,
// a condition, or another routine it awaits. It never resumes in the frame it suspended (except at
// that frame's end for EndOfFrame), is skipped while its object is inactive and is destroyed with
// its component. Write routines as member functions or take arguments by value: a lambda's
// captures do not live in the coroutine frame.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class RoutineScheduler;

/// Suspends until at least `seconds` of scaled game time have passed.
struct WaitForSeconds {
  float seconds;
};
/// Suspends until at least `seconds` of unscaled time have passed.
struct WaitForSecondsRealtime {
  float seconds;
};
/// Suspends until the next frame's routine phase.
struct NextFrame {};
/// Suspends until the end of the current frame (after OnGUI).
struct EndOfFrame {};
/// Suspends until `condition` returns true (checked once per frame).
struct WaitUntil {
  std::function<bool()> condition;
};
/// Suspends while `condition` returns true.
struct WaitWhile {
  std::function<bool()> condition;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    std::coroutine_handle<> continuation;  // the routine awaiting this one, if any
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct Final {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept {
          auto next = h.promise().continuation;
          return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
      };
      return Final{};
    }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    // Each wait records itself with the scheduler running this routine.
    auto await_transform(WaitForSeconds w);
    auto await_transform(WaitForSecondsRealtime w);
    auto await_transform(NextFrame w);
    auto await_transform(EndOfFrame w);
    auto await_transform(WaitUntil w);
    auto await_transform(WaitWhile w);
    auto await_transform(Routine&& child);
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : mHandle(std::exchange(o.mHandle, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      mHandle = std::exchange(o.mHandle, {});
    }
    return *this;
  }
  ~Routine() { Reset(); }

  bool done() const { return !mHandle || mHandle.done(); }
  Handle handle() const { return mHandle; }

 private:
  explicit Routine(Handle h) : mHandle(h) {}
  void Reset() {
    if (mHandle) mHandle.destroy();
    mHandle = {};
  }
  Handle mHandle;
};

/// Identifies a started routine, to stop it. 0 is never a routine.
using RoutineHandle = std::uint64_t;

namespace detail {

enum class WaitKind { None, GameTime, RealTime, NextFrame, EndOfFrame, Until, While };

struct Wait {
  WaitKind kind = WaitKind::None;
  double until = 0;  // for GameTime / RealTime
  std::function<bool()> condition;
};

/// Records the wait with the running scheduler; defined in routine.cpp.
void SuspendWith(std::coroutine_handle<> h, Wait wait);

struct WaitAwaiter {
  Wait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { SuspendWith(h, std::move(wait)); }
  void await_resume() const noexcept {}
};

Wait MakeWait(WaitForSeconds w);
Wait MakeWait(WaitForSecondsRealtime w);

struct ChildAwaiter {
  Routine child;
  bool await_ready() const noexcept { return child.done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) {
    child.handle().promise().continuation = parent;
    return child.handle();  // run the child now, until its first wait
  }
  void await_resume() {
    if (child.handle() && child.handle().promise().error) {
      std::rethrow_exception(child.handle().promise().error);
    }
  }
};

}  // namespace detail

inline auto Routine::promise_type::await_transform(WaitForSeconds w) {
  return detail::WaitAwaiter{detail::MakeWait(w)};
}
inline auto Routine::promise_type::await_transform(WaitForSecondsRealtime w) {
  return detail::WaitAwaiter{detail::MakeWait(w)};
}
inline auto Routine::promise_type::await_transform(NextFrame) {
  return detail::WaitAwaiter{{detail::WaitKind::NextFrame, 0, {}}};
}
inline auto Routine::promise_type::await_transform(EndOfFrame) {
  return detail::WaitAwaiter{{detail::WaitKind::EndOfFrame, 0, {}}};
}
inline auto Routine::promise_type::await_transform(WaitUntil w) {
  return detail::WaitAwaiter{{detail::WaitKind::Until, 0, std::move(w.condition)}};
}
inline auto Routine::promise_type::await_transform(WaitWhile w) {
  return detail::WaitAwaiter{{detail::WaitKind::While, 0, std::move(w.condition)}};
}
inline auto Routine::promise_type::await_transform(Routine&& child) {
  return detail::ChildAwaiter{std::move(child)};
}

}  // namespace engine
