/*
 * Moves a progress value between 0 and 1 and writes the eased result to a position, scale or
 * alpha. play() only picks the direction and delay; update() then advances the progress each frame
 * and calls apply(), while snapTo() applies an end state at once.
 */
#include "framework/gui/transition.h"

#include <algorithm>
#include <cmath>

#include "framework/gui/graphic.h"
#include "framework/gui/rect_transform.h"
#include "framework/scene/engine.h"
#include "framework/scene/object.h"

namespace fw {

float ease(Easing e, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (e) {
        case Easing::Linear:
            return t;
        case Easing::EaseIn:
            return t * t * t;
        case Easing::EaseOut: {
            float u = 1 - t;
            return 1 - u * u * u;
        }
        case Easing::EaseInOut:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        // Overshoots the end before settling: t = 0.5 gives about 1.09.
        case Easing::EaseOutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

// Returns the end values untouched, as the interpolation could round slightly off them.
vec3 Transition::valueAt(float t) const {
    if (t <= 0.0f) return from;
    if (t >= 1.0f) return to;
    return from + (to - from) * ease(easing, t);
}

void Transition::play() {
    if (playing_) {
        towardB_ = !towardB_;
        wait_ = 0;
        return;
    }
    // From either end it heads for the other one; a transition stopped midway turns back.
    towardB_ = t_ < 1.0f ? (t_ == 0.0f ? true : !towardB_) : false;
    playing_ = true;
    wait_ = delaySeconds;
}

void Transition::stop() {
    playing_ = false;
}

void Transition::snapTo(bool stateB) {
    playing_ = false;
    towardB_ = stateB;
    t_ = stateB ? 1.0f : 0.0f;
    apply();
}

void Transition::update() {
    if (!playing_) return;
    float dt = engine().clock().unscaledDeltaTime;
    if (wait_ > 0) {
        wait_ -= dt;
        if (wait_ > 0) return;
        // Time past the delay counts as movement: 0.1 s left and a 0.25 s frame give 0.15 s.
        dt = -wait_;
        wait_ = 0;
    }
    float step = durationSeconds > 0 ? dt / durationSeconds : 1.0f;
    t_ = towardB_ ? std::min(1.0f, t_ + step) : std::max(0.0f, t_ - step);
    // The clamp above lands exactly on the end, so an equality test is enough to stop.
    if (t_ == (towardB_ ? 1.0f : 0.0f)) playing_ = false;
    apply();
}

void Transition::apply() {
    vec3 v = valueAt(t_);
    switch (kind) {
        case TransitionKind::Move:
            if (auto* rt = object().getComponent<RectTransform>())
                rt->setAnchoredPosition3D(v);
            else
                transform().setLocalPosition(v);
            break;
        case TransitionKind::Scale:
            transform().setLocalScale(v);
            break;
        case TransitionKind::Fade:
            for (Graphic* g : object().getComponentsInChildren<Graphic>(true)) g->setAlpha(v.x);
            break;
    }
}

}  // namespace fw
