// Whole-process figures of the app's start, offscreen on the real renderer, frames paced as the
// app's own loop paces them (each frame's time is the previous frame's wall time):
//   carousel_start_ms        from the start of the process to the carousel's first drawn frame;
//   choose_to_editor_ms      from the press on an opaque pixel of the first character's picture
//                            to the editor's first drawn frame;
//   choose_longest_frame_ms  the longest frame from that press to that frame, both included
//                            (frames keep coming while the editor loads, so the indicator turns).
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/menu/character_scroll_menu.h"
#include "content/scenes/choose_character_scene.h"
#include "content/scenes/editor_scene.h"
#include "framework/gui/gui.h"
#include "framework/render/renderer.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {
using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}
}  // namespace

int main() {
    const Clock::time_point processStart = Clock::now();
    fw::EngineOptions options;
    options.mode = fw::RunMode::Offscreen;
    fw::Engine engine(options);
    fw::Renderer& renderer = fw::installRenderer(engine, "Vantrel");
    if (!renderer.hasDevice()) {
        std::fprintf(stderr, "carousel_tool: no graphics device\n");
        return 1;
    }
    vantrel::scenes::registerScenes(engine);
    engine.scenes().load(vantrel::scenes::kChooseCharacterSceneName);
    float dt = 1.0f / 60.0f;
    auto frame = [&] {
        Clock::time_point t = Clock::now();
        engine.step(dt);
        double ms = msSince(t);
        dt = float(std::clamp(ms / 1000.0, 1.0 / 240.0, 0.25));
        return ms;
    };
    frame();
    std::printf("figure carousel_start_ms %.1f ms\n", msSince(processStart));
    for (int i = 0; i < 30; ++i) frame();

    // The screen point of a solid pixel in the middle of Tilbo's picture.
    fw::Object* guy = engine.scene()->find("Image_Char_Tilbo");
    auto* img = guy ? guy->getComponent<fw::Image>() : nullptr;
    if (!img || !img->texture) return 1;
    fw::gui::system().layoutAll();
    const fw::Texture2D& t = *img->texture;
    const fw::Rect& r = img->rectTransform().rect();
    float k = std::min(r.width / float(t.width()), r.height / float(t.height()));
    fw::vec2 lo = r.min() + (r.size() - fw::vec2(t.width(), t.height()) * k) * 0.5f;
    int px = t.width() / 2, py = t.height() / 2;
    while (t.getPixel32(px, py).a < 255 && py < t.height() - 1) ++py;
    fw::vec2 local = lo + fw::vec2(px + 0.5f, py + 0.5f) * k;
    fw::vec2 point(img->rectTransform().transform().localToWorldMatrix() * fw::vec4(local, 0, 1));

    const Clock::time_point press = Clock::now();
    double longest = 0;
    engine.input().injectMouseMove(point);
    engine.input().injectMouseButton(fw::kLeftButton, true);
    longest = std::max(longest, frame());
    engine.input().injectMouseButton(fw::kLeftButton, false);
    longest = std::max(longest, frame());
    bool editor = false;
    for (int i = 0; i < 100000 && !editor; ++i) {
        editor = engine.scene() && engine.scene()->name() == vantrel::scenes::kEditorSceneName;
        longest = std::max(longest, frame());  // with the editor current, its first drawn frame
    }
    if (!editor) {
        std::fprintf(stderr, "carousel_tool: the editor did not open\n");
        return 1;
    }
    std::printf("figure choose_to_editor_ms %.1f ms\n", msSince(press));
    std::printf("figure choose_longest_frame_ms %.1f ms\n", longest);
    return 0;
}
