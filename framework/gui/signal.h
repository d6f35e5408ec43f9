#pragma once
// Multicast listener lists for control events (onClick, onValueChanged, ...).
// Listeners are called in the order added; a listener may add or remove listeners while the
// signal is being invoked (the change applies from the next invocation).
#include <functional>
#include <utility>
#include <vector>

namespace fw {

template <class... Args>
class Signal {
  public:
    using Listener = std::function<void(Args...)>;

    // Returns an id for removeListener.
    int addListener(Listener fn) {
        listeners_.emplace_back(++nextId_, std::move(fn));
        return nextId_;
    }
    void removeListener(int id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    void removeAllListeners() { listeners_.clear(); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }

    void invoke(Args... args) const {
        auto copy = listeners_;
        for (auto& l : copy) l.second(args...);
    }

  private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 0;
};

}  // namespace fw
