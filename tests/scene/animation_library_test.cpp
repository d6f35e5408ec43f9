// The animation library on the real editor scene: the list of saved files with their rows, the
// "Save or Load" question of a tapped row, deleting a row's file, the limit of twenty files and
// leaving the naming view without saving. Files the app did not write (damaged, cut short, not
// files at all) are listed without harm.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/animation/animation_controller.h"
#include "app/animation/animation_file.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/input/input.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

std::string header(const std::string& name, const std::string& time) {
    return "{\"Name\":\"" + name + "\",\"Time\":\"" + time + "\",\"Curves\":{}}";
}

struct Row {
    std::string name, character, time;
};

class Library : public ::testing::Test {
  protected:
    Library() {
        dir = (std::filesystem::temp_directory_path() / "vantrel-library-XXXXXX").string();
        if (!::mkdtemp(dir.data())) ADD_FAILURE() << "no temporary directory";
        log_ = setLogSink([this](LogLevel, std::string_view m) { lines.emplace_back(m); });
    }
    ~Library() override {
        runner.reset();
        setLogSink(log_);
        std::filesystem::remove_all(dir);
    }

    std::string path(const std::string& name) const { return files::join(dir, name); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        return files::readAll(path(name)).value_or("<missing>");
    }

    void open(int width = 1280, int height = 720) {
        EngineOptions o;
        o.width = width;
        o.height = height;
        runner.reset();  // one engine at a time
        runner = std::make_unique<HeadlessRunner>(o, dir);
        runner->engine().prefs().setString("loadChar", "Tilbo");
        runner->engine().prefs().setString("firstTime", "yes");
        runner->registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner->load("All");
        runner->step(3);
    }
    // A left click at the centre of a UI object, then time for transitions to settle.
    void press(Object& o, int settle = 30) {
        gui::system().layoutAll();
        vec2 p = gui::screenPointOf(*o.getComponent<RectTransform>());
        runner->input().injectMouseMove(p);
        runner->input().injectMouseButton(kLeftButton, true);
        runner->step();
        runner->input().injectMouseButton(kLeftButton, false);
        runner->step(settle);
    }
    void press(const char* name, int settle = 30) {
        Object* o = runner->scene()->find(name);
        ASSERT_NE(o, nullptr) << name;
        press(*o, settle);
    }
    void openSaveLoad() {
        press("More");
        press("SaveLoad");
        ASSERT_TRUE(isOpen(built.ui.saveLoadPanel));
    }
    void answer(const std::string& label) {
        ASSERT_TRUE(dialogs().pressTop(label)) << "no dialog with " << label;
        runner->step(2);
    }
    static bool isOpen(const Object* panel) { return panel->transform().localScale() == vec3(1); }
    static bool isClosed(const Object* panel) { return panel->transform().localScale() == vec3(0); }

    UIHandler& shell() { return *built.uiHandler->getComponent<UIHandler>(); }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
    Text& title() { return *built.ui.sceneText; }
    float contentHeight() {
        return built.ui.animationListContent->getComponent<RectTransform>()->sizeDelta().y;
    }
    int activeRows() {
        int n = 0;
        for (Object* r : built.ui.animationRows) n += r->activeSelf();
        return n;
    }
    std::vector<Row> rows() {
        std::vector<Row> out;
        for (size_t i = 0; i < built.ui.animationRows.size(); ++i)
            if (built.ui.animationRows[i]->activeSelf())
                out.push_back({built.ui.animationRowNames[i]->text, built.ui.animationRowStats[i]->text,
                               built.ui.animationRowTimes[i]->text});
        return out;
    }
    bool logged(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::string dir;
    std::unique_ptr<HeadlessRunner> runner;
    scenes::EditorScene built;
    std::vector<std::string> lines;

  private:
    LogSink log_;
};

}  // namespace

