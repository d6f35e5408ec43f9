// Videos in a real window under the virtual display, driven by xdotool: open an animation with
// moving keys, lay a take under it in the recordings list, create a Quarter video, name it
// clip1, see it in My Videos with its thumbnail, watch it, copy its path through the share
// sheet and delete it. Screenshots of each step are kept for a person to look at.
//
// Points come from the same scene built headless at the window's size, and the dialogs' and the
// player's buttons from their own layouts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/animation/animation_controller.h"
#include "e2e/editor_layout.h"
#include "e2e/window_app.h"
#include "framework/audio/audio_clip.h"
#include "framework/core/files.h"
#include "framework/media/movie_player.h"
#include "framework/media/wav.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
using vantrel::e2e::run;
namespace e2e = vantrel::e2e;

struct Points {
    std::map<std::string, fw::vec2> at;
    std::map<std::string, std::vector<fw::vec2>> dialogButtons;
    fw::vec2 done;       // the player's Done button
    fw::vec2 menuPanel;  // the middle of the menu panel, were it open
};

// Measures the editor at the window's size and saves its rest pose as `rest`.
Points measure(const std::string& rest) {
    e2e::HeadlessEditor editor;
    const vantrel::scenes::EditorScene& built = editor.built;
    built.animationController->getComponent<vantrel::AnimationController>()->saveActualAnim(rest);
    Points out;
    built.ui.videoRows[0]->setActive(true);
    built.ui.recordingsListItems[0]->setActive(true);
    out.at = editor.points({"More", "Microphone", "Video", "CreateVideo", "QuarterResolution",
                            "VideoNameConfirm", "MyVideosClose"});
    out.at["Take"] = editor.point(*built.ui.recordingsListItems[0]);
    out.menuPanel = editor.point(*built.ui.menuPanel);
    out.at["Row 1"] = editor.point(*built.ui.videoRows[0]);
    out.at["Row 1 Delete"] = editor.point(built.ui.videoRowDeletes[0]->object());
    out.dialogButtons["Watch & Share"] =
        e2e::dialogButtons("Watch & Share", "You can watch the video or share it!", {"Watch", "Share"});
    out.dialogButtons["Share"] = e2e::dialogButtons(
        "Share", "clip1.mov",
        {"Save a copy to the Videos folder", "Open the containing folder", "Copy the path", "Cancel"});
    out.dialogButtons["Delete Video?"] = e2e::dialogButtons("Delete Video?", "", {"No", "Yes"});
    out.done = e2e::toWindow(
        fw::MoviePlayer::of(editor.runner.engine()).layout({e2e::kWidth, e2e::kHeight}).done.center());
    return out;
}

}  // namespace

TEST(VideoWindow, CreateNameWatchShareAndDeleteAVideoWithTheMouse) {
    ASSERT_TRUE(e2e::canDriveAWindow());

    fs::path data = e2e::freshDataDir("video");
    const std::string rest = (data / "rest.vtm").string(), moving = (data / "moving.vtm").string();
    Points points = measure(rest);
    ASSERT_EQ(std::system(("python3 '" VANTREL_TEST_SOURCE_DIR "/../bench/tools/moving_animation.py' '" +
                           rest + "' '" + moving + "'")
                              .c_str()),
              0);
    fs::remove(rest);
    {
        auto clip = fw::AudioClip::create("take", 441000, 1, 44100);
        for (int k = 0; k < 441000; ++k) clip->setSample(k, 0.3f * std::sin(static_cast<float>(k) * 0.05f));
        ASSERT_TRUE(fw::wav::write((data / "take.wav").string(), *clip));
    }

    // The app's log (where the share sheet's outcome is written) goes to a file.
    const std::string logFile = (data / "app.log").string();
    const int savedErr = ::dup(2);
    const int logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(logFd, 2);
    e2e::WindowApp app;
    const bool started = app.start(data, {"--size", "1280x720", "--open", moving});
    ::dup2(savedErr, 2);
    ::close(logFd);
    ::close(savedErr);
    ASSERT_TRUE(started) << "the window did not open";
    pause(2000);

    const fw::vec2 origin = app.origin();
    const e2e::Mouse mouse(origin);
    auto click = [&](const std::string& name) { mouse.click(points.at[name]); };
    auto answer = [&](const std::string& dialog, size_t button) {
        ASSERT_LT(button, points.dialogButtons[dialog].size());
        mouse.click(points.dialogButtons[dialog][button]);
    };
    auto shot = [](const std::string& name) { e2e::screenshot(name, 300); };

    // The take under the timeline, from the recordings list.
    click("More");
    click("Microphone");
    click("Take");
    click("Microphone");

    // A Quarter video: the loaded animation is saved, so it renders at once.
    click("Video");
    click("CreateVideo");
    shot("e2e_video_resolution.png");
    click("QuarterResolution");
    pause(800);
    shot("e2e_video_rendering.png");
    auto recorderFile = [&] {
        for (auto& e : fs::directory_iterator(data))
            if (e.path().filename().string().rfind("recording_", 0) == 0 && e.path().extension() == ".mp4")
                return true;
        return false;
    };
    ASSERT_TRUE(e2e::waitFor(recorderFile, 120)) << "the rendering did not finish";
    pause(800);
    shot("e2e_video_naming.png");
    e2e::type("clip1");
    click("VideoNameConfirm");
    ASSERT_TRUE(
        e2e::waitFor([&] { return fs::exists(data / "clip1.mov") && fs::exists(data / "clip1.png"); }, 10));
    EXPECT_FALSE(recorderFile()) << "the recorder's file became clip1.mov";
    std::string probe = run("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                            (data / "clip1.mov").string() + "'");
    EXPECT_NE(probe.find("h264,320,180"), std::string::npos) << probe;
    EXPECT_NE(probe.find("aac"), std::string::npos) << probe;
    shot("e2e_video_my_videos.png");

    // Watch it, then close the player.
    click("Row 1");
    answer("Watch & Share", 0);
    pause(1500);
    shot("e2e_video_player.png");
    mouse.click(points.done);
    pause(500);
    // The press on Done was the player's: the Menu button under it did not open the menu.
    shot("e2e_video_after_player.png");
    {
        fw::Bitmap bmp;
        ASSERT_TRUE(e2e::readPng("e2e_video_after_player.png", bmp));
        const fw::vec2 p = points.menuPanel + origin;
        const std::uint8_t* px =
            &bmp.pixels[(static_cast<size_t>(p.y) * bmp.width + static_cast<size_t>(p.x)) * bmp.channels];
        EXPECT_GT(px[2], 150) << "sky, not the menu panel, at the menu panel's place";
    }

    // Share: copy its path.
    click("Row 1");
    answer("Watch & Share", 1);
    shot("e2e_video_share.png");
    answer("Share", 2);
    pause(300);
    auto log = fw::files::readAll(logFile);
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("share: shared " + (data / "clip1.mov").string()), std::string::npos) << *log;

    // Delete it: both files go and the row with them.
    click("Row 1 Delete");
    answer("Delete Video?", 1);
    EXPECT_TRUE(e2e::waitFor([&] { return !fs::exists(data / "clip1.mov"); }, 5));
    EXPECT_FALSE(fs::exists(data / "clip1.png"));
    shot("e2e_video_deleted.png");
    fs::remove_all(data);
}
