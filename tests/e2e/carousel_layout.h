#pragma once
// Where things are on the carousel at the window's size, measured on the "Choose Character"
// scene built headless, so the window tests follow its layout wherever it moves.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/menu/character_scroll_menu.h"
#include "content/scenes/choose_character_scene.h"
#include "e2e/editor_layout.h"
#include "framework/render/texture.h"

namespace vantrel::e2e {

// Window points of the right button and of an opaque and a transparent pixel of the picture
// on page `page` (0: the first character) once that page is in place, the right button pressed
// `page` times.
struct CarouselPoints {
    fw::vec2 right, opaque, clear;
};
inline CarouselPoints carouselPoints(int page) {
    fw::HeadlessRunner runner(windowSized());
    vantrel::scenes::ChooseCharacterScene built;
    runner.registerScene("Choose Character",
                         [&](fw::Scene& s) { built = vantrel::scenes::buildChooseCharacterScene(s); });
    runner.load("Choose Character");
    runner.step();
    for (int i = 0; i < page; ++i) built.menu->Right();
    runner.step(300);
    fw::gui::system().layoutAll();
    CarouselPoints out;
    out.right = toWindow(
        fw::gui::screenPointOf(*built.menu->RightButton->object().getComponent<fw::RectTransform>()));
    fw::Image& img = *built.menu->images[static_cast<size_t>(page)];
    const fw::Texture2D& t = *img.texture;
    const fw::Rect& r = img.rectTransform().rect();
    float k = std::min(r.width / float(t.width()), r.height / float(t.height()));
    fw::vec2 lo = r.min() + (r.size() - fw::vec2(t.width(), t.height()) * k) * 0.5f;
    auto screenOf = [&](int px, int py) {
        fw::vec2 local = lo + fw::vec2(px + 0.5f, py + 0.5f) * k;
        return toWindow(
            fw::vec2(img.rectTransform().transform().localToWorldMatrix() * fw::vec4(local, 0, 1)));
    };
    int ox = t.width() / 2, oy = t.height() / 2;
    while (t.getPixel32(ox, oy).a < 255 && oy < t.height() - 1) ++oy;
    out.opaque = screenOf(ox, oy);
    // Beside the character's head, in the picture's rectangle: clear.
    int cx = t.width() / 10, cy = t.height() * 9 / 10;
    EXPECT_EQ(t.getPixel32(cx, cy).a, 0);
    out.clear = screenOf(cx, cy);
    return out;
}

}  // namespace vantrel::e2e
