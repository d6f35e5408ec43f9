// A voice take in a real window under the virtual display, driven by xdotool, with SDL's disk
// audio driver as the microphone (it reads a file of float samples in real time): record ten
// seconds, name the take "take", see its row and waveform, tap it so its waveform lies over the
// time slider, set the delay to 0.50s, play and stop. take.wav is in the data directory; the
// screenshots are kept for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "content/scenes/editor_scene.h"
#include "e2e/window_app.h"
#include "framework/core/files.h"
#include "framework/gui/gui.h"
#include "framework/image/image.h"
#include "framework/render/window.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
using vantrel::e2e::run;
namespace e2e = vantrel::e2e;
constexpr int kWidth = 1280, kHeight = 720;

fw::vec2 toWindow(fw::vec2 screen) {
    return {screen.x, static_cast<float>(kHeight) - 1.0f - screen.y};
}

struct Points {
    std::map<std::string, fw::vec2> at;
    fw::Rect slider;  // the time slider's rectangle, top-left origin
};

// Where the controls are at the window's size, each measured with its panel and view open.
Points measure() {
    fw::EngineOptions o;
    o.width = kWidth;
    o.height = kHeight;
    fw::HeadlessRunner runner(o);
    runner.engine().prefs().setString("loadChar", "Tilbo");
    runner.engine().prefs().setString("firstTime", "yes");
    vantrel::scenes::EditorScene built;
    runner.registerScene("All", [&](fw::Scene& s) { built = vantrel::scenes::buildEditorScene(s); });
    runner.load("All");
    runner.step(3);
    built.ui.recordingsListItems[0]->setActive(true);
    built.ui.micListItems[0]->setActive(true);
    Points out;
    for (const char* n : {"More", "Microphone", "Delay", "Play", "recordNewBtn", "micListItems_0",
                          "addRecording", "recordingsListItems_0", "adjustAudioDelay_1", "delayFunction"}) {
        fw::Object* obj = runner.scene()->find(n);
        if (!obj) continue;
        for (fw::Transform* t = &obj->transform(); t; t = t->parent())
            if (t->localScale() == fw::vec3(0)) t->setLocalScale(fw::vec3(1));
        fw::gui::system().layoutAll();
        out.at[n] = toWindow(fw::gui::screenPointOf(*obj->getComponent<fw::RectTransform>()));
    }
    fw::vec3 c[4];
    built.ui.timeSlider->rectTransform().worldCorners(c);
    fw::vec2 a = toWindow(fw::gui::worldToScreenPoint(nullptr, c[1]));
    fw::vec2 b = toWindow(fw::gui::worldToScreenPoint(nullptr, c[3]));
    out.slider = {a.x, a.y, b.x - a.x, b.y - a.y};
    return out;
}

bool decode(const std::string& png, fw::Bitmap& bmp) {
    auto bytes = fw::files::readAll(png);
    return bytes &&
           fw::image::decodePng({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, bmp);
}

// Pixels of a rectangle that differ clearly between two screenshots.
int changedPixels(const std::string& before, const std::string& after, const fw::Rect& r) {
    fw::Bitmap a, b;
    if (!decode(before, a) || !decode(after, b) || a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
            if (x < 0 || y < 0 || x >= a.width || y >= a.height) continue;
            size_t i = (static_cast<size_t>(y) * a.width + x) * a.channels;
            int d = 0;
            for (int c = 0; c < 3; ++c) d += std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c]));
            n += d > 60;
        }
    return n;
}

}  // namespace

TEST(VoiceWindow, RecordNameTapSetTheDelayPlayAndStop) {
    ASSERT_TRUE(fw::displayAvailable()) << "no display: the window tests run under xvfb-run";
    ASSERT_TRUE(e2e::haveXdotool()) << "xdotool is not installed (scripts/deps.sh installs it)";

    fs::path data = fs::path(::testing::TempDir()) / ("vantrel-e2e-voice-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    std::ofstream(data / "preferences.txt") << "firstTime=yes\n";
    // Twelve seconds of a voice-like swell for the disk microphone.
    fs::path input = data.string() + "-in.f32";
    {
        std::vector<float> in(44100 * 12);
        for (size_t k = 0; k < in.size(); ++k) {
            float t = static_cast<float>(k) / 44100.0f;
            in[k] = 0.6f * std::sin(2.0f * 3.14159f * 200.0f * t) * std::fabs(std::sin(1.7f * t));
        }
        std::ofstream(input, std::ios::binary)
            .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size() * 4));
    }

    Points points = measure();
    ASSERT_EQ(points.at.size(), 10u);

    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    e2e::WindowApp app;
    bool started = app.start(data, {"--size", "1280x720", "--character", "Tilbo"});
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILEIN");
    ::unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_TRUE(started) << "the window did not open";
    pause(1500);

    const fw::vec2 origin = app.origin();
    auto at = [&](fw::vec2 p) {
        return std::to_string(static_cast<int>(origin.x + p.x)) + " " +
               std::to_string(static_cast<int>(origin.y + p.y));
    };
    auto click = [&](const std::string& name, int wait = 600) {
        run("xdotool mousemove " + at(points.at[name]) + " click 1");
        pause(wait);
    };
    auto shot = [&](const std::string& name) {
        pause(300);
        run("import -window root " + name);
    };

    shot("e2e_voice_start.png");
    click("More");
    click("Microphone");
    click("recordNewBtn");
    shot("e2e_voice_devices.png");
    click("micListItems_0", 4000);
    shot("e2e_voice_recording.png");
    pause(7500);  // the rest of the ten seconds and the naming view coming in
    shot("e2e_voice_naming.png");
    run("xdotool type --delay 60 take");
    pause(300);
    click("addRecording");
    fs::path take = data / "take.wav";
    for (int i = 0; i < 50 && !fs::exists(take); ++i) pause(100);
    ASSERT_TRUE(fs::exists(take)) << "nothing was saved";
    EXPECT_EQ(fs::file_size(take), 44u + 441000u * 2);
    shot("e2e_voice_list.png");

    // Tap the row: its waveform lies over the time slider.
    click("recordingsListItems_0");
    click("Microphone");
    shot("e2e_voice_slider.png");
    EXPECT_GT(changedPixels("e2e_voice_start.png", "e2e_voice_slider.png", points.slider),
              static_cast<int>(points.slider.width * points.slider.height / 5))
        << "the take's bars over the slider";

    // 0.50s of delay, then play for a moment and stop.
    click("Delay");
    for (int i = 0; i < 10; ++i) click("adjustAudioDelay_1", 150);
    shot("e2e_voice_delay.png");
    click("delayFunction");
    click("Play", 2000);
    shot("e2e_voice_playing.png");
    click("Play");
    shot("e2e_voice_stopped.png");
    EXPECT_TRUE(fs::exists(take));
    fs::remove_all(data);
    fs::remove(input);
}
