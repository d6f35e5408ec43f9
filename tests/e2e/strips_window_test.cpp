// The keyframe strips in a real window under the virtual display, driven by xdotool: a prepared
// animation opened, the strips opened, delete switched on, one mark of the Head's location row
// clicked and two more dragged across, then the animation saved through the More row. The saved
// file has lost exactly those three keys and kept the start key and the one the drag fell short
// of. Points come from the same scene built headless at the window's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/animation/animation_file.h"
#include "e2e/editor_layout.h"
#include "e2e/window_app.h"
#include "framework/core/files.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
namespace e2e = vantrel::e2e;

struct Points {
    std::map<std::string, fw::vec2> at;
    fw::vec2 headRowLeft{0};  // the Head row's left edge at its vertical centre
};

Points measure() {
    e2e::HeadlessEditor editor;
    const vantrel::scenes::EditorScene& built = editor.built;
    // Measured as the controls stand when the user reaches them: their panels open.
    for (fw::Object* o : {built.ui.keys.panel, &built.ui.saveLoadButton->object(), built.ui.saveLoadPanel,
                          built.ui.saveLoadNamePanel})
        o->transform().setLocalScale(fw::vec3(1));
    fw::gui::system().layoutAll();
    Points out;
    for (const char* n : {"Keyframes", "touchDeleteButton", "More", "SaveLoad", "SaveNew", "SaveNameConfirm"})
        if (fw::Object* obj = editor.find(n))
            out.at[n] = e2e::toWindow(fw::gui::screenPointOf(*obj->getComponent<fw::RectTransform>()));
    fw::vec3 c[4];
    built.ui.keys.rows[0][0]->rectTransform().worldCorners(c);
    out.headRowLeft = e2e::toWindow({c[0].x, (c[0].y + c[1].y) / 2});
    return out;
}

}  // namespace

TEST(StripsWindow, ClickAndDragRemoveMarksAndTheSavedFileLosesThoseKeys) {
    ASSERT_TRUE(e2e::canDriveAWindow());

    fs::path data = e2e::freshDataDir("strips");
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

    const e2e::Mouse mouse(app.origin());
    auto click = [&](const std::string& name) { mouse.click(points.at[name]); };
    auto head = [&](float x) { return points.headRowLeft + fw::vec2(x, 0); };

    click("Keyframes");
    click("touchDeleteButton");
    e2e::screenshot("e2e_strips_open.png");
    mouse.click(head(295));  // frame 30
    // Across frames 45 and 48 (columns 44 and 47), short of frame 70, in steps of 10 pixels.
    mouse.drag(head(425), {80, 0}, 8);
    e2e::screenshot("e2e_strips_removed.png");
    click("Keyframes");
    click("More");
    click("SaveLoad");
    click("SaveNew");
    e2e::type("trimmed");
    click("SaveNameConfirm");
    fs::path saved = data / "trimmed.vtm";
    ASSERT_TRUE(e2e::waitForFile(saved)) << "nothing was saved";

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
