// The app driven from its command line and through scripted sessions, as users and bug reports
// drive it: headless runs of the real binary in a private data directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/animation/animation_file.h"
#include "content/characters/characters.h"
#include "framework/core/files.h"
#include "tests/app_run.h"

namespace {

namespace fs = std::filesystem;

using AppRun = vantrel::testing::CommandRun;

class App : public ::testing::Test {
  protected:
    void SetUp() override {
        data = fs::temp_directory_path() / ("vantrel-app-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        work = data.string() + "-cwd";
        fs::remove_all(data);
        fs::remove_all(work);
        fs::create_directories(data);
        fs::create_directories(work);
        // Not the first launch, so no info panel covers the controls.
        std::ofstream(data / "preferences.txt") << "firstTime=yes\n";
    }
    void TearDown() override {
        fs::remove_all(data);
        fs::remove_all(work);
    }

    // Runs the binary with these arguments (already quoted where needed) in its own working folder.
    vantrel::testing::CommandRun run(const std::string& args) {
        return vantrel::testing::runCommand("cd '" + work.string() + "' && VANTREL_DATA_DIR='" +
                                            data.string() + "' '" + VANTREL_BINARY + "' " + args);
    }
    // Runs a script, headless in the editor on Tilbo unless told otherwise.
    AppRun runScript(const std::string& script, const std::string& extra = "--headless --character Tilbo") {
        fs::path file = data / "session.txt";
        std::ofstream(file) << script;
        return run(extra + " --script '" + file.string() + "'");
    }
    fs::path data, work;
};

TEST_F(App, MistakesStopTheScriptNamingTheLine) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"wait 2\nfly away\n", "script line 2: unknown command \"fly\""},
        {"# comment\n\npress NoSuchButton\n", "script line 3: no active object named \"NoSuchButton\""},
        {"wait many\n", "script line 1: \"many\" is not a frame count"},
        {"wait -1\n", "script line 1: \"-1\" is not a frame count"},
        {"wait 2.5\n", "script line 1: \"2.5\" is not a frame count"},
        {"wait 10x\n", "script line 1: \"10x\" is not a frame count"},
        {"wait 99999999999\n", "script line 1: \"99999999999\" is not a frame count"},
        {"drag 1 2 3\n", "script line 1: wrong number of arguments for \"drag\""},
        {"drag 1 nan 3 4 5\n", "script line 1: \"nan\" is not a number"},
        {"drag 1 2 3 4 5 middle\n", "script line 1: unknown pointer \"middle\""},
        {"drag-object More 1e9 0 5\n", "script line 1: \"1e9\" is not a number"},
        {"mouse-down 1 2 touch\n", "script line 1: unknown button \"touch\""},
        {"touch-down -1 5 5\n", "script line 1: \"-1\" is not a touch id"},
        {"scroll inf\n", "script line 1: \"inf\" is not a number of scroll steps"},
        {"key Hyper\n", "script line 1: unknown key \"Hyper\""},
        {"key AB\n", "script line 1: unknown key \"AB\""},
        {"event fire\n", "script line 1: unknown event \"fire\" (low-memory or quit)"},
        {"drag-at Keyframes 1 2 3 right\n", "script line 1: unknown pointer \"right\" (left or touch)"},
        {"press-at Keyframes 5000\n", "script line 1: x 5000 of \"Keyframes\" is not in sight"},
        {"press Keyframes\nwait 30\npress-at keyframeImages_loc_0 2000\n",
         "script line 3: x 2000 of \"keyframeImages_loc_0\" is not in sight"},
        {"answer Yes\n", "script line 1: no dialog is shown to answer \"Yes\""},
        {"dismiss\n", "script line 1: no dialog is shown to dismiss"},
        {"event low-memory\nanswer Yes\n",
         "script line 2: the dialog \"Low Memory\" has no button \"Yes\" (it has \"Ok\")"},
    };
    for (const Case& c : cases) {
        AppRun r = runScript(c.script);
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.script << r.output;
    }
}

