// The app's window closed while a video renders or a voice take records, in a real window under
// the virtual display, driven by xdotool: closed as a window manager closes it (the unsaved-work
// question answered "Quit"), and its X connection killed outright. No file is ever left under a
// name a library lists; what a killed app leaves (its hidden temporary file) is removed the next
// time the app starts on the data directory.
#include <gtest/gtest.h>

#include <algorithm>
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
namespace e2e = vantrel::e2e;
using e2e::pause;

struct Points {
    std::map<std::string, fw::vec2> at;
    std::vector<fw::vec2> createVideo;  // the unsaved-work question before a video
    // The unsaved-work question when the window closes during a rendering and a take.
    std::vector<fw::vec2> quitRendering, quitRecording;
};

Points measure() {
    e2e::HeadlessEditor editor;
    editor.built.ui.micListItems[0]->setActive(true);
    Points out;
    out.at = editor.points({"More", "Microphone", "recordNewBtn", "micListItems_0", "Video", "CreateVideo",
                            "QuarterResolution"});
    out.createVideo = e2e::dialogButtons("Unsaved Animation",
                                         "There is unsaved animation. It is highly recommended to save your "
                                         "animation before creating a video. Do you want to save your "
                                         "animation first?",
                                         {"Save", "Create Video"});
    for (const char* what : {"video", "recording"})
        (what[0] == 'v' ? out.quitRendering : out.quitRecording) = e2e::dialogButtons(
            "Unsaved Animation",
            std::string("Quit without saving your animation? The ") + what + " being made is not kept.",
            {"Quit", "Cancel"});
    return out;
}

std::vector<std::string> filesIn(const fs::path& dir, bool hidden = true) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (hidden || name[0] != '.') out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The recorder's file, under its temporary name while the video is rendered.
bool rendering(const fs::path& dir) {
    for (const std::string& name : filesIn(dir))
        if (name.rfind(".recording_", 0) == 0 && name.ends_with(".tmp")) return true;
    return false;
}

void closeAsAWindowManager(const e2e::WindowApp& app) {
    e2e::run(std::string("python3 '") + VANTREL_TEST_SOURCE_DIR + "/e2e/wm_close.py' " + app.window());
}

// The app started on the data directory once more, as the user's next start, then ended.
void startAgain(const fs::path& data) {
    e2e::run("VANTREL_DATA_DIR='" + data.string() + "' '" + VANTREL_BINARY +
             "' --headless --character Tilbo --frames 5 2>&1");
}

const std::vector<std::string> kOnlyPreferences{"preferences.txt"};

}  // namespace

TEST(InterruptedWindow, AVideoRenderingWhenTheWindowClosesLeavesNoVideo) {
    ASSERT_TRUE(e2e::canDriveAWindow());
    const Points points = measure();
    ASSERT_EQ(points.at.size(), 7u);
    for (const char* how : {"closed", "killed"}) {
        SCOPED_TRACE(how);
        const bool killed = std::string(how) == "killed";
        fs::path data = e2e::freshDataDir(std::string("interrupted-render-") + how);
        e2e::WindowApp app;
        ASSERT_TRUE(app.start(data, {"--size", "1280x720", "--character", "Tilbo"}));
        pause(1500);
        const e2e::Mouse mouse(app.origin());
        mouse.click(points.at.at("Video"));
        mouse.click(points.at.at("CreateVideo"));
        mouse.click(points.at.at("QuarterResolution"));
        mouse.click(points.createVideo[1]);  // "Create Video"
        ASSERT_TRUE(e2e::waitFor([&] { return rendering(data); }, 30)) << "the rendering did not start";
        pause(500);

        if (killed) {
            e2e::run("xdotool windowkill " + app.window());
            EXPECT_NE(app.waitForExit(10), -1) << "the app ends with its window";
            EXPECT_EQ(filesIn(data, false), kOnlyPreferences) << "nothing visible is left";
        } else {
            closeAsAWindowManager(app);
            e2e::screenshot(std::string("e2e_interrupted_render_") + how + ".png", 800);
            mouse.click(points.quitRendering[0], 0);  // "Quit"
            EXPECT_EQ(app.waitForExit(10), 0) << "the app quits";
            EXPECT_EQ(filesIn(data), kOnlyPreferences) << "the unfinished video is removed on quitting";
        }
        startAgain(data);
        EXPECT_EQ(filesIn(data), kOnlyPreferences)
            << "a killed writer's temporary file goes at the next start";
        fs::remove_all(data);
    }
}

TEST(InterruptedWindow, AVoiceTakeRecordingWhenTheWindowClosesIsNotStored) {
    ASSERT_TRUE(e2e::canDriveAWindow());
    const Points points = measure();
    fs::path data = e2e::freshDataDir("interrupted-take");
    fs::path input = data.string() + "-in.f32";
    {
        std::vector<float> in(44100 * 12, 0.25f);
        std::ofstream(input, std::ios::binary)
            .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size() * 4));
    }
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
    mouse.click(points.at.at("More"));
    mouse.click(points.at.at("Microphone"));
    mouse.click(points.at.at("recordNewBtn"));
    mouse.click(points.at.at("micListItems_0"), 2000);  // two seconds into the take
    closeAsAWindowManager(app);
    e2e::screenshot("e2e_interrupted_take.png", 800);
    mouse.click(points.quitRecording[0], 0);  // "Quit"
    EXPECT_EQ(app.waitForExit(10), 0) << "the app quits";
    EXPECT_EQ(filesIn(data), kOnlyPreferences) << "a take is only stored when it is named";
    fs::remove_all(data);
    fs::remove(input);
}
