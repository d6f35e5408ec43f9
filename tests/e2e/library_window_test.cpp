// The animation library in a real window under the virtual display, driven by xdotool: pose and
// save through the More row, see the new row, edit, load the file back (the title turns green),
// then delete it (the title reads "Current: Untitled*" in yellow and the file is gone). The
// saved file is checked with the app's own inspect command; screenshots are kept.
//
// Points come from the same scene built headless at the window's size, and the dialogs' buttons
// from the dialogs' own layout, so the test follows both wherever they move.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/editor_layout.h"
#include "e2e/window_app.h"

namespace {

namespace fs = std::filesystem;
using vantrel::e2e::pause;
namespace e2e = vantrel::e2e;

// Where things are in the editor at the window's size.
struct Points {
    std::map<std::string, fw::vec2> at;
    fw::Rect title;  // the scene title's rectangle
    // The centre of button `index` of a dialog with this text.
    std::map<std::string, std::vector<fw::vec2>> dialogButtons;
};

Points measure() {
    e2e::HeadlessEditor editor;
    const vantrel::scenes::EditorScene& built = editor.built;
    Points out;
    built.ui.animationRows[0]->setActive(true);  // as it is once a file is listed
    out.at = editor.points({"Record", "Left Hand", "More", "SaveLoad", "SaveNew", "SaveNameConfirm"});
    out.at["Row 1"] = editor.point(*built.ui.animationRows[0]);
    out.at["Row 1 Delete"] = editor.point(built.ui.animationRowDeletes[0]->object());
    fw::gui::system().layoutAll();
    out.title = e2e::windowRect(built.ui.sceneText->rectTransform());
    out.dialogButtons["Save or Load"] = e2e::dialogButtons(
        "Save or Load",
        "Save the current animation and overwrite the file 'walk', or load 'walk' to the scene?",
        {"Save", "Load"});
    out.dialogButtons["Load Animation?"] = e2e::dialogButtons(
        "Load Animation?", "All unsaved animation will be lost. Make sure to save your progress.",
        {"Load", "Cancel"});
    out.dialogButtons["Delete Animation?"] = e2e::dialogButtons("Delete Animation?", "", {"No", "Yes"});
    return out;
}

// Pixels of the title's text in a screenshot that are green, and that are yellow.
struct TitleColours {
    int green = 0, yellow = 0;
};
TitleColours titleColours(const std::string& png, const fw::Rect& title) {
    TitleColours c;
    fw::Bitmap bmp;
    if (!e2e::readPng(png, bmp)) return c;
    for (int y = static_cast<int>(title.y); y < static_cast<int>(title.y + title.height); ++y)
        for (int x = static_cast<int>(title.x); x < static_cast<int>(title.x + title.width); ++x) {
            if (x < 0 || y < 0 || x >= bmp.width || y >= bmp.height) continue;
            const std::uint8_t* p = &bmp.pixels[(static_cast<size_t>(y) * bmp.width + x) * bmp.channels];
            if (p[1] > 180 && p[0] < 110 && p[2] < 110) ++c.green;
            if (p[0] > 200 && p[1] > 180 && p[2] < 90) ++c.yellow;
        }
    return c;
}

}  // namespace

TEST(LibraryWindow, SaveSeeEditLoadAndDeleteWithTheMouse) {
    ASSERT_TRUE(e2e::canDriveAWindow());

    fs::path data = e2e::freshDataDir("library");

    Points points = measure();
    ASSERT_EQ(points.at.size(), 8u);

    e2e::WindowApp app;
    ASSERT_TRUE(app.start(data, {"--size", "1280x720", "--character", "Tilbo"})) << "the window did not open";
    pause(1500);  // the editor builds its scene and first frames

    const e2e::Mouse mouse(app.origin());
    auto click = [&](const std::string& name) { mouse.click(points.at[name]); };
    auto answer = [&](const std::string& dialog, size_t button) {
        ASSERT_LT(button, points.dialogButtons[dialog].size());
        mouse.click(points.dialogButtons[dialog][button]);
    };
    auto shot = [&](const std::string& name) {
        e2e::screenshot(name, 300);
        return titleColours(name, points.title);
    };

    // Pose with recording on and save as "walk" through the More row.
    click("Record");
    fw::vec2 hand = points.at["Left Hand"];
    mouse.drag(hand, {60, -40});
    hand += fw::vec2(60, -40);
    click("More");
    click("SaveLoad");
    click("SaveNew");
    e2e::type("walk");
    click("SaveNameConfirm");
    fs::path saved = data / "walk.vtm";
    ASSERT_TRUE(e2e::waitForFile(saved)) << "nothing was saved";
    TitleColours afterSave = shot("e2e_library_saved.png");
    EXPECT_GT(afterSave.green, 20) << "the title is green after the save";
    std::string summary = e2e::inspect(saved);
    EXPECT_NE(summary.find("\"Name\":\"Tilbo\""), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"curve_3_loc_x\":1"), std::string::npos) << "the pose is keyed: " << summary;

    // Edit: close the panel and pose again; the title turns yellow with "*".
    click("SaveLoad");
    mouse.drag(hand, {-30, -60});
    TitleColours edited = shot("e2e_library_edited.png");
    EXPECT_GT(edited.yellow, 20) << "the title is yellow after an edit";
    EXPECT_EQ(edited.green, 0);

    // Load the row back: green again.
    click("SaveLoad");
    click("Row 1");
    e2e::screenshot("e2e_library_save_or_load.png");
    answer("Save or Load", 1);
    pause(300);
    e2e::screenshot("e2e_library_load_confirm.png");
    answer("Load Animation?", 0);
    TitleColours loaded = shot("e2e_library_loaded.png");
    EXPECT_GT(loaded.green, 20) << "the title is green after the load";
    EXPECT_EQ(loaded.yellow, 0);
    EXPECT_TRUE(fs::exists(saved));

    // Delete it: the file goes and the title reads "Current: Untitled*" in yellow.
    click("Row 1 Delete");
    e2e::screenshot("e2e_library_delete_confirm.png");
    answer("Delete Animation?", 1);
    e2e::waitFor([&] { return !fs::exists(saved); }, 3);
    EXPECT_FALSE(fs::exists(saved)) << "the file is gone";
    TitleColours deleted = shot("e2e_library_deleted.png");
    EXPECT_GT(deleted.yellow, 20) << "the title is yellow after the deletion";
    EXPECT_EQ(deleted.green, 0);
    fs::remove_all(data);
}