TEST_F(App, AScriptIsCheckedWholeBeforeItRuns) {
    // The bad last line stops it before the first line saves anything.
    AppRun r = runScript(
        "press More\nwait 30\npress SaveLoad\nwait 30\npress SaveNew\nwait 30\ntype walk\n"
        "press SaveNameConfirm\nwait 30\nwait 1.5\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("script line 10"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(data / "walk.vtm"));
}

TEST_F(App, AScriptPosesKeysAndSavesThroughTheControls) {
    // Record on, the hand dragged up at frame 1, three frames on with the arrow key, dragged down,
    // then saved under a typed name. Every step shows in the saved file.
    AppRun r = runScript(
        "press Record\n"
        "drag-object \"Left Hand\" 0 -40 10\n"
        "key Right\nkey Right\nkey Right\n"
        "drag-object \"Left Hand\" 0 80 10\n"
        "press More\nwait 30\n"
        "press SaveLoad\nwait 30\n"
        "press SaveNew\nwait 30\n"
        "type walk\n"
        "press SaveNameConfirm\nwait 30\n"
        "quit\n");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string error;
    auto file = vantrel::readAnimationFile((data / "walk.vtm").string(), &error);
    ASSERT_TRUE(file) << error << "\n" << r.output;
    EXPECT_EQ(file->name, "Tilbo");
    const auto& x = file->keys[0][2];  // Left Hand is location channel 2 ("curve_3_loc_*")
    const auto& y = file->keys[1][2];
    ASSERT_EQ(y.size(), 2u);
    EXPECT_EQ(y[0].time, 0.017f);  // frame 1 replaced the start key
    EXPECT_EQ(y[1].time, 0.067f);  // frame 4
    // Up on screen is up in the world; the hand went up 40 pixels, then down 80.
    EXPECT_LT(y[1].value, y[0].value - 0.05f);
    EXPECT_NEAR(x[1].value, x[0].value, 0.02f);
    // Nothing else was keyed: the foot still has its start key only.
    EXPECT_EQ(file->keys[0][8].size(), 1u);
}

TEST_F(App, AScriptRemovesKeysByTouchingAndDraggingAlongAStrip) {
    // Every channel keyed at 0.5 s (frame 30, drawn at column 29: x 290 to 299 of its row).
    std::string seed = std::string(VANTREL_TEST_SOURCE_DIR) + "/fuzz/seeds/animation_file_fuzz/two_keys.vtm";
    std::string text = fw::files::readAll(seed).value();
    for (size_t at; (at = text.find("\"2.083\"")) != std::string::npos;) text.replace(at, 7, "\"0.5\"");
    fw::files::writeAtomic((data / "keyed.vtm").string(), text);
    AppRun r = runScript(
        "press Keyframes\nwait 30\npress touchDeleteButton\n"
        "press-at keyframeImages_loc_0 295\n"          // the Head's mark
        "drag-at keyframeImages_loc_1 100 420 4\n"     // 80 units a frame over the Right Shoulder's
        "drag-at keyframeImages_loc_2 5 150 3 left\n"  // short of the Left Shoulder's mark
        "press Keyframes\nwait 30\npress More\nwait 30\npress SaveLoad\nwait 30\npress SaveNew\nwait 30\n"
        "type trimmed\npress SaveNameConfirm\nwait 30\nquit\n",
        "--headless --open keyed");
    ASSERT_EQ(r.status, 0) << r.output;
    std::string error;
    auto file = vantrel::readAnimationFile((data / "trimmed.vtm").string(), &error);
    ASSERT_TRUE(file) << error << "\n" << r.output;
    // Location channels: 7 Head, 5 Right Shoulder, 6 Left Shoulder; x, y and z alike.
    for (int component = 0; component < 3; ++component) {
        EXPECT_EQ(file->keys[component][7].size(), 1u);
        EXPECT_EQ(file->keys[component][5].size(), 1u);
        EXPECT_EQ(file->keys[component][6].size(), 2u);
        EXPECT_EQ(file->keys[component][0].size(), 2u);
    }
}

TEST_F(App, LettersKeysInEitherCase) {
    AppRun r = runScript("key A\nkey a\nkey Z\nkey 7\nquit\n");
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST_F(App, BadNumbersOnTheCommandLineAreRefused) {
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"--headless --frames abc", "--frames takes a whole number from 0 to 1000000, not \"abc\""},
        {"--headless --frames -5", "not \"-5\""},
        {"--headless --frames 3.5", "not \"3.5\""},
        {"--headless --frames 12abc", "not \"12abc\""},
        {"--headless --frames ''", "not \"\""},
        {"--headless --frames 1000001", "not \"1000001\""},
        {"--headless --frames", "--frames needs a value"},
        {"--headless --size 1280x720junk", "--size takes WIDTHxHEIGHT"},
        {"--headless --size 1280", "--size takes WIDTHxHEIGHT"},
        {"--headless --size 32x720", "--size takes WIDTHxHEIGHT"},
        {"--headless --size x720", "--size takes WIDTHxHEIGHT"},
        {"--headless --size -1280x720", "--size takes WIDTHxHEIGHT"},
        {"sample --screenshot shot.png --frames abc", "--frames takes a whole number from 1 to 1000000"},
        {"sample --screenshot shot.png --frames 0", "--frames takes a whole number from 1 to 1000000"},
        {"sample --screenshot shot.png --shadows blurry", "--shadows takes none, hard or soft"},
    };
    for (const Case& c : cases) {
        AppRun r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
        EXPECT_EQ(r.output.find("persistent data path"), std::string::npos) << c.args << ": started anyway";
    }
    EXPECT_FALSE(fs::exists(work / "shot.png"));
    AppRun ok = run("--headless --frames 3");
    EXPECT_EQ(ok.status, 0) << ok.output;
}

