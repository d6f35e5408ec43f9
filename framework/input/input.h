#pragma once
// The input model: what the pointer, the touches and the keyboard did this frame.
//
// Events arrive from the window system (see platform pump) or from tests (the inject calls) and
// are applied at the start of the next frame. When one frame's queue holds a change that would
// hide an earlier one (a button that goes down and up, a touch that begins and ends), the rest
// of the queue waits for the following frame, so every down, began and up is seen once.
//
// Each run uses one input path: in touch mode (phones, or a desktop started with --touch) the
// mouse is ignored entirely and the touches drive everything; otherwise touches are ignored.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/math.h"

namespace fw {

enum class Key {
    Unknown,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    Escape,
    Return,
    Backspace,
    Delete,
    Tab,
    Space,
    Home,
    End,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    F1,
    Count
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    vec2 position{0};       // pixels, origin bottom left
    vec2 deltaPosition{0};  // movement since the last frame
    TouchPhase phase = TouchPhase::Began;
};

enum MouseButton { kLeftButton = 0, kRightButton = 1, kMiddleButton = 2 };

class Input {
  public:
    // --- queries: this frame ---
    bool mouseButtonDown(int button) const;                // went down this frame
    bool mouseButton(int button) const;                    // held
    bool mouseButtonUp(int button) const;                  // went up this frame
    vec2 mousePosition() const { return mousePosition_; }  // pixels, origin bottom left
    vec2 mouseDelta() const { return mouseDelta_; }
    vec2 mouseScrollDelta() const { return scroll_; }
    // "Mouse X" / "Mouse Y": this frame's pointer movement in pixels x 0.1 (the first touch in
    // touch mode). Unknown names give 0.
    float axis(std::string_view name) const;

    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& touch(int index) const { return touches_.at(static_cast<size_t>(index)); }
    const std::vector<Touch>& touches() const { return touches_; }

    bool keyDown(Key key) const;  // went down this frame
    bool key(Key key) const;      // held
    bool keyUp(Key key) const;
    const std::string& textTyped() const { return text_; }  // UTF-8 typed this frame

    bool touchMode() const { return touchMode_; }
    void setTouchMode(bool on) { touchMode_ = on; }

    // --- feeding: window events or tests; applied at the start of the next frame ---
    void injectMouseMove(vec2 position);
    void injectMouseButton(int button, bool down);
    void injectScroll(vec2 delta);
    void injectTouch(int fingerId, TouchPhase phase, vec2 position);
    void injectKey(Key key, bool down);
    void injectText(std::string text);
    // Convenience for tests and scripts: a key press and release on two frames.
    void injectKeyPress(Key key);

    // A window-system event that is no input (the window shown, uncovered or resized): counted
    // like input, so that a loop drawing only changes draws again.
    void noteWindowEvent() { ++pendingEvents_; }
    // Whether anything reached input this frame (an event) or is held (a button, key or touch).
    bool active() const;

    // --- who else wants the pointer: the modules above say, 3D picking below them asks ---
    // The rays a press at a screen point casts into the scene, the view drawn on top first.
    struct PickRay {
        Ray ray;
        float reach;              // how far along the ray a hit counts
        std::uint32_t layerMask;  // the layers the view shows
    };
    using PickRays = void (*)(vec2 screenPoint, std::vector<PickRay>& out);
    // Set by the cameras; null: nothing on screen shows the scene.
    void setPickRays(PickRays source) { pickRays_ = source; }
    void pickRays(vec2 screenPoint, std::vector<PickRay>& out) const {
        out.clear();
        if (pickRays_) pickRays_(screenPoint, out);
    }
    // Set by the UI while it exists: whether it holds pointer `id` (a finger, -1 the mouse).
    void setPointerClaim(std::function<bool(int id)> claim) { pointerClaim_ = std::move(claim); }
    bool pointerClaimed(int id) const { return pointerClaim_ && pointerClaim_(id); }

    // Called by the engine at the start of each frame.
    void beginFrame();
    // Forgets everything held (focus lost, scene change).
    void reset();

  private:
    enum class EventKind { MouseMove, MouseButton, Scroll, Touch, Key, Text };
    struct Event {
        EventKind kind;
        int code = 0;  // button, finger id or key
        bool down = false;
        TouchPhase phase = TouchPhase::Began;
        vec2 value{0};
        std::string text;
    };

    static constexpr int kButtons = 3;
    bool held_[kButtons] = {};
    bool down_[kButtons] = {};
    bool up_[kButtons] = {};
    bool keyHeld_[static_cast<int>(Key::Count)] = {};
    bool keyDown_[static_cast<int>(Key::Count)] = {};
    bool keyUp_[static_cast<int>(Key::Count)] = {};
    vec2 mousePosition_{0};
    vec2 mouseDelta_{0};
    vec2 scroll_{0};
    std::string text_;
    std::vector<Touch> touches_;
    std::vector<Event> queue_;
    int pendingEvents_ = 0;  // window events since the last frame
    int frameEvents_ = 0;    // events applied this frame
    bool touchMode_ = false;
    PickRays pickRays_ = nullptr;
    std::function<bool(int)> pointerClaim_;
};

}  // namespace fw