// Every "*.vtm" in the directory gets a row, in byte order of the file names; a file whose start
// is not an object with string "Name" and "Time" shows that it cannot be read. Other files, the
// writers' temporary files and things that are not regular files get no row.
TEST_F(Library, ListsEveryAnimationFileAndMarksTheUnreadableOnes) {
    const std::string t = "Wednesday, 30 September 2026 23:59";
    write("walk.vtm", header("Tilbo", t));
    write("Zebra.vtm", header("Grom", t));
    write(".older.vtm", header("Pendra", t));  // a name once allowed
    write("spaced.vtm", " \n{ \"Name\" : \"Tilbo\" , \"Time\" : \"" + t + "\" }");
    write("later.vtm", "{\"Extra\":[1,{\"a\":\"}\"}],\"Time\":\"" + t + "\",\"Name\":\"Tilbo\"}");
    write("escaped.vtm", "{\"Name\":\"Til\\u0062o\\n\",\"Time\":\"a\\\"b\"}");
    write("garbage.vtm", "not json at all");
    write("empty.vtm", "");
    write("array.vtm", "[\"Name\",\"Tilbo\"]");
    write("number.vtm", "{\"Name\":7,\"Time\":\"" + t + "\"}");
    write("notime.vtm", "{\"Name\":\"Tilbo\",\"Curves\":{}}");
    write("cut.vtm", "{\"Name\":\"Tilbo\",\"Ti");
    // "Name" and "Time" only after a big member: beyond the part of a file the listing reads.
    write("late.vtm",
          "{\"Curves\":\"" + std::string(20000, 'x') + "\",\"Name\":\"Tilbo\",\"Time\":\"" + t + "\"}");
    // Raw bytes that are not UTF-8 and control characters are not shown as they are.
    write("bytes.vtm", "{\"Name\":\"A\xff\\u0001B\",\"Time\":\"" + std::string(300, 'y') + "\"}");
    write("notes.txt", header("Tilbo", t));
    write(".walk.vtm.123-0.tmp", header("Tilbo", t));
    std::filesystem::create_directory(path("folder.vtm"));
    ASSERT_EQ(::mkfifo(path("pipe.vtm").c_str(), 0644), 0);

    open();
    const std::string unknown = "Character: unknown", unreadable = "Unreadable file";
    const std::vector<Row> expected = {
        {".older", "Character: Pendra", t},
        {"Zebra", "Character: Grom", t},
        {"array", unknown, unreadable},
        {"bytes", "Character: A? B", std::string(80, 'y') + "..."},
        {"cut", unknown, unreadable},
        {"empty", unknown, unreadable},
        {"escaped", "Character: Tilbo ", "a\"b"},
        {"garbage", unknown, unreadable},
        {"late", unknown, unreadable},
        {"later", "Character: Tilbo", t},
        {"notime", unknown, unreadable},
        {"number", unknown, unreadable},
        {"spaced", "Character: Tilbo", t},
        {"walk", "Character: Tilbo", t},
    };
    // The texts as written by the listing, before the row cuts them to its width.
    std::vector<Row> got;
    for (const auto& e : shell().info_animation) got.push_back({e.name, "", ""});
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(shell().info_animation[i].name, expected[i].name + ".vtm");
        EXPECT_EQ(shell().info_animation[i].path, path(expected[i].name + ".vtm"));
    }
    shell().createAnimationList();  // again, to read the texts before a frame shortens any
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_TRUE(built.ui.animationRows[i]->activeSelf());
        EXPECT_EQ(built.ui.animationRowNames[i]->text, expected[i].name);
        EXPECT_EQ(built.ui.animationRowStats[i]->text, expected[i].character);
        EXPECT_EQ(built.ui.animationRowTimes[i]->text, expected[i].time);
    }
    EXPECT_EQ(activeRows(), static_cast<int>(expected.size()));
    EXPECT_FLOAT_EQ(contentHeight(), 60.0f * static_cast<float>(expected.size()));
}

