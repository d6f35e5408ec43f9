// A voice take in a real window under the virtual display, driven by xdotool, with SDL's disk
// audio driver as the microphone (it reads a file of float samples in real time): record ten
// seconds, name the take "take", see its row and waveform, tap it so its waveform lies over the
// time slider, set the delay to 0.50s, play and stop. take.wav is in the data directory; the
// screenshots are kept for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/editor_layout.h"
#include "e2e/window_app.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
namespace e2e = vantrel::e2e;

struct Points {
    std::map<std::string, fw::vec2> at;
    fw::Rect slider;  // the time slider's rectangle
};

// Where the controls are at the window's size, each measured with its panel and view open.
Points measure() {
    e2e::HeadlessEditor editor;
    editor.built.ui.recordingsListItems[0]->setActive(true);
    editor.built.ui.micListItems[0]->setActive(true);
    Points out;
    out.at = editor.points({"More", "Microphone", "Delay", "Play", "recordNewBtn", "micListItems_0",
                            "addRecording", "recordingsListItems_0", "adjustAudioDelay_1", "delayFunction"});
    out.slider = e2e::windowRect(editor.built.ui.timeSlider->rectTransform());
    return out;
}

// Pixels of a rectangle that differ clearly between two screenshots.
int changedPixels(const std::string& before, const std::string& after, const fw::Rect& r) {
    fw::Bitmap a, b;
    if (!e2e::readPng(before, a) || !e2e::readPng(after, b) || a.width != b.width || a.height != b.height)
        return -1;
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
    ASSERT_TRUE(e2e::canDriveAWindow());

    fs::path data = e2e::freshDataDir("voice");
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

    const e2e::Mouse mouse(app.origin());
    auto click = [&](const std::string& name, int wait = 600) { mouse.click(points.at[name], wait); };
    auto shot = [](const std::string& name) { e2e::screenshot(name, 300); };

    shot("e2e_voice_start.png");
    click("More");
    click("Microphone");
    click("recordNewBtn");
    shot("e2e_voice_devices.png");
    click("micListItems_0", 4000);
    shot("e2e_voice_recording.png");
    pause(7500);  // the rest of the ten seconds and the naming view coming in
    shot("e2e_voice_naming.png");
    e2e::type("take");
    click("addRecording");
    fs::path take = data / "take.wav";
    ASSERT_TRUE(e2e::waitForFile(take)) << "nothing was saved";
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
