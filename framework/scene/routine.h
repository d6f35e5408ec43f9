#pragma once
// Step routines: C++20 coroutines that a component starts and the engine resumes on the main
// thread after the frame's every-frame steps.
//
//   fw::Routine blink() {
//       show();
//       co_await fw::waitSeconds(0.5f);   // at least one frame, then until the clock passes
//       hide();
//       co_await fw::nextFrame();
//       co_await permissionRequest;       // an fw::Operation, until it completes
//   }
//   startRoutine(blink());
//
// A routine runs at once up to its first wait. Routines stop when their component is destroyed,
// when their object is deactivated, and when the scene unloads.
#include <coroutine>
#include <exception>
#include <memory>

namespace fw {

// An awaitable operation completed by someone else (a permission request, a background job).
class Operation {
  public:
    Operation() : state_(std::make_shared<State>()) {}
    void complete(bool success = true) {
        state_->done = true;
        state_->success = success;
    }
    bool done() const { return state_->done; }
    bool success() const { return state_->success; }

  private:
    struct State {
        bool done = false;
        bool success = false;
    };
    std::shared_ptr<State> state_;
};

struct RoutineWait {
    enum Kind { None, Frame, Seconds, Op } kind = None;
    double until = 0.0;  // scaled clock time, for Seconds
    int afterFrame = 0;  // the frame in which the routine suspended
    Operation op;
};

class Routine {
  public:
    struct promise_type {
        RoutineWait wait;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = o.handle_;
            o.handle_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    Handle release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

  private:
    Handle handle_{};
};

// Awaiters. They record the wait in the routine's promise; the scheduler checks it each frame.
int currentFrameForRoutines();
double currentTimeForRoutines();

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        h.promise().wait = {RoutineWait::Frame, 0.0, currentFrameForRoutines(), {}};
    }
    void await_resume() const noexcept {}
};
inline NextFrame nextFrame() {
    return {};
}

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        h.promise().wait = {
            RoutineWait::Seconds, currentTimeForRoutines() + seconds, currentFrameForRoutines(), {}};
    }
    void await_resume() const noexcept {}
};
inline WaitSeconds waitSeconds(float s) {
    return {s};
}

struct WaitOperation {
    Operation op;
    bool await_ready() const noexcept { return op.done(); }
    void await_suspend(Routine::Handle h) noexcept {
        h.promise().wait = {RoutineWait::Op, 0.0f, currentFrameForRoutines(), op};
    }
    bool await_resume() const noexcept { return op.success(); }
};
inline WaitOperation operator co_await(Operation op) {
    return {std::move(op)};
}

}  // namespace fw
