/*
 * Gives graphics their rectangle, measures text for sizing, and lets animation clips drive an
 * image's alpha through a writer and reader registered during static initialization.
 */
#include "framework/gui/graphic.h"

#include <algorithm>

#include "framework/anim/animation.h"
#include "framework/gui/gui.h"
#include "framework/render/font.h"
#include "framework/scene/object.h"

namespace fw {

namespace {
// Clips may fade a picture in and out: "Image" "color.a" is the image colour's alpha.
[[maybe_unused]] const bool kImageWriters = addStandardPropertyWriters([](PropertyWriters& writers) {
    writers.add(
        "Image", "color.a",
        [](Object& o, float v) {
            auto* img = o.getComponent<Image>();
            if (img) img->color.w = std::clamp(v, 0.0f, 1.0f);
            // False tells the caller that the object has no Image and nothing was written.
            return img != nullptr;
        },
        [](const Object& o, float& v) {
            auto* img = o.getComponent<Image>();
            if (img) v = img->color.w;
            return img != nullptr;
        });
});
}  // namespace

// Adds the transform when it is missing, which is why awake() calls it and drops the result.
RectTransform& Graphic::rectTransform() const {
    auto* rt = object().getComponent<RectTransform>();
    if (!rt) rt = &object().addComponent<RectTransform>();
    return *rt;
}

void Graphic::awake() {
    rectTransform();
}

vec2 Text::preferredSize() const {
    Font* font = gui::system().font(bold);
    if (!font || text.empty()) return vec2(0);
    float px = static_cast<float>(fontSize);
    auto* rt = object().getComponent<RectTransform>();
    float maxWidth = wrap && rt ? rt->rect().width : 0.0f;
    auto lines = font->wrap(text, px, maxWidth);
    float w = 0;
    for (const auto& l : lines) w = std::max(w, font->measure(l, px));
    // The width is the longest line's, not the wrap width; three lines of 20 px at spacing 1.5 are
    // 90 high.
    return vec2(w, static_cast<float>(lines.size()) * font->lineHeight(px) * lineSpacing);
}

}  // namespace fw