TEST_F(App, CharacterNamesInAnyCase) {
    // A script pressing the character's own object fails when another character is loaded.
    for (const char* typed : {"Grom", "grom", "GROM"}) {
        AppRun r = runScript("press Grom\nquit\n", std::string("--headless --character ") + typed);
        EXPECT_EQ(r.status, 0) << typed << ": " << r.output;
    }
    AppRun other = runScript("press Grom\nquit\n", "--headless --character tilbo");
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.output.find("no active object named \"Grom\""), std::string::npos) << other.output;

    AppRun unknown = run("--headless --character Nobody");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.output.find("no character named Nobody"), std::string::npos) << unknown.output;
    for (std::string_view name : vantrel::chars::kCharacterNames)
        EXPECT_NE(unknown.output.find(std::string(name)), std::string::npos) << name;
}

TEST_F(App, StartsOnTheCarouselUnlessGivenACharacterOrAnAnimation) {
    // The carousel's own controls are there without options, the editor's are not.
    AppRun carousel = runScript("press RightButton\nwait 30\npress Record\n", "--headless");
    EXPECT_EQ(carousel.status, 1);
    EXPECT_NE(carousel.output.find("script line 3: no active object named \"Record\""), std::string::npos)
        << carousel.output;
    AppRun editor = runScript("press Record\npress RightButton\n", "--headless --character Kruvo");
    EXPECT_EQ(editor.status, 1);
    EXPECT_NE(editor.output.find("script line 2: no active object named \"RightButton\""), std::string::npos)
        << editor.output;

    // An animation opens the editor on its own character.
    auto text = fw::files::readAll(std::string(VANTREL_TEST_SOURCE_DIR) +
                                   "/fuzz/seeds/animation_file_fuzz/two_keys.vtm");
    ASSERT_TRUE(text);
    std::string pendra = *text;
    pendra.replace(pendra.find("\"Tilbo\""), 7, "\"Pendra\"");
    std::ofstream(data / "hers.vtm") << pendra;
    AppRun opened = runScript("press Record\npress Pendra\nquit\n", "--headless --open hers");
    EXPECT_EQ(opened.status, 0) << opened.output;
}

