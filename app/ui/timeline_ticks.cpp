/*
 * Each update collects the frames that hold keys for the camera or the last picked controller and
 * compares them with the stored list. A difference, or the first run, stores the new list and
 * repaints a texture one pixel high. Clicks search that same stored list, so a click goes by what
 * was last drawn. The chosen tick becomes a step relative to the slider's value, which the
 * AnimationController carries out if the shell allows it.
 */
#include "app/ui/timeline_ticks.h"

#include <algorithm>
#include <cmath>

#include "app/animation/animation_controller.h"
#include "app/rig/click_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/gui/controls.h"
#include "framework/gui/graphic.h"
#include "framework/gui/gui.h"
#include "framework/render/texture.h"

namespace vantrel {

namespace {

// The frame a key sits on: round(time x 60), kept on the timeline.
int frameOf(float time) {
    float f = time * 60.0f;
    // Written as a negation so that NaN also lands on frame 1.
    if (!(f >= 1.0f)) return 1;
    // Limited before the cast, because converting a float too large for int is undefined.
    f = std::min(f, static_cast<float>(TimelineTicks::kFrames));
    return std::clamp(static_cast<int>(std::nearbyint(f)), 1, TimelineTicks::kFrames);
}

}  // namespace

std::vector<int> TimelineTicks::keyedFrames() const {
    auto* anim = animationController ? animationController->getComponent<AnimationController>() : nullptr;
    if (!anim) return {};
    std::vector<ChannelId> channels;
    if (fw::activeInHierarchy(freeMoveRig) && recordCamButton && recordCamButton->isOn()) {
        for (ChannelGroup g : {ChannelGroup::CamLocation, ChannelGroup::CamRotation, ChannelGroup::CamFocal})
            channels.push_back({g, 0});
    } else {
        // The highest pickSerial wins; on a tie the earlier object in the list stays.
        const ClickController* last = nullptr;
        for (fw::Object* o : clickControllers)
            if (auto* c = o ? o->getComponent<ClickController>() : nullptr;
                c && (!last || c->pickSerial > last->pickSerial))
                last = c;
        if (last) channels = last->pickedChannels();
    }
    std::vector<int> out;
    for (const ChannelId& id : channels)
        for (const fw::AnimationCurve* c : anim->channelCurves(id.group, id.channel))
            if (c)
                for (const fw::Keyframe& k : c->keys()) out.push_back(frameOf(k.time));
    // unique() drops only neighbouring duplicates, so the sort must come first. It also lets
    // update() compare two lists directly.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void TimelineTicks::update() {
    std::vector<int> now = keyedFrames();
    // drawn_ forces the first redraw even with no keys, so the strip gets its clear texture and
    // stops taking the pointer.
    if (drawn_ && now == frames_) return;
    frames_ = std::move(now);
    redraw();
}

void TimelineTicks::redraw() {
    drawn_ = true;
    ++redraws_;
    if (!strip) return;
    // Only a strip with ticks takes the pointer; an empty one lets it through.
    strip->raycastTarget = !frames_.empty();
    if (!texture_) {
        texture_ = std::make_shared<fw::Texture2D>(kFrames, 1);
        texture_->filterMode = fw::FilterMode::Point;
    }
    // Frame f is texel f - 1: frame 30 colours texels 28 to 30, frame 1 only 0 and 1, frame 600
    // only 598 and 599.
    std::vector<fw::vec4> pixels(kFrames, fw::vec4(0));
    // Three frames wide, centred on the frame: a single frame is under a pixel at most sizes.
    for (int f : frames_)
        for (int x = std::max(0, f - 2); x <= std::min(kFrames - 1, f); ++x)
            pixels[static_cast<size_t>(x)] = {0.86f, 0.22f, 0.12f, 1.0f};
    texture_->setPixels(pixels);
    texture_->apply();
    strip->texture = texture_;
    strip->setColor({1, 1, 1, 1});
}

void TimelineTicks::onPointerClick(const fw::PointerEvent& e) {
    if (frames_.empty() || !strip || !timeSlider) return;
    auto* anim = animationController ? animationController->getComponent<AnimationController>() : nullptr;
    auto* shell = uiHandler ? uiHandler->getComponent<UIHandler>() : nullptr;
    if (!anim || !shell) return;
    fw::RectTransform& rt = *object().getComponent<fw::RectTransform>();
    fw::vec2 local;
    if (!fw::gui::screenPointToLocalPointInRectangle(rt, e.position, e.camera(), local)) return;
    const fw::Rect r = rt.rect();
    if (r.width <= 0) return;
    // Frame f's tick is centred on texel f - 1 of the strip.
    auto xOf = [&](int f) { return r.x + (static_cast<float>(f) - 0.5f) / kFrames * r.width; };
    int best = -1;
    // Turns the reach from screen pixels into the strip's local units: a strip 1200 units wide
    // that covers 600 pixels gives 8 x 1200 / 600 = 16. The lower limit of 1 prevents a division
    // by zero.
    float bestDistance =
        kReachPixels * r.width /
        std::max(1.0f, fw::gui::screenPointOf(rt, {1, 0.5f}).x - fw::gui::screenPointOf(rt, {0, 0.5f}).x);
    for (int f : frames_) {
        float d = std::abs(xOf(f) - local.x);
        // Between two equally near ticks the later frame wins.
        if (d <= bestDistance) {
            bestDistance = d;
            best = f;
        }
    }
    if (best < 0) return;
    // With the slider at 100 and the tick at frame 130 the step is 30.
    const int step = best - static_cast<int>(std::lround(timeSlider->value()));
    if (step == 0 || !shell->frameStepUsable(step)) return;
    anim->jumpToKeyframe(step);
}

}  // namespace vantrel
