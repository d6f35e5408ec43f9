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

}  // namespace

TEST(VoiceWindow, RecordNameTapSetTheDelayPlayAndStop) {
    ASSERT_TRUE(e2e::canDriveAWindow());

    fs::path data = e2e::freshDataDir("voice");
    // Twelve seconds of a voice-like swell for the disk microphone.
    fs::path input = data.string() + "-in.f32";
    e2e::writeDiskMicrophoneInput(input, 12);

    Points points = measure();
    ASSERT_EQ(points.at.size(), 10u);

    e2e::WindowApp app;
    app.setEnv("SDL_AUDIODRIVER", "disk");
    app.setEnv("SDL_DISKAUDIOFILEIN", input.string());
    app.setEnv("SDL_DISKAUDIOFILE", "/dev/null");
    ASSERT_TRUE(app.start(data, {"--size", "1280x720", "--character", "Tilbo"})) << "the window did not open";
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
    EXPECT_GT(e2e::changedPixels("e2e_voice_start.png", "e2e_voice_slider.png", points.slider),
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
