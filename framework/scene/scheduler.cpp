/*
 * Runs timed method calls and coroutine routines once per frame from run(), calls first and
 * routines after. Calls wait in invocations_ and move to dueNow_ when due; routines sit in
 * routines_ with their wait recorded in the promise. Callbacks can re-enter this class, so cancel
 * and stop only mark entries, and a routine that is executing keeps its entry until run() sweeps
 * it.
 */
#include "framework/scene/scheduler.h"

#include <algorithm>

#include "framework/scene/component.h"

namespace fw {

namespace {
// Set by run() and read by the awaiters. A routine started between runs therefore counts from the
// last run: with gTime at 10.0, waitSeconds(0.5f) ends at 10.5.
int gFrame = 0;
double gTime = 0.0;
}  // namespace

int currentFrameForRoutines() {
    return gFrame;
}
double currentTimeForRoutines() {
    return gTime;
}

void Scheduler::invoke(Component* owner, std::string method, double due, float repeat) {
    invocations_.push_back({owner, std::move(method), due, repeat, nextOrder_++});
}

void Scheduler::cancel(Component* owner, std::string_view method) {
    for (auto* list : {&invocations_, &dueNow_})
        for (auto& inv : *list)
            if (inv.owner == owner && (method.empty() || inv.method == method)) inv.cancelled = true;
}

bool Scheduler::isInvoking(const Component* owner, std::string_view method) const {
    // Looks only at invocations_, so a one-time call already being run reports false, while a
    // repeating one has its next round queued and reports true.
    return std::any_of(invocations_.begin(), invocations_.end(), [&](const Invocation& inv) {
        return !inv.cancelled && inv.owner == owner && (method.empty() || inv.method == method);
    });
}

int Scheduler::start(Component* owner, Routine routine) {
    // Takes the coroutine frame over from the Routine, whose destructor would destroy it; from
    // here the scheduler destroys it.
    Routine::Handle h = routine.release();
    // Ids start at 1, so 0 tells the caller that nothing was started.
    if (!h) return 0;
    int id = nextId_++;
    routines_.push_back({id, owner, h});
    // A routine runs at once up to its first wait.
    resume(routines_.size() - 1);
    return id;
}

void Scheduler::resume(size_t index) {
    // Keeps forget, clear and the sweep in run() from destroying a coroutine frame that is still
    // executing.
    routines_[index].running = true;
    Routine::Handle h = routines_[index].handle;
    h.promise().wait = {};
    h.resume();
    // The vector may have grown while the routine ran; find the entry again.
    for (auto& e : routines_)
        if (e.handle == h) {
            e.running = false;
            // The final suspend keeps a finished frame alive, so it is marked for the sweep in
            // run() to destroy.
            if (h.done()) e.cancelled = true;
        }
}

void Scheduler::stop(int id) {
    for (auto& e : routines_)
        if (e.id == id) e.cancelled = true;
}

void Scheduler::stopAll(Component* owner) {
    for (auto& e : routines_)
        if (e.owner == owner) e.cancelled = true;
}

void Scheduler::forget(Component* owner) {
    cancel(owner, {});
    stopAll(owner);
    // Erased rather than just marked, since the owner is about to go. Entries in dueNow_ are only
    // marked by cancel because run() may be walking that list, and an executing routine stays,
    // cancelled, for the sweep.
    std::erase_if(invocations_, [&](const Invocation& i) { return i.owner == owner; });
    for (auto it = routines_.begin(); it != routines_.end();) {
        if (it->owner == owner && !it->running) {
            it->handle.destroy();
            it = routines_.erase(it);
        } else {
            ++it;
        }
    }
}

void Scheduler::clear() {
    invocations_.clear();
    // Marked instead of removed, so a run() in the middle of this batch skips the rest.
    for (auto& inv : dueNow_) inv.cancelled = true;
    for (auto& e : routines_)
        if (!e.running) e.handle.destroy();
    std::erase_if(routines_, [](const Entry& e) { return !e.running; });
}

void Scheduler::run(double time, int frame) {
    gTime = time;
    gFrame = frame;

    // Invocations due now, earliest first (ties in the order they were made).
    // They move to dueNow_, where a cancel from an earlier call of the batch still reaches them.
    dueNow_.clear();
    for (auto& inv : invocations_)
        if (!inv.cancelled && inv.due <= time) dueNow_.push_back(inv);
    std::erase_if(invocations_, [&](const Invocation& inv) { return inv.cancelled || inv.due <= time; });
    std::sort(dueNow_.begin(), dueNow_.end(), [](const Invocation& a, const Invocation& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (size_t k = 0; k < dueNow_.size(); ++k) {
        Invocation inv = dueNow_[k];
        if (inv.cancelled) continue;
        if (inv.repeat >= 0.0f) {
            Invocation next = inv;
            // Counted from the planned time, so lateness does not add up: due 2.0 with repeat 0.5,
            // run at 2.1, is next due at 2.5. The minimum step moves the due time forward even for
            // a repeat of 0.
            next.due = inv.due + std::max(inv.repeat, 1e-4f);
            next.order = nextOrder_++;
            // Queued before the call, so the method can cancel its own repetition. It goes to
            // invocations_, not dueNow_, so an overdue call still runs once per frame.
            invocations_.push_back(next);
        }
        inv.owner->callMethod(inv.method);
    }
    dueNow_.clear();

    // Routines whose wait is over. Routines started during this loop wait for the next frame.
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        Entry& e = routines_[i];
        if (e.cancelled || e.running) continue;
        const RoutineWait& w = e.handle.promise().wait;
        bool ready = false;
        switch (w.kind) {
            case RoutineWait::None:
                ready = true;
                break;
            case RoutineWait::Frame:
                // A routine that suspended in frame 7 is ready in frame 8 at the earliest, even if
                // run() reaches it again in frame 7.
                ready = frame > w.afterFrame;
                break;
            case RoutineWait::Seconds:
                ready = frame > w.afterFrame && time >= w.until;
                break;
            case RoutineWait::Op:
                // There is no frame test here, so an operation completed before run() lets the
                // routine continue in the frame in which it suspended.
                ready = w.op.done();
                break;
        }
        if (ready) resume(i);
    }
    for (auto it = routines_.begin(); it != routines_.end();) {
        // Cancelled and finished routines are destroyed here, after the loop above, so that
        // marking them does not shift its indices.
        if (it->cancelled && !it->running) {
            it->handle.destroy();
            it = routines_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace fw
