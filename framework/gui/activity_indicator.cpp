#include "framework/gui/activity_indicator.h"

#include <algorithm>
#include <cmath>

#include "framework/gui/gui.h"
#include "framework/render/batch2d.h"
#include "framework/scene/engine.h"

namespace fw {

ActivityIndicator& activityIndicator() {
    Engine& e = engine();
    gui::system();
    if (auto* a = e.service<ActivityIndicator>()) return *a;
    return e.provide(std::make_unique<ActivityIndicator>(e));
}

ActivityIndicator::ActivityIndicator(Engine& engine) : engine_(engine) {
    tickHook_ = engine.addHook(Phase::EndFrame, [this] {
        if (running_) angle_ += engine_.clock().unscaledDeltaTime;  // one turn per second
    });
    renderHook_ = engine.addHook(
        Phase::Render, [this] { draw(); }, 120);
}

ActivityIndicator::~ActivityIndicator() {
    engine_.removeHook(tickHook_);
    engine_.removeHook(renderHook_);
}

void ActivityIndicator::start() {
    if (running_) return;
    running_ = true;
    angle_ = 0;
}

void ActivityIndicator::stop() {
    running_ = false;
}

void ActivityIndicator::draw() {
    if (!running_) return;
    Batch2D* b = gui::system().batch();
    if (!b) return;
    vec2 screen(engine_.platform().screenWidth(), engine_.platform().screenHeight());
    float s = std::clamp(std::min(screen.x, screen.y) / 540.0f, 1.0f, 3.0f);
    bool large = style_ == ActivityIndicatorStyle::Large;
    float radius = (large ? 18.0f : 9.0f) * s;
    vec2 spoke = large ? vec2(10, 3.5f) * s : vec2(5, 2) * s;
    vec2 c = screen * 0.5f;
    b->begin(screen);
    float box = (large ? 96.0f : 48.0f) * s;
    b->rect(c - vec2(box / 2), vec2(box), vec4(0, 0, 0, 0.55f), 12 * s);
    // Twelve spokes; the brightest one steps round once a second, the others fade behind it.
    constexpr int kSpokes = 12;
    const float pi = 3.14159265f;
    int head = static_cast<int>(std::floor(angle_ * kSpokes)) % kSpokes;
    for (int i = 0; i < kSpokes; ++i) {
        float a = pi / 2 - 2 * pi * static_cast<float>(i) / kSpokes;  // clockwise from the top
        int age = (head - i + kSpokes) % kSpokes;
        float alpha = 1.0f - 0.75f * static_cast<float>(age) / (kSpokes - 1);
        vec2 dir(std::cos(a), std::sin(a));
        b->rotatedRect(c + dir * (radius - spoke.x / 2), spoke, a, vec4(1, 1, 1, alpha), spoke.y / 2);
    }
    b->end();
}

}  // namespace fw
