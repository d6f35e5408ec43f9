#pragma once
// What the app knows of the device: platform kind, screen, orientation switches, target frame
// rate, and the app events (quit, low memory). On desktops the screen is the window.
#include <functional>
#include <utility>
#include <vector>

namespace fw {

enum class PlatformKind { Desktop, Android, IOS };
enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

class Platform {
  public:
    PlatformKind kind() const { return kind_; }
    void setKind(PlatformKind k) { kind_ = k; }
    bool isPhone() const { return kind_ != PlatformKind::Desktop; }

    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }
    // Window resize (or a test); fires the screen-size listeners when the size changes.
    void setScreenSize(int width, int height);
    // Listeners return an id for removeListener (components remove theirs when destroyed).
    int onScreenSizeChanged(std::function<void()> listener) {
        return add(sizeListeners_, std::move(listener));
    }

    // On desktops the orientation follows the window's shape.
    ScreenOrientation orientation() const;
    void setOrientation(ScreenOrientation o) { requested_ = o; }
    ScreenOrientation requestedOrientation() const { return requested_; }
    bool autorotateToPortrait = true;
    bool autorotateToPortraitUpsideDown = true;
    bool autorotateToLandscapeLeft = true;
    bool autorotateToLandscapeRight = true;

    int targetFrameRate = -1;  // -1: the platform default (60 on the desktop loop)

    int onQuit(std::function<void()> listener) { return add(quitListeners_, std::move(listener)); }
    int onLowMemory(std::function<void()> listener) { return add(lowMemoryListeners_, std::move(listener)); }
    void removeListener(int id);
    void raiseQuit();
    // Closing the window asks the guard first (when there is one): it returns false to keep the
    // app running (it asked the user, who may quit later). Returns whether the app quits now,
    // after the quit listeners have run.
    void setQuitGuard(std::function<bool()> guard) { quitGuard_ = std::move(guard); }
    bool requestQuit();
    void raiseLowMemory();
    // Desktops get no low-memory event from the system: the window loop reports the share of the
    // machine's memory still available now and then. Below kLowMemoryShare it raises low memory
    // once, and again only after the share has climbed back over kMemoryRecoveredShare.
    static constexpr double kLowMemoryShare = 0.05, kMemoryRecoveredShare = 0.10;
    void noteAvailableMemory(double share);
    unsigned memoryCheckSlot = 0;  // the window loop's last look at the memory (its own clock)
    void clearListeners();

  private:
    using Listeners = std::vector<std::pair<int, std::function<void()>>>;
    int add(Listeners& list, std::function<void()> f) {
        list.emplace_back(++nextId_, std::move(f));
        return nextId_;
    }
    static void fire(const Listeners& list);
    int nextId_ = 0;
    PlatformKind kind_ = PlatformKind::Desktop;
    int width_ = 1280;
    int height_ = 720;
    ScreenOrientation requested_ = ScreenOrientation::AutoRotation;
    Listeners sizeListeners_, quitListeners_, lowMemoryListeners_;
    std::function<bool()> quitGuard_;
    bool memoryLow_ = false;
};

// The share (0 to 1) of this machine's memory available to programs now, where the system tells
// it (Linux: MemAvailable over MemTotal in /proc/meminfo); negative where it does not.
double availableMemoryShare();

}  // namespace fw
