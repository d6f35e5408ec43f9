/*
 * Keeps the screen size and the listener lists, and turns memory readings into single low-memory
 * events. Listener ids come from one counter shared by the three lists, so removeListener can
 * search them all with a bare id.
 */
#include "framework/core/platform.h"

#include <fstream>
#include <string>

namespace fw {

void Platform::setScreenSize(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    // The new size is stored before this call, so listeners already read it.
    fire(sizeListeners_);
}

void Platform::fire(const Listeners& list) {
    auto copy = list;  // a listener may add or remove listeners
    for (auto& [id, f] : copy) f();
}

void Platform::removeListener(int id) {
    for (Listeners* l : {&sizeListeners_, &quitListeners_, &lowMemoryListeners_})
        std::erase_if(*l, [id](const auto& e) { return e.first == id; });
}

ScreenOrientation Platform::orientation() const {
    if (kind_ == PlatformKind::Desktop) {
        // A square window counts as landscape.
        return width_ >= height_ ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait;
    }
    return requested_ == ScreenOrientation::AutoRotation
               ? (width_ >= height_ ? ScreenOrientation::LandscapeLeft : ScreenOrientation::Portrait)
               : requested_;
}

void Platform::raiseQuit() {
    fire(quitListeners_);
}

bool Platform::requestQuit() {
    if (quitGuard_ && !quitGuard_()) return false;
    raiseQuit();
    return true;
}

void Platform::raiseLowMemory() {
    fire(lowMemoryListeners_);
}

void Platform::noteAvailableMemory(double share) {
    if (share < 0) return;  // unknown
    // Two thresholds prevent repeated events around one value: 0.04 raises, a following 0.07 does
    // nothing, 0.12 re-arms, and the next 0.04 raises again.
    if (!memoryLow_ && share < kLowMemoryShare) {
        memoryLow_ = true;
        raiseLowMemory();
    } else if (memoryLow_ && share > kMemoryRecoveredShare) {
        memoryLow_ = false;
    }
}

double availableMemoryShare() {
    std::ifstream in("/proc/meminfo");
    double total = -1, available = -1;
    std::string key;
    double value;
    std::string unit;
    while (in >> key >> value >> unit) {
        if (key == "MemTotal:")
            total = value;
        else if (key == "MemAvailable:")
            available = value;
        // Both values carry the same unit, so it cancels out; reading stops once both are known.
        if (total > 0 && available >= 0) return available / total;
    }
    return -1;
}

void Platform::clearListeners() {
    sizeListeners_.clear();
    quitListeners_.clear();
    lowMemoryListeners_.clear();
    quitGuard_ = nullptr;
}

}  // namespace fw