TEST_F(App, DumpWritesTheUIStateAsJson) {
    fs::path out = work / "ui.json";
    AppRun r = runScript("press RightButton\nwait 120\ndump " + out.string() + "\nquit\n",
                         "--headless --size 1080x1920");
    ASSERT_EQ(r.status, 0) << r.output;
    // Read by an independent JSON reader.
    std::string py =
        "import json,sys; d=json.load(open(sys.argv[1])); o={e['path']:e for e in d['objects']};"
        "c=o['Canvas/CarouselParent/Carousel']; "
        "t=o['Canvas/CarouselParent/Carousel/Content/Kruvo/Name_Kruvo'];"
        "print(d['scene'], round(c['scroll'][0]*14, 2), t['fontSize'], t['active'], t['text'],"
        " o['Canvas/LeftButton']['interactable'], o['Canvas/infoPanel']['scale'], len(d['dialogs']))";
    auto q = vantrel::testing::runCommand("python3 -c \"" + py + "\" '" + out.string() + "'");
    EXPECT_EQ(q.output, "Choose Character 1.0 144 True Kruvo True [0, 0, 0] 0\n");
}

// Dialogs answered and dismissed by label, the system's events, and the dialogs in the dump.
TEST_F(App, ScriptsAnswerDialogsAndRaiseTheSystemsEvents) {
    fs::path asked = work / "asked.json", low = work / "low.json";
    AppRun r = runScript("press Menu\nwait 20\npress CharacterMenu\nanswer Yes\ndump " + asked.string() +
                             "\ndismiss\nevent low-memory\ndump " + low.string() +
                             "\nanswer Ok\nevent quit\nanswer Cancel\nevent quit\nanswer Quit\n"
                             "press NotReachedAfterQuitting\n",
                         "--headless --character Tilbo");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("application quit"), std::string::npos) << r.output;
    std::string py =
        "import json,sys\n"
        "for f in sys.argv[1:]:\n"
        "  d=json.load(open(f)); print([(x['title'], x['buttons']) for x in d['dialogs']])";
    auto q = vantrel::testing::runCommand("python3 -c \"" + py + "\" '" + asked.string() + "' '" +
                                          low.string() + "'");
    EXPECT_EQ(q.output,
              "[('Unsaved Animation', ['Save', \"Don't save\"])]\n"
              "[('Low Memory', ['Ok'])]\n");
}

TEST_F(App, OpenFindsABareNameInTheDataFolder) {
    std::string seed = std::string(VANTREL_TEST_SOURCE_DIR) + "/fuzz/seeds/animation_file_fuzz/two_keys.vtm";
    fs::copy_file(seed, data / "walk.vtm");
    fs::create_directories(work / "elsewhere");
    fs::copy_file(seed, work / "elsewhere" / "jump.vtm");
    fs::copy_file(seed, work / "here.vtm");
    std::ofstream(data / "broken.vtm") << "{\"Name\":";
    struct Case {
        std::string open;
        int status;
        std::string message;  // empty: nothing to look for
    } cases[] = {
        {"walk", 0, ""},
        {"walk.vtm", 0, ""},
        {"'" + (data / "walk.vtm").string() + "'", 0, ""},
        {"elsewhere/jump.vtm", 0, ""},  // a path is taken as given, from the working folder
        {"here.vtm", 0, ""},            // a file in the working folder comes first
        {"jump", 1, "cannot open jump: there is no such file (nor " + (data / "jump.vtm").string() + ")"},
        {"elsewhere/walk", 1, "cannot open elsewhere/walk: there is no such file\n"},
        {"broken", 1, "cannot open"},
    };
    for (const Case& c : cases) {
        AppRun r = run("--headless --frames 2 --open " + c.open);
        EXPECT_EQ(r.status, c.status) << c.open << ": " << r.output;
        if (!c.message.empty())
            EXPECT_NE(r.output.find(c.message), std::string::npos) << c.open << ": " << r.output;
    }
}

}  // namespace
