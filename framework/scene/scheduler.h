#pragma once
// Timed invocations and step routines. Both run on the main thread after the frame's
// every-frame steps, on the scaled clock, and belong to a component: destroying it drops them.
#include <string>
#include <vector>

#include "framework/scene/routine.h"

namespace fw {

class Component;

class Scheduler {
  public:
    void invoke(Component* owner, std::string method, double due, float repeat);
    void cancel(Component* owner, std::string_view method);  // empty method: all of owner's
    bool isInvoking(const Component* owner, std::string_view method) const;

    int start(Component* owner, Routine routine);
    void stop(int id);
    void stopAll(Component* owner);

    // Runs what is due at `time` in frame `frame`.
    void run(double time, int frame);
    // Drops everything of this owner (destroyed component).
    void forget(Component* owner);
    void clear();
    size_t pendingCount() const { return invocations_.size() + routines_.size(); }

  private:
    struct Invocation {
        Component* owner;
        std::string method;
        double due;    // on the scaled clock, which is a double
        float repeat;  // < 0: once
        long order;
        bool cancelled = false;
    };
    struct Entry {
        int id;
        Component* owner;
        Routine::Handle handle;
        bool cancelled = false;
        bool running = false;
    };
    void resume(size_t index);
    std::vector<Invocation> invocations_;
    std::vector<Invocation> dueNow_;
    std::vector<Entry> routines_;
    int nextId_ = 1;
    long nextOrder_ = 0;
};

}  // namespace fw