// Twenty rows at most; from twenty files on, a new file is refused with the maximum dialog,
// while nineteen still open the naming view.
TEST_F(Library, TwentyFilesAtMost) {
    struct Case {
        int files;
        int rows;
        float height;
        bool refused;
    };
    for (Case c : {Case{30, 20, 1200, true}, Case{20, 20, 1200, true}, Case{19, 19, 1140, false}}) {
        SCOPED_TRACE(std::to_string(c.files) + " files");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        for (int i = 0; i < c.files; ++i)
            write("anim" + std::to_string(100 + i) + ".vtm", header("Tilbo", "T"));
        open();
        EXPECT_EQ(activeRows(), c.rows);
        EXPECT_FLOAT_EQ(contentHeight(), c.height);
        openSaveLoad();
        press("SaveNew");
        if (c.refused) {
            ASSERT_NE(dialogs().top(), nullptr);
            EXPECT_EQ(dialogs().top()->title(), "Maximum number of animations reached");
            EXPECT_EQ(dialogs().top()->message(),
                      "You can create a maximum of 20 animations. Delete a few and try again.");
            answer("Ok");
            EXPECT_TRUE(logged("Ok action callback"));
            EXPECT_TRUE(isOpen(built.ui.saveLoadPanel));
            EXPECT_TRUE(isClosed(built.ui.saveLoadNamePanel));
        } else {
            EXPECT_EQ(dialogs().top(), nullptr);
            EXPECT_TRUE(isOpen(built.ui.saveLoadNamePanel));
            EXPECT_TRUE(shell().animationNameEntered);
        }
    }
}

// A tapped row asks whether to overwrite or load its file, by its name without ".vtm".
TEST_F(Library, TappingARowAsksToSaveOrLoad) {
    write("hop.vtm.vtm", header("Tilbo", "T"));
    write("walk.vtm", header("Tilbo", "T"));
    open();
    openSaveLoad();
    press(*built.ui.animationRows[1]);
    EXPECT_TRUE(logged("Selected animation from list: 1"));
    EXPECT_TRUE(logged("Clicked on walk"));
    ASSERT_NE(dialogs().top(), nullptr);
    EXPECT_EQ(dialogs().top()->title(), "Save or Load");
    EXPECT_EQ(dialogs().top()->message(),
              "Save the current animation and overwrite the file 'walk', or load 'walk' to the scene?");
    ASSERT_EQ(dialogs().top()->buttonCount(), 2);
    EXPECT_EQ(dialogs().top()->buttonLabel(0), "Save");
    EXPECT_EQ(dialogs().top()->buttonLabel(1), "Load");
    EXPECT_EQ(shell().saveAnimToIndex, 1);
    ASSERT_TRUE(dialogs().top()->dismiss());
    runner->step(2);
    EXPECT_TRUE(logged("dismiss listener"));

    // Every ".vtm" goes from the name shown; the row's own file is the one acted on.
    press(*built.ui.animationRows[0]);
    ASSERT_NE(dialogs().top(), nullptr);
    EXPECT_EQ(dialogs().top()->message(),
              "Save the current animation and overwrite the file 'hop', or load 'hop' to the scene?");
    EXPECT_EQ(shell().saveAnimToIndex, 0);
    answer("Load");
    ASSERT_NE(dialogs().top(), nullptr) << "the load confirmation follows on the next frame";
    EXPECT_EQ(dialogs().top()->title(), "Load Animation?");
    answer("Cancel");

    // Rows outside the last listing only log.
    lines.clear();
    shell().animationClicked(2);
    shell().animationClicked(-1);
    shell().deleteAnimation(20);
    runner->step();
    EXPECT_EQ(dialogs().top(), nullptr);
    EXPECT_FALSE(shell().saveandoverwrite || shell().suretoload);
}

