// The keyframe strips in a real window under the virtual display, driven by xdotool: a prepared
// animation opened, the strips opened, delete switched on, one mark of the Head's location row
// clicked and two more dragged across, then the animation saved through the More row. The saved
// file has lost exactly those three keys and kept the start key and the one the drag fell short
// of. Points come from the same scene built headless at the window's size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/animation/animation_file.h"
#include "content/scenes/editor_scene.h"
#include "e2e/window_app.h"
#include "framework/core/files.h"
#include "framework/gui/gui.h"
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
    fw::vec2 headRowLeft{0};  // the Head row's left edge at its vertical centre
};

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
    // Measured as the controls stand when the user reaches them: their panels open.
    for (fw::Object* o : {built.ui.keys.panel, &built.ui.saveLoadButton->object(), built.ui.saveLoadPanel,
                          built.ui.saveLoadNamePanel})
        o->transform().setLocalScale(fw::vec3(1));
    fw::gui::system().layoutAll();
    Points out;
    for (const char* n : {"Keyframes", "touchDeleteButton", "More", "SaveLoad", "SaveNew", "SaveNameConfirm"})
        if (fw::Object* obj = runner.scene()->find(n))
            out.at[n] = toWindow(fw::gui::screenPointOf(*obj->getComponent<fw::RectTransform>()));
    fw::vec3 c[4];
    built.ui.keys.rows[0][0]->rectTransform().worldCorners(c);
    out.headRowLeft = toWindow({c[0].x, (c[0].y + c[1].y) / 2});
    return out;
}

}  // namespace

TEST(StripsWindow, ClickAndDragRemoveMarksAndTheSavedFileLosesThoseKeys) {
    ASSERT_TRUE(fw::displayAvailable()) << "no display: the window tests run under xvfb-run";
    ASSERT_TRUE(e2e::haveXdotool()) << "xdotool is not installed (scripts/deps.sh installs it)";

    fs::path data = fs::path(::testing::TempDir()) / ("vantrel-e2e-strips-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    std::ofstream(data / "preferences.txt") << "firstTime=yes\n";
    // Every channel keyed at 0.017 s and 2.083 s; the Head's location also at frames 30, 45, 48
    // and 70 instead of the second.
    std::string text = fw::files::readAll(std::string(VANTREL_TEST_SOURCE_DIR) +
                                          "/fuzz/seeds/animation_file_fuzz/two_keys.vtm")
                           .value();
    for (char axis : {'x', 'y', 'z'}) {
        std::string from = std::string("\"curve_8_loc_") + axis + "\":{\"Time\":[\"0.017\",\"2.083\"]," +
                           "\"Value\":[\"0.5\",\"1E-05\"]}";
        std::string to = std::string("\"curve_8_loc_") + axis +
                         "\":{\"Time\":[\"0.017\",\"0.5\",\"0.75\",\"0.8\",\"1.167\"],"
                         "\"Value\":[\"0.5\",\"0.5\",\"0.5\",\"0.5\",\"0.5\"]}";
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    ASSERT_TRUE(fw::files::writeAtomic((data / "keyed.vtm").string(), text));

    Points points = measure();
    ASSERT_EQ(points.at.size(), 6u);
    e2e::WindowApp app;
    ASSERT_TRUE(app.start(data, {"--size", "1280x720", "--open", (data / "keyed.vtm").string()}))
        << "the window did not open";
    pause(1500);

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
    auto head = [&](float x) { return points.headRowLeft + fw::vec2(x, 0); };

    click("Keyframes");
    click("touchDeleteButton");
    run("import -window root e2e_strips_open.png");
    clickAt(head(295));  // frame 30
    // Across frames 45 and 48 (columns 44 and 47), short of frame 70.
    run("xdotool mousemove " + at(head(425)) + " mousedown 1");
    pause(200);
    for (int i = 1; i <= 8; ++i) {
        run("xdotool mousemove " + at(head(425 + 10.0f * i)));
        pause(40);
    }
    run("xdotool mouseup 1");
    pause(400);
    run("import -window root e2e_strips_removed.png");
    click("Keyframes");
    click("More");
    click("SaveLoad");
    click("SaveNew");
    run("xdotool type --delay 60 trimmed");
    pause(300);
    click("SaveNameConfirm");
    fs::path saved = data / "trimmed.vtm";
    for (int i = 0; i < 50 && !fs::exists(saved); ++i) pause(100);
    ASSERT_TRUE(fs::exists(saved)) << "nothing was saved";

    std::string error;
    auto file = vantrel::readAnimationFile(saved.string(), &error);
    ASSERT_TRUE(file) << error;
    for (int component = 0; component < 3; ++component) {
        SCOPED_TRACE(component);
        const auto& keys = file->keys[component][7];  // the Head's location
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0].time, 0.017f) << "the start key stays";
        EXPECT_EQ(keys[1].time, 1.167f) << "the key the drag fell short of stays";
        EXPECT_EQ(file->keys[component][5].size(), 2u) << "another channel keeps its keys";
    }
    fs::remove_all(data);
}
