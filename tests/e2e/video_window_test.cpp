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
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/animation/animation_controller.h"
#include "content/scenes/editor_scene.h"
#include "e2e/window_app.h"
#include "framework/audio/audio_clip.h"
#include "framework/core/files.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/image/image.h"
#include "framework/media/movie_player.h"
#include "framework/media/wav.h"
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
    std::map<std::string, std::vector<fw::vec2>> dialogButtons;
    fw::vec2 done;       // the player's Done button
    fw::vec2 menuPanel;  // the middle of the menu panel, were it open
};

// Measures the editor at the window's size and saves its rest pose as `rest`.
Points measure(const std::string& rest) {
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
    built.animationController->getComponent<vantrel::AnimationController>()->saveActualAnim(rest);
    Points out;
    built.ui.videoRows[0]->setActive(true);
    built.ui.recordingsListItems[0]->setActive(true);
    auto point = [&](fw::Object* obj) {
        for (fw::Transform* t = &obj->transform(); t; t = t->parent())
            if (t->localScale() == fw::vec3(0)) t->setLocalScale(fw::vec3(1));
        fw::gui::system().layoutAll();
        return toWindow(fw::gui::screenPointOf(*obj->getComponent<fw::RectTransform>()));
    };
    for (const char* n : {"More", "Microphone", "Video", "CreateVideo", "QuarterResolution",
                          "VideoNameConfirm", "MyVideosClose"})
        if (fw::Object* obj = runner.scene()->find(n)) out.at[n] = point(obj);
    out.at["Take"] = point(built.ui.recordingsListItems[0]);
    out.menuPanel = point(built.ui.menuPanel);
    out.at["Row 1"] = point(built.ui.videoRows[0]);
    out.at["Row 1 Delete"] = point(&built.ui.videoRowDeletes[0]->object());
    struct D {
        const char* title;
        std::string message;
        std::vector<std::string> buttons;
    };
    for (const D& d :
         {D{"Watch & Share", "You can watch the video or share it!", {"Watch", "Share"}},
          D{"Share",
            "clip1.mov",
            {"Save a copy to the Videos folder", "Open the containing folder", "Copy the path", "Cancel"}},
          D{"Delete Video?", "", {"No", "Yes"}}}) {
        auto dialog = fw::dialogs().create(d.title, d.message);
        for (const std::string& b : d.buttons) dialog->addButton(b, [] {});
        for (const fw::Rect& r : dialog->layout({kWidth, kHeight}).buttons)
            out.dialogButtons[d.title].push_back(toWindow(r.center()));
    }
    out.done = toWindow(fw::MoviePlayer::of(runner.engine()).layout({kWidth, kHeight}).done.center());
    return out;
}

bool waitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (done()) return true;
        pause(100);
    }
    return done();
}

}  // namespace

TEST(VideoWindow, CreateNameWatchShareAndDeleteAVideoWithTheMouse) {
    ASSERT_TRUE(fw::displayAvailable()) << "no display: the window tests run under xvfb-run";
    ASSERT_TRUE(e2e::haveXdotool()) << "xdotool is not installed (scripts/deps.sh installs it)";

    fs::path data = fs::path(::testing::TempDir()) / ("vantrel-e2e-video-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    std::ofstream(data / "preferences.txt") << "firstTime=yes\n";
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
    auto at = [&](fw::vec2 p) {
        return std::to_string(static_cast<int>(origin.x + p.x)) + " " +
               std::to_string(static_cast<int>(origin.y + p.y));
    };
    auto clickAt = [&](fw::vec2 p) {
        run("xdotool mousemove " + at(p) + " click 1");
        pause(600);
    };
    auto click = [&](const std::string& name) { clickAt(points.at[name]); };
    auto answer = [&](const std::string& dialog, size_t button) {
        ASSERT_LT(button, points.dialogButtons[dialog].size());
        clickAt(points.dialogButtons[dialog][button]);
    };
    auto shot = [&](const std::string& name) {
        pause(300);
        run("import -window root " + name);
    };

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
    ASSERT_TRUE(waitFor(recorderFile, 120)) << "the rendering did not finish";
    pause(800);
    shot("e2e_video_naming.png");
    run("xdotool type --delay 60 clip1");
    pause(300);
    click("VideoNameConfirm");
    ASSERT_TRUE(
        waitFor([&] { return fs::exists(data / "clip1.mov") && fs::exists(data / "clip1.png"); }, 10));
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
    clickAt(points.done);
    pause(500);
    // The press on Done was the player's: the Menu button under it did not open the menu.
    shot("e2e_video_after_player.png");
    {
        auto png = fw::files::readAll("e2e_video_after_player.png");
        fw::Bitmap bmp;
        ASSERT_TRUE(png && fw::image::decodePng(
                               {reinterpret_cast<const std::uint8_t*>(png->data()), png->size()}, bmp));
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
    EXPECT_TRUE(waitFor([&] { return !fs::exists(data / "clip1.mov"); }, 5));
    EXPECT_FALSE(fs::exists(data / "clip1.png"));
    shot("e2e_video_deleted.png");
    fs::remove_all(data);
}
