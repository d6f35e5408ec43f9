#pragma once
// The UI demo scene shared by the offscreen and the window tests: a save panel with a text
// field, a slider, a toggle, a scrolling row of buttons, three buttons (one locked), and over it
// a confirmation dialog. The frame is read back at the end of the Render phase.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/files.h"
#include "framework/gui/factory.h"
#include "framework/image/image.h"
#include "framework/render/camera.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw::test {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // bottom row first
    vec4 at(vec2 p) const {
        int x = std::clamp(static_cast<int>(p.x), 0, width - 1),
            y = std::clamp(static_cast<int>(p.y), 0, height - 1);
        const uint8_t* px = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return vec4(px[0], px[1], px[2], px[3]) / 255.0f;
    }
    bool any(const Rect& r, bool (*pred)(vec4)) const {
        for (int y = static_cast<int>(r.y); y < r.y + r.height; ++y)
            for (int x = static_cast<int>(r.x); x < r.x + r.width; ++x)
                if (pred(at(vec2(x, y)))) return true;
        return false;
    }
};

inline float luminance(vec4 c) {
    return 0.3f * c.x + 0.59f * c.y + 0.11f * c.z;
}

// Saves the frame as PNG (atomically) in VANTREL_SCREENSHOT_DIR, or the test temp directory.
inline std::string saveFrame(const Frame& f, const std::string& name) {
    Bitmap img;
    img.width = f.width;
    img.height = f.height;
    img.channels = 4;
    img.pixels.resize(f.rgba.size());
    size_t row = static_cast<size_t>(f.width) * 4;
    for (int y = 0; y < f.height; ++y)
        std::copy_n(&f.rgba[static_cast<size_t>(f.height - 1 - y) * row], row,
                    &img.pixels[static_cast<size_t>(y) * row]);
    std::vector<uint8_t> png;
    if (!image::encodePng(img, png)) return {};
    const char* dir = std::getenv("VANTREL_SCREENSHOT_DIR");
    std::string path = (std::filesystem::path(dir && *dir ? dir : ::testing::TempDir()) / name).string();
    return files::writeAtomic(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))
               ? path
               : "";
}

struct GuiDemo {
    Image* panel = nullptr;
    Slider* slider = nullptr;
    Toggle* toggle = nullptr;
    InputField* field = nullptr;
    Button* locked = nullptr;
    std::shared_ptr<Dialog> dialog;
    Frame frame;

    void build(Scene& s) {
        Object& camObj = s.createObject("Main Camera");
        Camera& cam = camObj.addComponent<Camera>();
        cam.isMain = true;
        cam.backgroundColor = vec4(0.20f, 0.33f, 0.40f, 1);
        Canvas& c = gui::makeCanvas(s, "Canvas");
        panel = &gui::makePanel(c.object(), "Save Panel", vec2(0), vec2(520, 440));
        gui::makeText(panel->object(), "Title", "Save Animation", vec2(0, 185), vec2(480, 40), 26);
        field = &gui::makeInputField(panel->object(), "Name", "Animation name", vec2(0, 120), vec2(440, 44));
        slider = &gui::makeSlider(panel->object(), "Time", vec2(0, 50), vec2(440, 30), 1, 600, true);
        toggle = &gui::makeToggle(panel->object(), "Record", "Record keyframes", vec2(-70, -10),
                                  vec2(300, 30), true);
        gui::makeButton(panel->object(), "Save", "Save", vec2(-150, -150), vec2(130, 48));
        gui::makeButton(panel->object(), "Load", "Load", vec2(0, -150), vec2(130, 48));
        locked = &gui::makeButton(panel->object(), "Delete", "Delete", vec2(150, -150), vec2(130, 48));
        auto& list = gui::makeScrollView(panel->object(), "List", vec2(0, -80), vec2(440, 60), vec2(800, 60));
        for (int i = 0; i < 6; ++i)
            gui::makeButton(list.content->object(), "Row", "Take " + std::to_string(i + 1),
                            vec2(10 + 130 * i, -10), vec2(120, 40), vec2(0, 1))
                .rectTransform()
                .setPivot(vec2(0, 1));
    }

    // Runs the demo in `engine` (a renderer installed): loads, types a name through the input
    // path, opens the dialog and captures one frame.
    void run(Engine& engine, bool withDialog = true) {
        engine.addHook(
            Phase::Render,
            [&] {
                if (Renderer* r = renderer(engine))
                    r->readScreenPixels(frame.rgba, frame.width, frame.height);
            },
            1000);
        engine.scenes().registerScene("demo", [this](Scene& s) { build(s); });
        engine.scenes().load("demo");
        auto step = [&] { engine.step(1.0f / 60); };
        step();
        slider->setValue(200);
        locked->setInteractable(false);
        engine.input().injectMouseMove(gui::screenPointOf(field->rectTransform()));
        engine.input().injectMouseButton(kLeftButton, true);
        step();
        engine.input().injectMouseButton(kLeftButton, false);
        step();
        engine.input().injectText("Wave hello");
        step();
        EXPECT_EQ(field->text(), "Wave hello");
        if (withDialog) {
            dialog = dialogs().create("File Already Exists", "Do you want to overwrite the animation?");
            dialog->addButton("Overwrite", [] {});
            dialog->addButton("Cancel", [] {});
            dialog->show();
        }
        step();
    }
};

// What every drawing of the demo must show.
inline void checkDemoFrame(const GuiDemo& demo, vec2 screen) {
    const Frame& f = demo.frame;
    ASSERT_EQ(f.width, static_cast<int>(screen.x));
    Dialog::Layout L = demo.dialog->layout(screen);
    // The alert panel is near-white just inside its top-left corner.
    EXPECT_GT(luminance(f.at(vec2(L.panel.x + 10, L.panel.y + L.panel.height - 10))), 0.9f);
    // Its corners are rounded: the very corner shows the dimmed scene.
    EXPECT_LT(luminance(f.at(vec2(L.panel.x + 1, L.panel.y + L.panel.height - 1))), 0.5f);
    // The scene outside is dimmed below the camera's clear colour.
    EXPECT_LT(luminance(f.at(vec2(5, 5))), luminance(vec4(0.20f, 0.33f, 0.40f, 1)) - 0.05f);
    // The buttons' labels are drawn in the accent blue, the title in black.
    EXPECT_TRUE(f.any(L.buttons[0], [](vec4 c) { return c.z > 0.8f && c.x < 0.4f; }));
    Rect title{L.panel.x, L.titleY - 24, L.panel.width, 24};
    EXPECT_TRUE(f.any(title, [](vec4 c) { return luminance(c) < 0.2f; }));
    // The typed name is drawn (dark glyphs) in the text field, left of its middle.
    vec2 fieldLL = gui::screenPointOf(demo.field->rectTransform(), vec2(0.02f, 0.2f));
    vec2 fieldUR = gui::screenPointOf(demo.field->rectTransform(), vec2(0.3f, 0.8f));
    Rect typed{fieldLL.x, fieldLL.y, fieldUR.x - fieldLL.x, fieldUR.y - fieldLL.y};
    EXPECT_TRUE(f.any(typed, [](vec4 c) { return luminance(c) < 0.15f; }));
    // The locked button is dimmed compared with its neighbour.
    vec2 lockedAt = gui::screenPointOf(demo.locked->rectTransform(), vec2(0.1f, 0.5f));
    vec2 loadAt = lockedAt - vec2(150, 0);
    EXPECT_LT(luminance(f.at(lockedAt)), luminance(f.at(loadAt)) - 0.05f);
}

}  // namespace fw::test
