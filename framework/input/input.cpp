/*
 * Collects input as a queue of events and turns it, once a frame, into the state the queries read.
 * The inject calls only append to the queue; beginFrame() clears last frame's down, up, delta and
 * text state, then applies events from the front until one would hide an earlier change. That
 * event and those behind it stay queued, in order, for the next frame. The button, key and touch
 * queries therefore give the same answers from one beginFrame() to the next, unless reset() comes
 * between.
 */
#include "framework/input/input.h"

#include <algorithm>

namespace fw {

bool Input::mouseButtonDown(int b) const {
    return b >= 0 && b < kButtons && down_[b];
}
bool Input::mouseButton(int b) const {
    return b >= 0 && b < kButtons && held_[b];
}
bool Input::mouseButtonUp(int b) const {
    return b >= 0 && b < kButtons && up_[b];
}
// The key indexes the array unchecked, so it must be below Key::Count. Unknown reads false, since
// injectKey() never queues it.
bool Input::keyDown(Key k) const {
    return keyDown_[static_cast<int>(k)];
}
bool Input::key(Key k) const {
    return keyHeld_[static_cast<int>(k)];
}
bool Input::keyUp(Key k) const {
    return keyUp_[static_cast<int>(k)];
}

// With no touch in touch mode the movement is zero; the first touch is the one that began earliest
// among those still in the list, not a fixed finger.
float Input::axis(std::string_view name) const {
    vec2 d = mouseDelta_;
    if (touchMode_) d = touches_.empty() ? vec2(0) : touches_[0].deltaPosition;
    if (name == "Mouse X") return d.x * 0.1f;
    if (name == "Mouse Y") return d.y * 0.1f;
    return 0.0f;
}

void Input::injectMouseMove(vec2 p) {
    queue_.push_back({EventKind::MouseMove, 0, false, TouchPhase::Began, p, {}});
}
void Input::injectMouseButton(int b, bool down) {
    // beginFrame() indexes its arrays with the queued code unchecked, so bad buttons have to be
    // dropped here.
    if (b < 0 || b >= kButtons) return;
    queue_.push_back({EventKind::MouseButton, b, down, TouchPhase::Began, {}, {}});
}
void Input::injectScroll(vec2 d) {
    queue_.push_back({EventKind::Scroll, 0, false, TouchPhase::Began, d, {}});
}
void Input::injectTouch(int id, TouchPhase phase, vec2 p) {
    queue_.push_back({EventKind::Touch, id, false, phase, p, {}});
}
void Input::injectKey(Key k, bool down) {
    if (k == Key::Unknown || k == Key::Count) return;
    queue_.push_back({EventKind::Key, static_cast<int>(k), down, TouchPhase::Began, {}, {}});
}
void Input::injectText(std::string text) {
    queue_.push_back({EventKind::Text, 0, false, TouchPhase::Began, {}, std::move(text)});
}
void Input::injectKeyPress(Key k) {
    // Both go into one queue; beginFrame() applies the press, stops at the release and takes it up
    // a frame later.
    injectKey(k, true);
    injectKey(k, false);
}

// A release that arrives after this finds nothing held and is ignored, so no up is reported for
// what was forgotten. The queue goes too, or an old press would be applied next frame.
void Input::reset() {
    std::fill(std::begin(held_), std::end(held_), false);
    std::fill(std::begin(keyHeld_), std::end(keyHeld_), false);
    touches_.clear();
    queue_.clear();
}

bool Input::active() const {
    if (frameEvents_ > 0 || !touches_.empty()) return true;
    return std::find(std::begin(held_), std::end(held_), true) != std::end(held_) ||
           std::find(std::begin(keyHeld_), std::end(keyHeld_), true) != std::end(keyHeld_);
}

void Input::beginFrame() {
    // Counts the whole queue, also events that end up waiting; those are counted again next frame,
    // which keeps active() true until they are through.
    frameEvents_ = pendingEvents_ + static_cast<int>(queue_.size());
    pendingEvents_ = 0;
    std::fill(std::begin(down_), std::end(down_), false);
    std::fill(std::begin(up_), std::end(up_), false);
    std::fill(std::begin(keyDown_), std::end(keyDown_), false);
    std::fill(std::begin(keyUp_), std::end(keyUp_), false);
    mouseDelta_ = vec2(0);
    scroll_ = vec2(0);
    text_.clear();

    // Touches that ended last frame are gone; the others are stationary until they move.
    touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                  [](const Touch& t) {
                                      return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                                  }),
                   touches_.end());
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = vec2(0);
    }
    std::vector<int> touchedThisFrame;

    size_t i = 0;
    for (; i < queue_.size(); ++i) {
        Event& e = queue_[i];
        bool conflict = false;
        switch (e.kind) {
            case EventKind::MouseMove:
                if (touchMode_) break;
                // Moves add up: from x 10 to 15 and then to 12 gives 5 - 3 = 2.
                mouseDelta_ += e.value - mousePosition_;
                mousePosition_ = e.value;
                break;
            case EventKind::Scroll:
                if (touchMode_) break;
                scroll_ += e.value;
                break;
            case EventKind::MouseButton: {
                if (touchMode_) break;
                int b = e.code;
                // One change per button and frame: down, up, down queued together takes three
                // frames.
                if (down_[b] || up_[b]) {
                    conflict = true;
                    break;
                }
                // A down while held, or an up while not, changes nothing and is used up.
                if (e.down && !held_[b]) {
                    held_[b] = down_[b] = true;
                } else if (!e.down && held_[b]) {
                    held_[b] = false;
                    up_[b] = true;
                }
                break;
            }
            case EventKind::Key: {
                int k = e.code;
                if (keyDown_[k] || keyUp_[k]) {
                    conflict = true;
                    break;
                }
                if (e.down && !keyHeld_[k]) {
                    keyHeld_[k] = keyDown_[k] = true;
                } else if (!e.down && keyHeld_[k]) {
                    keyHeld_[k] = false;
                    keyUp_[k] = true;
                }
                break;
            }
            case EventKind::Text:
                text_ += e.text;
                break;
            case EventKind::Touch: {
                if (!touchMode_) break;
                auto it = std::find_if(touches_.begin(), touches_.end(),
                                       [&](const Touch& t) { return t.fingerId == e.code; });
                bool seen = std::find(touchedThisFrame.begin(), touchedThisFrame.end(), e.code) !=
                            touchedThisFrame.end();
                if (e.phase == TouchPhase::Began) {
                    if (it != touches_.end()) {
                        if (seen) {
                            conflict = true;
                            break;
                        }
                        touches_.erase(it);  // a stale touch with the same id
                    }
                    touches_.push_back({e.code, e.value, vec2(0), TouchPhase::Began});
                    touchedThisFrame.push_back(e.code);
                } else if (it != touches_.end()) {
                    bool ending = e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled;
                    // A finger that began in this frame takes no further change until the next,
                    // and one that moved may move again but not end. Began, Moved, Ended queued
                    // together thus show on three successive frames.
                    if (seen && (it->phase == TouchPhase::Began || ending)) {
                        // Keep the began (or a move) visible for one frame before the end.
                        if (ending || it->phase == TouchPhase::Began) {
                            conflict = true;
                            break;
                        }
                    }
                    it->deltaPosition += e.value - it->position;
                    it->position = e.value;
                    it->phase = ending ? e.phase : TouchPhase::Moved;
                    if (!seen) touchedThisFrame.push_back(e.code);
                }
                break;
            }
        }
        // The breaks above only leave the switch; the flag ends the loop before i moves past the
        // blocked event.
        if (conflict) break;
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(i));
}

}  // namespace fw
