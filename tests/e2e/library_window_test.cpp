// The animation library in a real window under the virtual display, driven by xdotool: pose and
// save through the More row, see the new row, edit, load the file back (the title turns green),
// then delete it (the title reads "Current: Untitled*" in yellow and the file is gone). The
// saved file is checked with the app's own inspect command; screenshots are kept.
//
// Points come from the same scene built headless at the window's size, and the dialogs' buttons
// from the dialogs' own layout, so the test follows both wherever they move.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "content/scenes/editor_scene.h"
#include "e2e/window_app.h"
#include "framework/core/files.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/image/image.h"
#include "framework/render/camera.h"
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

// Where things are in the editor at the window's size (window pixels, top-left origin).
struct Points {
    std::map<std::string, fw::vec2> at;
    fw::Rect title;  // the scene title's rectangle, top-left origin
    // The centre of button `index` of a dialog with this text.
    std::map<std::string, std::vector<fw::vec2>> dialogButtons;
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
    Points out;
    built.ui.animationRows[0]->setActive(true);  // as it is once a file is listed
    auto point = [&](fw::Object* obj) {
        if (auto* rt = obj->getComponent<fw::RectTransform>()) {
            // Measured as the control stands when the user reaches it: its panels open.
            for (fw::Transform* t = &obj->transform(); t; t = t->parent())
                if (t->localScale() == fw::vec3(0)) t->setLocalScale(fw::vec3(1));
            fw::gui::system().layoutAll();
            return toWindow(fw::gui::screenPointOf(*rt));
        }
        fw::vec3 s = fw::Camera::main()->worldToScreenPoint(obj->transform().position());
        return toWindow({s.x, s.y});
    };
    for (const char* n : {"Record", "Left Hand", "More", "SaveLoad", "SaveNew", "SaveNameConfirm"})
        if (fw::Object* obj = runner.scene()->find(n)) out.at[n] = point(obj);
    out.at["Row 1"] = point(built.ui.animationRows[0]);
    out.at["Row 1 Delete"] = point(&built.ui.animationRowDeletes[0]->object());
    fw::gui::system().layoutAll();
    {
        fw::vec3 c[4];
        built.ui.sceneText->rectTransform().worldCorners(c);
        fw::vec2 a = toWindow(fw::gui::worldToScreenPoint(nullptr, c[1]));
        fw::vec2 b = toWindow(fw::gui::worldToScreenPoint(nullptr, c[3]));
        out.title = {a.x, a.y, b.x - a.x, b.y - a.y};
    }
    struct D {
        const char* title;
        std::string message;
        std::vector<std::string> buttons;
    };
    for (const D& d :
         {D{"Save or Load",
            "Save the current animation and overwrite the file 'walk', or load 'walk' to the scene?",
            {"Save", "Load"}},
          D{"Load Animation?",
            "All unsaved animation will be lost. Make sure to save your progress.",
            {"Load", "Cancel"}},
          D{"Delete Animation?", "", {"No", "Yes"}}}) {
        auto dialog = fw::dialogs().create(d.title, d.message);
        for (const std::string& b : d.buttons) dialog->addButton(b, [] {});
        for (const fw::Rect& r : dialog->layout({kWidth, kHeight}).buttons)
            out.dialogButtons[d.title].push_back(toWindow(r.center()));
    }
    return out;
}

// Pixels of the title's text in a screenshot that are green, and that are yellow.
struct TitleColours {
    int green = 0, yellow = 0;
};
TitleColours titleColours(const std::string& png, const fw::Rect& title) {
    TitleColours c;
    auto bytes = fw::files::readAll(png);
    fw::Bitmap bmp;
    if (!bytes ||
        !fw::image::decodePng({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, bmp))
        return c;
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
    ASSERT_TRUE(fw::displayAvailable()) << "no display: the window tests run under xvfb-run";
    ASSERT_TRUE(e2e::haveXdotool()) << "xdotool is not installed (scripts/deps.sh installs it)";

    fs::path data = fs::path(::testing::TempDir()) / ("vantrel-e2e-library-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    std::ofstream(data / "preferences.txt") << "firstTime=yes\n";

    Points points = measure();
    ASSERT_EQ(points.at.size(), 8u);

    e2e::WindowApp app;
    ASSERT_TRUE(app.start(data, {"--size", "1280x720", "--character", "Tilbo"})) << "the window did not open";
    pause(1500);  // the editor builds its scene and first frames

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
    auto drag = [&](fw::vec2 from, fw::vec2 by) {
        run("xdotool mousemove " + at(from) + " mousedown 1");
        pause(200);
        for (int i = 1; i <= 10; ++i) {
            run("xdotool mousemove " + at(from + by * (static_cast<float>(i) / 10.0f)));
            pause(40);
        }
        run("xdotool mouseup 1");
        pause(400);
    };
    auto shot = [&](const std::string& name) {
        pause(300);
        run("import -window root " + name);
        return titleColours(name, points.title);
    };

    // Pose with recording on and save as "walk" through the More row.
    click("Record");
    fw::vec2 hand = points.at["Left Hand"];
    drag(hand, {60, -40});
    hand += fw::vec2(60, -40);
    click("More");
    click("SaveLoad");
    click("SaveNew");
    run("xdotool type --delay 60 walk");
    pause(300);
    click("SaveNameConfirm");
    fs::path saved = data / "walk.vtm";
    for (int i = 0; i < 50 && !fs::exists(saved); ++i) pause(100);
    ASSERT_TRUE(fs::exists(saved)) << "nothing was saved";
    TitleColours afterSave = shot("e2e_library_saved.png");
    EXPECT_GT(afterSave.green, 20) << "the title is green after the save";
    std::string summary = run(std::string("'") + VANTREL_BINARY + "' inspect '" + saved.string() + "'");
    EXPECT_NE(summary.find("\"Name\":\"Tilbo\""), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"curve_3_loc_x\":1"), std::string::npos) << "the pose is keyed: " << summary;

    // Edit: close the panel and pose again; the title turns yellow with "*".
    click("SaveLoad");
    drag(hand, {-30, -60});
    TitleColours edited = shot("e2e_library_edited.png");
    EXPECT_GT(edited.yellow, 20) << "the title is yellow after an edit";
    EXPECT_EQ(edited.green, 0);

    // Load the row back: green again.
    click("SaveLoad");
    click("Row 1");
    run("import -window root e2e_library_save_or_load.png");
    answer("Save or Load", 1);
    pause(300);
    run("import -window root e2e_library_load_confirm.png");
    answer("Load Animation?", 0);
    TitleColours loaded = shot("e2e_library_loaded.png");
    EXPECT_GT(loaded.green, 20) << "the title is green after the load";
    EXPECT_EQ(loaded.yellow, 0);
    EXPECT_TRUE(fs::exists(saved));

    // Delete it: the file goes and the title reads "Current: Untitled*" in yellow.
    click("Row 1 Delete");
    run("import -window root e2e_library_delete_confirm.png");
    answer("Delete Animation?", 1);
    for (int i = 0; i < 30 && fs::exists(saved); ++i) pause(100);
    EXPECT_FALSE(fs::exists(saved)) << "the file is gone";
    TitleColours deleted = shot("e2e_library_deleted.png");
    EXPECT_GT(deleted.yellow, 20) << "the title is yellow after the deletion";
    EXPECT_EQ(deleted.green, 0);
    fs::remove_all(data);
}