// Deleting: the file goes, the list is made again, the notice shows; the title goes back to
// "Current: Untitled*" in yellow when it holds the file's name anywhere.
TEST_F(Library, DeletingARowsFile) {
    struct Case {
        const char* title;
        const char* file;
        bool titleReset;
    };
    for (Case c : {Case{"Current: walk", "walk", true}, Case{"Current: walk", "Cur", true},
                   Case{"Current: walk", "run", false}}) {
        SCOPED_TRACE(std::string(c.title) + ", deleting " + c.file);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        for (const char* f : {"Cur", "run", "walk"}) write(std::string(f) + ".vtm", header("Tilbo", "T"));
        open();
        title().text = c.title;
        title().color = vec4(0, 1, 0, 1);
        shell().savedScene = true;
        openSaveLoad();
        int index = std::string(c.file) == "Cur" ? 0 : std::string(c.file) == "run" ? 1 : 2;

        press(built.ui.animationRowDeletes[static_cast<size_t>(index)]->object());
        ASSERT_NE(dialogs().top(), nullptr);
        EXPECT_EQ(dialogs().top()->title(), "Delete Animation?");
        EXPECT_EQ(dialogs().top()->message(), "");
        answer("No");
        EXPECT_TRUE(logged("Canceled"));
        EXPECT_TRUE(files::exists(path(std::string(c.file) + ".vtm")));

        press(built.ui.animationRowDeletes[static_cast<size_t>(index)]->object());
        answer("Yes");
        EXPECT_TRUE(logged("Deleted!"));
        EXPECT_FALSE(files::exists(path(std::string(c.file) + ".vtm")));
        EXPECT_EQ(activeRows(), 2);
        for (const Row& r : rows()) EXPECT_NE(r.name, c.file);
        EXPECT_EQ(title().text, c.titleReset ? "Current: Untitled*" : c.title);
        EXPECT_EQ(shell().savedScene, !c.titleReset);
        if (c.titleReset) EXPECT_EQ(title().color, vec4(1.0f, 235.0f / 255, 4.0f / 255, 1.0f));
        runner->step(10);
        EXPECT_NE(built.ui.animationDeletedNotice->transform().localScale(), vec3(0)) << "the notice shows";
    }
}

// A file removed behind the app's back: its row still answers; deleting it lists again (and the
// row goes), loading it ends at the reader's refusal. The last file deleted leaves an empty list
// of the height it had.
TEST_F(Library, FilesGoneSinceTheListingAndTheLastFile) {
    write("gone.vtm", header("Tilbo", "T"));
    write("kept.vtm", header("Tilbo", "T"));
    open();
    openSaveLoad();
    std::filesystem::remove(path("gone.vtm"));
    press(built.ui.animationRowDeletes[0]->object());
    answer("Yes");
    EXPECT_EQ(activeRows(), 1);
    EXPECT_EQ(rows().at(0).name, "kept");

    press(built.ui.animationRowDeletes[0]->object());
    answer("Yes");
    EXPECT_EQ(activeRows(), 0);
    EXPECT_FLOAT_EQ(contentHeight(), 60.0f) << "an empty listing leaves the height as it was";
}

