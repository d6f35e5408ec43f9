// The UI toolkit drawn in a real window: a panel with buttons, a slider, a toggle, a text field
// and an open confirmation dialog over it, with the activity indicator. Checks the pixels where
// each piece must be and saves the frame as gui_demo.png (in VANTREL_SCREENSHOT_DIR when set).
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/engine.h"
#include "framework/core/files.h"
#include "framework/gui/factory.h"
#include "framework/render/window.h"
#include "framework/scene/scene.h"

namespace fw {
namespace {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // bottom row first, as GL reads it
    vec4 at(vec2 p) const {
        int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        const uint8_t* px = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return vec4(px[0], px[1], px[2], px[3]) / 255.0f;
    }
};

bool writePng(const Frame& f, const std::string& path) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) return false;
    std::string out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(f.width), static_cast<png_uint_32>(f.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = f.height - 1; y >= 0; --y)
        png_write_row(png, const_cast<png_bytep>(&f.rgba[static_cast<size_t>(y) * f.width * 4]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return files::writeAtomic(path, out);
}

float luminance(vec4 c) {
    return 0.3f * c.x + 0.59f * c.y + 0.11f * c.z;
}

TEST(GuiWindow, DemoPanelWithDialogDraws) {
    if (!displayAvailable()) GTEST_SKIP() << "no display";
    EngineOptions o;
    o.mode = RunMode::Windowed;
    o.width = 960;
    o.height = 600;
    o.preferencesPath = (std::filesystem::path(::testing::TempDir()) / "gui_window_prefs.txt").string();
    Engine engine(o);
    auto window = Window::open(engine, "UI demo");
    ASSERT_TRUE(window);
    // Stands in for the 3D cameras: clear the screen first.
    engine.addHook(
        Phase::Render,
        [] {
            glViewport(0, 0, 960, 600);
            glClearColor(0.20f, 0.33f, 0.40f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        },
        0);
    Frame frame;
    engine.addHook(
        Phase::Render,
        [&] {
            frame.width = 960;
            frame.height = 600;
            frame.rgba.resize(960 * 600 * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, 960, 600, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
        },
        1000);

    Image* panel = nullptr;
    Slider* slider = nullptr;
    Toggle* toggle = nullptr;
    InputField* field = nullptr;
    Button* locked = nullptr;
    engine.scenes().registerScene("demo", [&](Scene& s) {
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
    });
    engine.scenes().load("demo");
    engine.step(1.0f / 60);
    slider->setValue(200);
    locked->setInteractable(false);
    // Type into the field through the input path.
    engine.input().injectMouseMove(gui::screenPointOf(field->rectTransform()));
    engine.input().injectMouseButton(kLeftButton, true);
    engine.step(1.0f / 60);
    engine.input().injectMouseButton(kLeftButton, false);
    engine.step(1.0f / 60);
    engine.input().injectText("Wave hello");
    engine.step(1.0f / 60);
    ASSERT_EQ(field->text(), "Wave hello");

    auto d = dialogs().create("File Already Exists", "Do you want to overwrite the animation?");
    d->addButton("Overwrite", [] {});
    d->addButton("Cancel", [] {});
    d->show();
    activityIndicator().setStyle(ActivityIndicatorStyle::Large);
    activityIndicator().start();
    engine.step(1.0f / 60);
    ASSERT_EQ(frame.width, 960);

    const char* dir = std::getenv("VANTREL_SCREENSHOT_DIR");
    std::string path = (std::filesystem::path(dir ? dir : ::testing::TempDir()) / "gui_demo.png").string();
    EXPECT_TRUE(writePng(frame, path)) << path;

    // The dialog's panel is near-white at its upper part, between title and message.
    Dialog::Layout L = d->layout(vec2(960, 600));
    vec4 inDialog = frame.at(vec2(L.panel.x + 8, L.panel.y + L.panel.height - 8));
    EXPECT_GT(luminance(inDialog), 0.9f);
    // Outside the dialog the scene is dimmed: the background is darker than the clear colour.
    vec4 corner = frame.at(vec2(5, 5));
    EXPECT_LT(luminance(corner), luminance(vec4(0.20f, 0.33f, 0.40f, 1)) - 0.05f);
    // Button labels are drawn in the accent blue somewhere in the first button.
    const Rect& b0 = L.buttons[0];
    bool blue = false;
    for (int x = static_cast<int>(b0.x); x < b0.x + b0.width && !blue; ++x)
        for (int y = static_cast<int>(b0.y); y < b0.y + b0.height && !blue; ++y) {
            vec4 c = frame.at(vec2(x, y));
            blue = c.z > 0.8f && c.x < 0.4f;
        }
    EXPECT_TRUE(blue);
    // The spinner's box is dark at the screen centre's edge, over the dialog.
    EXPECT_LT(luminance(frame.at(vec2(480 - 40, 300))), 0.6f);
}

}  // namespace
}  // namespace fw