// The naming view's Cancel button, and Escape, lead back to the open save/load panel without
// writing anything; Escape that closes a dialog over the naming view closes only the dialog.
TEST_F(Library, LeavingTheNamingViewWritesNothing) {
    open();
    openSaveLoad();
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Escape" : "Cancel");
        press("SaveNew");
        ASSERT_TRUE(isOpen(built.ui.saveLoadNamePanel));
        ASSERT_FALSE(built.ui.saveLoadButton->interactable());
        runner->input().injectText("never");
        runner->step();
        if (byKey) {
            runner->input().injectKey(Key::Escape, true);
            runner->step();
            runner->input().injectKey(Key::Escape, false);
            runner->step(30);
        } else {
            press("SaveNameCancel");
        }
        EXPECT_TRUE(isOpen(built.ui.saveLoadPanel));
        EXPECT_TRUE(isClosed(built.ui.saveLoadNamePanel));
        EXPECT_TRUE(built.ui.saveLoadButton->interactable());
        EXPECT_FALSE(shell().animationNameEntered);
        EXPECT_FALSE(files::exists(path("never.vtm")));
        built.ui.animationNameInput->setText("");
    }
    EXPECT_TRUE(files::list(dir, "*.vtm").empty());

    // An empty name asks for one; Escape then closes that question only.
    press("SaveNew");
    press("SaveNameConfirm");
    ASSERT_NE(dialogs().top(), nullptr);
    EXPECT_EQ(dialogs().top()->title(), "Enter Name");
    runner->input().injectKey(Key::Escape, true);
    runner->step();
    runner->input().injectKey(Key::Escape, false);
    runner->step(30);
    EXPECT_EQ(dialogs().top(), nullptr);
    EXPECT_TRUE(isOpen(built.ui.saveLoadNamePanel)) << "still naming";
    EXPECT_TRUE(shell().animationNameEntered);
    // And the save/load panel closes with its button afterwards, as always.
    press("SaveNameCancel");
    press("SaveLoad");
    EXPECT_TRUE(isClosed(built.ui.saveLoadPanel));
}

// A file that cannot be read still has a working row: overwriting it writes a good file in its
// place, and loading one is refused by the reader with its dialog (a file gone since the listing
// the same way), the scene keeping its animation.
TEST_F(Library, UnreadableAndVanishedFilesCanBeOverwrittenAndAreRefusedOnLoad) {
    write("broken.vtm", "{\"Name\":\"Tilbo\",\"Ti");
    write("gone.vtm", header("Tilbo", "T"));
    open();
    openSaveLoad();
    const std::string titleBefore = title().text;

    for (int row : {0, 1}) {
        if (row == 1) std::filesystem::remove(path("gone.vtm"));
        press(*built.ui.animationRows[static_cast<size_t>(row)]);
        answer("Load");
        ASSERT_NE(dialogs().top(), nullptr);
        EXPECT_EQ(dialogs().top()->title(), "Load Animation?");
        answer("Load");
        EXPECT_TRUE(logged("Loading sure."));
        ASSERT_NE(dialogs().top(), nullptr) << "row " << row;
        EXPECT_EQ(dialogs().top()->title(), kLoadFailedTitle);
        answer("Ok");
        EXPECT_EQ(title().text, titleBefore);
        EXPECT_FALSE(shell().savedScene);
    }

    press(*built.ui.animationRows[0]);
    answer("Save");
    ASSERT_NE(dialogs().top(), nullptr);
    EXPECT_EQ(dialogs().top()->title(), "Are you sure?");
    answer("Yes");
    EXPECT_TRUE(logged("Sure to save."));
    EXPECT_EQ(rows().at(0).character, "Character: Tilbo");
    EXPECT_EQ(title().text, "Current: broken");
    EXPECT_TRUE(anim().loadAnimation(path("broken.vtm"))) << "a whole animation file now";
}

// "Yes" to an overwrite whose save fails leaves the old file as it was.
TEST_F(Library, AFailedOverwriteKeepsTheOldFile) {
    open();
    ASSERT_TRUE(anim().saveActualAnim(path("walk.vtm")));
    const std::string before = read("walk.vtm");
    // A key the writer cannot store: the save is refused.
    anim().componentArray(0)[0]->setKeys({Keyframe(0.017f, std::nanf(""))});
    openSaveLoad();
    press(*built.ui.animationRows[0]);
    answer("Save");
    answer("Yes");
    ASSERT_NE(dialogs().top(), nullptr);
    EXPECT_EQ(dialogs().top()->title(), "Save Failed");
    answer("Ok");
    EXPECT_EQ(read("walk.vtm"), before);
    EXPECT_EQ(files::list(dir, "*").size(), 2u) << "the file and the preferences, no temporary left";
}
