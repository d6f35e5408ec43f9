// The editor scene "All" when its data directory fails under it, or is shared.
//
// Made read-only, removed, or full while the editor runs: every save of an animation (a new
// name, over a name in use, over a listed row), every voice take (new or replacing one) and
// every video (rendering, a rendering the fault hits midway, naming a rendered one) either
// completes whole or says so in an "Ok" dialog, and what was stored before is still there byte
// for byte.
//
// The window closed while a video renders or a take records: the unsaved-work question offers
// only to quit or go on, and quitting leaves nothing unfinished in the directory.
//
// Two instances of the app on one data directory: saving one name over and over from both, the
// file is always one whole animation and the later save wins; an instance that starts keeps the
// video another is naming, while it clears what ended instances left behind.
//
// The faults are real, and process-wide, so each case runs in a child process:
//   read-only: the directory is made r-x; as root, whom permissions do not stop, the child
//     first gives up root for the "nobody" account, which then only has the r-x of others;
//   full: RLIMIT_FSIZE of 0 bytes, so every write to a file fails with EFBIG (SIGXFSZ ignored),
//     through the same write calls a full disk fails;
//   removed: the directory and everything in it is deleted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/animation/animation_controller.h"
#include "app/animation/animation_file.h"
#include "app/audio/microhphone.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/anim/curve.h"
#include "framework/audio/audio_clip.h"
#include "framework/audio/microphone.h"
#include "framework/core/files.h"
#include "framework/core/platform.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/input/input.h"
#include "framework/media/mp4_recorder.h"
#include "framework/media/wav.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "scene/screen_point.h"

using namespace fw;
using namespace vantrel;
namespace fsys = std::filesystem;

namespace {

enum class Fault { ReadOnly, Removed, Full };
enum class Op { SaveNew, SaveOverName, SaveOverRow, TakeNew, TakeReplace, Render, RenderMidway, NameVideo };

const char* faultName(Fault f) {
    return f == Fault::ReadOnly ? "read-only" : f == Fault::Removed ? "removed" : "full";
}

// Starts `body` in a child process, whose failures are printed there.
pid_t startChild(const std::function<void()>& body) {
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        std::fflush(stdout);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    return pid;
}

// Waits for the child; its failures fail the test here.
void expectChildPassed(pid_t pid) {
    ASSERT_GT(pid, 0) << "no child process";
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child failed (status " << status << "): see its output above";
}

void inChild(const std::function<void()>& body) {
    expectChildPassed(startChild(body));
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// Every file of the directory (hidden ones too) with its bytes.
std::map<std::string, std::string> contents(const std::string& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fsys::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out[it->path().filename().string()] = files::readAll(it->path().string()).value_or("<unreadable>");
    return out;
}

bool isTemp(const std::string& name) {
    return name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

class Editor {
  public:
    explicit Editor(const std::string& dir, const char* character = "Tilbo") : runner_(options(), dir) {
        Engine& e = runner_.engine();
        e.prefs().setString("loadChar", character);
        e.prefs().setString("firstTime", "yes");
        Microphone::Options o;
        o.backend = Microphone::Backend::FrameClock;
        o.frameClockDevices = {"Built-in Microphone"};
        o.frameClockMaxRates = {8000};
        o.signal = [](std::int64_t k, int) { return (k % 50) / 100.0f; };
        e.provide(std::make_unique<Microphone>(e, o));
        runner_.registerScene("All", [this](Scene& s) { built = scenes::buildEditorScene(s); });
        runner_.load("All");
        runner_.step(3);
    }
    ~Editor() { Mp4Recorder::waitForAll(runner_.engine(), 60); }

    HeadlessRunner& runner() { return runner_; }
    UIHandler& ui() { return *built.uiHandler->getComponent<UIHandler>(); }
    AnimationController& anim() { return *built.animationController->getComponent<AnimationController>(); }
    Microhphone& mic() { return *built.microphone->getComponent<Microhphone>(); }
    std::string path(const std::string& name) const { return files::join(runner_.dataDir(), name); }
    static bool open(const Object* o) { return o->transform().localScale() == vec3(1); }
    Dialog* dialog() { return dialogs().top(); }

    void press(const std::string& name, int settle = 30) {
        vec2 p = vantrel::testing::screenPointOf(*runner_.scene(), name.c_str());
        runner_.input().injectMouseMove(p);
        runner_.input().injectMouseButton(kLeftButton, true);
        runner_.step();
        runner_.input().injectMouseButton(kLeftButton, false);
        runner_.step(settle);
    }
    void press(Object& o, int settle = 30) {
        gui::system().layoutAll();
        runner_.input().injectMouseMove(gui::screenPointOf(*o.getComponent<RectTransform>()));
        runner_.input().injectMouseButton(kLeftButton, true);
        runner_.step();
        runner_.input().injectMouseButton(kLeftButton, false);
        runner_.step(settle);
    }
    // Answers the top dialog when it has that title.
    void answerIf(const std::string& title, const std::string& label) {
        if (dialog() && dialog()->title() == title) {
            dialogs().pressTop(label);
            runner_.step(30);
        }
    }
    void moreRow() {
        if (built.ui.micButton->transform().localScale().x == 0) press("More");
    }

    void saveAs(const std::string& name) {
        openSaveLoad();
        press("SaveNew");
        ASSERT_TRUE(open(built.ui.saveLoadNamePanel));
        built.ui.animationNameInput->setText(name);
        press("SaveNameConfirm");
        answerIf("File Already Exists", "Overwrite");
    }
    // The panel stays open after a save, with the list.
    void openSaveLoad() {
        moreRow();
        if (!open(built.ui.saveLoadPanel)) press("SaveLoad");
        ASSERT_TRUE(open(built.ui.saveLoadPanel));
    }
    void saveOverRow(const std::string& file) {
        openSaveLoad();
        size_t row = 0;
        while (row < ui().info_animation.size() && ui().info_animation[row].name != file) ++row;
        ASSERT_LT(row, ui().info_animation.size()) << file << " is listed";
        press(*built.ui.animationRows[row]);
        answerIf("Save or Load", "Save");
        answerIf("Are you sure?", "Yes");
    }
    void recordTake(const std::string& name) {
        moreRow();
        press("Microphone");
        press("recordNewBtn");
        press("micListItems_0", 1);
        ASSERT_TRUE(mic().startedMic);
        ASSERT_TRUE(runner_.stepUntil([&] { return !mic().startedMic; }, 700));
        runner_.step(30);
        built.ui.nameInput->setText(name);
        press("addRecording");
        answerIf("Recording Already Exists", "Replace");
    }
    // Renders a Quarter video; `midway` runs after 200 of its frames.
    void render(const std::function<void()>& midway = {}) {
        press("Video");
        press("CreateVideo");
        press("QuarterResolution", 1);
        if (midway) {
            ASSERT_TRUE(ui().mediaRecorder) << "the animation is saved: it renders at once";
            runner_.step(200);
            midway();
        }
        ASSERT_TRUE(runner_.stepUntil([&] { return !ui().mediaRecorder; }, 700));
        ASSERT_TRUE(Mp4Recorder::waitForAll(runner_.engine(), 60));
        runner_.step(30);
    }
    void nameVideo(const std::string& name) {
        built.ui.videoNameInput->setText(name);
        press("VideoNameConfirm");
    }

    scenes::EditorScene built;

  private:
    static EngineOptions options() {
        EngineOptions o;
        o.width = 1280;
        o.height = 720;
        return o;
    }
    HeadlessRunner runner_;
};

void applyFault(Fault f, const std::string& dir) {
    switch (f) {
        case Fault::ReadOnly:
            ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
            if (::geteuid() == 0) {
                ASSERT_EQ(::setgid(65534), 0);
                ASSERT_EQ(::setuid(65534), 0);
            }
            ASSERT_NE(::access(dir.c_str(), W_OK), 0) << "the directory still takes writes";
            break;
        case Fault::Full: {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit r{};
            ::getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = 0;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &r), 0);
            break;
        }
        case Fault::Removed:
            fsys::remove_all(dir);
            ASSERT_FALSE(fsys::exists(dir));
            break;
    }
}

struct Case {
    Op op;
    Fault fault;
    const char* failure;  // the dialog's title, or null: the operation completes
};

std::string describe(const Case& c) {
    static const char* ops[] = {"save new",     "save over a name", "save over a row",      "new take",
                                "replace take", "render",           "render, fault midway", "name video"};
    return std::string(ops[static_cast<int>(c.op)]) + ", " + faultName(c.fault);
}

class StorageFault : public ::testing::TestWithParam<Case> {
  protected:
    StorageFault() {
        dir_ = (fsys::temp_directory_path() / "vantrel-faults-XXXXXX").string();
        if (!::mkdtemp(dir_.data())) ADD_FAILURE() << "no temporary directory";
    }
    ~StorageFault() override {
        std::error_code ec;
        fsys::permissions(dir_, fsys::perms::owner_all, ec);
        fsys::remove_all(dir_, ec);
    }
    std::string dir_;
};

void runCase(const Case& c, const std::string& dir) {
    Editor e(dir);
    // What is stored before the fault, each written by the app itself.
    ASSERT_TRUE(e.anim().saveActualAnim(e.path("walk.vtm")));
    auto clip = AudioClip::create("take", 80000, 1, 8000);
    for (int k = 0; k < 80000; ++k) clip->setSample(k, 0.25f);
    ASSERT_TRUE(wav::write(e.path("take.wav"), *clip));
    ASSERT_TRUE(files::writeAtomic(e.path("clip.mov"), "a video stored earlier"));
    e.ui().createRecordingList();
    e.ui().createVideoList();
    if (c.op == Op::NameVideo) {
        e.render();
        ASSERT_TRUE(Editor::open(e.built.ui.videoNamingPanel));
    }
    // The animation differs from the stored file from here on.
    e.anim().componentArray(0)[1]->setKeys({Keyframe(0.017f, 0.25f)});
    const auto before = contents(dir);
    const auto animations = e.ui().info_animation.size(), takes = e.ui().info.size(),
               videos = e.ui().info_video.size();

    if (c.op != Op::RenderMidway) applyFault(c.fault, dir);
    if (::testing::Test::HasFatalFailure()) return;
    std::string made;  // the file the operation makes when it completes
    switch (c.op) {
        case Op::SaveNew:
            e.saveAs("jump");
            made = "jump.vtm";
            break;
        case Op::SaveOverName:
            e.saveAs("walk");
            made = "walk.vtm";
            break;
        case Op::SaveOverRow:
            e.saveOverRow("walk.vtm");
            made = "walk.vtm";
            break;
        case Op::TakeNew:
            e.recordTake("hello");
            made = "hello.wav";
            break;
        case Op::TakeReplace:
            e.recordTake("take");
            made = "take.wav";
            break;
        case Op::Render:
            e.render();
            break;
        case Op::RenderMidway:
            e.render([&] { applyFault(c.fault, dir); });
            break;
        case Op::NameVideo:
            e.nameVideo("clip2");
            made = "clip2.mov";
            break;
    }
    if (::testing::Test::HasFatalFailure()) return;

    // The file the operation made, whole and with the new content.
    auto expectWhole = [&](std::string made) {
        if (made.empty()) {
            ASSERT_TRUE(Editor::open(e.built.ui.videoNamingPanel)) << "the rendered video waits for its name";
            made = e.ui().videoPath.substr(e.ui().videoPath.find_last_of('/') + 1);
        }
        const std::string file = e.path(made);
        std::string error;
        if (made.ends_with(".vtm")) {
            auto data = readAnimationFile(file, &error);
            ASSERT_TRUE(data) << made << ": " << error;
            ASSERT_EQ(data->keys[0][1].size(), 1u);
            EXPECT_EQ(data->keys[0][1][0].value, 0.25f) << "the new content";
        } else if (made.ends_with(".wav")) {
            auto take = wav::read(file, &error);
            ASSERT_TRUE(take) << made << ": " << error;
            EXPECT_EQ(take->samples(), 80000) << "ten seconds";
        } else {
            EXPECT_GT(fsys::file_size(file), 1000u) << made;
        }
        if (auto old = before.find(made); old != before.end())
            EXPECT_FALSE(files::readAll(file) == old->second) << made << " was replaced";
    };
    if (!c.failure) {
        EXPECT_EQ(e.dialog(), nullptr) << "it completes without a word: " << e.dialog()->title();
        expectWhole(made);
        return;
    }

    ASSERT_NE(e.dialog(), nullptr) << "the failure is not said";
    EXPECT_EQ(e.dialog()->title(), c.failure);
    EXPECT_FALSE(e.dialog()->message().empty());
    ASSERT_EQ(e.dialog()->buttonCount(), 1);
    EXPECT_EQ(e.dialog()->buttonLabel(0), "Ok");
    dialogs().pressTop("Ok");
    e.runner().step(30);

    const auto after = contents(dir);
    for (const auto& [name, bytes] : after) {
        if (before.count(name)) continue;
        // Only a directory that refuses the removal too may keep a writer's hidden temporary file.
        EXPECT_TRUE(isTemp(name) && c.fault == Fault::ReadOnly) << "a new file " << name;
    }
    if (c.fault != Fault::Removed) {
        for (const auto& [name, bytes] : before) {
            auto now = after.find(name);
            ASSERT_NE(now, after.end()) << name << " was lost";
            EXPECT_TRUE(now->second == bytes) << name << " was changed";
        }
        e.ui().createAnimationList();
        e.ui().createRecordingList();
        e.ui().createVideoList();
        EXPECT_EQ(e.ui().info_animation.size(), animations);
        EXPECT_EQ(e.ui().info.size(), takes);
        EXPECT_EQ(e.ui().info_video.size(), videos);
    }
    // With room again, the naming view that kept its name saves the same animation or take.
    if (c.fault == Fault::Full &&
        (c.op == Op::SaveNew || c.op == Op::SaveOverName || c.op == Op::TakeNew || c.op == Op::TakeReplace)) {
        rlimit r{};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = r.rlim_max;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &r), 0);
        if (c.op == Op::SaveNew || c.op == Op::SaveOverName) {
            e.press("SaveNameConfirm");
            e.answerIf("File Already Exists", "Overwrite");
        } else {
            e.press("addRecording");
            e.answerIf("Recording Already Exists", "Replace");
        }
        EXPECT_EQ(e.dialog(), nullptr) << "the second try completes: " << e.dialog()->title();
        expectWhole(made);
    }
    if (c.op == Op::NameVideo) {
        // A file that is gone cannot be named: back to the video panel; one still there may be
        // named again once the folder takes it.
        EXPECT_EQ(Editor::open(e.built.ui.videoNamingPanel), c.fault != Fault::Removed);
        EXPECT_EQ(Editor::open(e.built.ui.videoPanel), c.fault == Fault::Removed);
    }
}

TEST_P(StorageFault, CompletesWholeOrSaysSoAndKeepsWhatWasStored) {
    const Case c = GetParam();
    SCOPED_TRACE(describe(c));
    inChild([&] { runCase(c, dir_); });
}

constexpr const char* kSaveFailed = "Save Failed";
constexpr const char* kTakeFailed = "Can't save.";
constexpr const char* kVideoFailed = "Video failed";
constexpr const char* kNotNamed = "Video not saved";

INSTANTIATE_TEST_SUITE_P(
    Faults, StorageFault,
    ::testing::Values(
        // Nothing can be written: each says so.
        Case{Op::SaveNew, Fault::ReadOnly, kSaveFailed}, Case{Op::SaveOverName, Fault::ReadOnly, kSaveFailed},
        Case{Op::SaveOverRow, Fault::ReadOnly, kSaveFailed}, Case{Op::TakeNew, Fault::ReadOnly, kTakeFailed},
        Case{Op::TakeReplace, Fault::ReadOnly, kTakeFailed}, Case{Op::Render, Fault::ReadOnly, kVideoFailed},
        Case{Op::RenderMidway, Fault::ReadOnly, kVideoFailed},
        Case{Op::NameVideo, Fault::ReadOnly, kNotNamed},
        // No byte more fits; a rename needs none, so naming a rendered video still works.
        Case{Op::SaveNew, Fault::Full, kSaveFailed}, Case{Op::SaveOverName, Fault::Full, kSaveFailed},
        Case{Op::SaveOverRow, Fault::Full, kSaveFailed}, Case{Op::TakeNew, Fault::Full, kTakeFailed},
        Case{Op::TakeReplace, Fault::Full, kTakeFailed}, Case{Op::Render, Fault::Full, kVideoFailed},
        Case{Op::RenderMidway, Fault::Full, kVideoFailed}, Case{Op::NameVideo, Fault::Full, nullptr},
        // The folder is made again by the next write; what was open in the removed one is lost,
        // and said so.
        Case{Op::SaveNew, Fault::Removed, nullptr}, Case{Op::SaveOverName, Fault::Removed, nullptr},
        Case{Op::SaveOverRow, Fault::Removed, nullptr}, Case{Op::TakeNew, Fault::Removed, nullptr},
        Case{Op::TakeReplace, Fault::Removed, nullptr}, Case{Op::Render, Fault::Removed, nullptr},
        Case{Op::RenderMidway, Fault::Removed, kVideoFailed}, Case{Op::NameVideo, Fault::Removed, kNotNamed}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string n = describe(info.param);
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// ---- two instances on one data directory ----

class SharedDirectory : public ::testing::Test {
  protected:
    SharedDirectory() {
        dir_ = (fsys::temp_directory_path() / "vantrel-shared-XXXXXX").string();
        if (!::mkdtemp(dir_.data())) ADD_FAILURE() << "no temporary directory";
    }
    ~SharedDirectory() override { fsys::remove_all(dir_); }
    std::string file(const std::string& name) const { return files::join(dir_, name); }
    std::string dir_;
};

// Both save "walk" through the naming view, answering "Overwrite" whenever the other made it
// first; the file and the list are checked after every save. When the other is done, the first
// saves once more, and its animation is the one that stays.
TEST_F(SharedDirectory, TheSameNameSavedByTwoInstancesIsAlwaysWholeAndTheLaterSaveWins) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    auto instance = [&](const char* character, int goFd) {
        return [=, this] {
            Editor e(dir_, character);
            const std::string walk = e.path("walk.vtm");
            for (int round = 0; round < 6; ++round) {
                e.saveAs("walk");
                ASSERT_EQ(e.dialog(), nullptr) << "round " << round << ": " << e.dialog()->title();
                std::string error;
                auto data = readAnimationFile(walk, &error);
                ASSERT_TRUE(data) << "round " << round << ": " << error;
                EXPECT_TRUE(data->name == "Tilbo" || data->name == "Kruvo") << data->name;
                ASSERT_EQ(e.ui().info_animation.size(), 1u) << "round " << round;
                EXPECT_EQ(e.ui().info_animation[0].name, "walk.vtm");
            }
            if (goFd < 0) return;
            char c = 0;
            ASSERT_EQ(::read(goFd, &c, 1), 1);
            e.saveAs("walk");
            EXPECT_EQ(e.dialog(), nullptr);
        };
    };
    const pid_t first = startChild(instance("Tilbo", go[0]));
    const pid_t second = startChild(instance("Kruvo", -1));
    ::close(go[0]);
    expectChildPassed(second);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    expectChildPassed(first);

    const std::string summary =
        run(std::string("'") + VANTREL_BINARY + "' inspect '" + file("walk.vtm") + "'");
    EXPECT_NE(summary.find("\"Name\":\"Tilbo\""), std::string::npos) << summary;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : contents(dir_)) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"preferences.txt", "walk.vtm"}))
        << "no temporary file is left";
}

// One instance renders and waits for the video's name while another starts on the directory:
// the starting one removes what ended instances left (an unnamed video of an earlier run, a
// writer's temporary file), not the video being named nor its thumbnail.
TEST_F(SharedDirectory, AnInstanceStartingKeepsTheVideoAnotherIsNaming) {
    const std::string earlier = file("recording_2026_01_01_10_00_00_000.mp4");
    Editor e(dir_);
    ASSERT_TRUE(e.anim().saveActualAnim(e.path("walk.vtm")));
    e.render();
    ASSERT_TRUE(Editor::open(e.built.ui.videoNamingPanel));
    const std::string rendered = e.ui().videoPath;
    ASSERT_TRUE(files::writeAtomic(earlier, "an earlier run's unnamed video"));
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string stale = e.path(".walk.vtm." + std::to_string(ended) + "-0.tmp");
    ASSERT_TRUE(files::writeAtomic(stale, "half"));

    const std::string other = run("VANTREL_DATA_DIR='" + dir_ + "' '" + VANTREL_BINARY +
                                  "' --headless --character Tilbo --frames 10 2>&1");
    EXPECT_FALSE(files::exists(earlier)) << other;
    EXPECT_FALSE(files::exists(stale));
    ASSERT_TRUE(files::exists(rendered)) << "the video being named was removed\n" << other;
    EXPECT_TRUE(files::exists(e.path("thumbnail_temp.png")));

    e.nameVideo("clip");
    EXPECT_EQ(e.dialog(), nullptr);
    EXPECT_TRUE(files::exists(e.path("clip.mov")));
    EXPECT_TRUE(files::exists(e.path("clip.png")));
    EXPECT_GT(fsys::file_size(e.path("clip.mov")), 1000u);
}

// ---- the window closed midway ----

TEST(WindowClosedMidway, TheQuestionOffersQuitOrGoOnAndQuittingKeepsNothingUnfinished) {
    for (const bool video : {true, false}) {
        SCOPED_TRACE(video ? "rendering" : "recording");
        std::string dir = (fsys::temp_directory_path() / "vantrel-closed-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(dir.data()));
        {
            Editor e(dir);
            auto busy = [&] { return video ? e.ui().mediaRecorder != nullptr : e.mic().startedMic; };
            if (video) {
                e.press("Video");
                e.press("CreateVideo");
                e.press("QuarterResolution");
                e.answerIf("Unsaved Animation", "Create Video");
            } else {
                e.moreRow();
                e.press("Microphone");
                e.press("recordNewBtn");
                e.press("micListItems_0", 1);
            }
            ASSERT_TRUE(busy());
            e.runner().step(100);
            Platform& platform = e.runner().engine().platform();
            EXPECT_FALSE(platform.requestQuit()) << "it asks first";
            ASSERT_NE(e.dialog(), nullptr);
            EXPECT_EQ(e.dialog()->title(), "Unsaved Animation");
            EXPECT_EQ(e.dialog()->message(), std::string("Quit without saving your animation? The ") +
                                                 (video ? "video" : "recording") +
                                                 " being made is not kept.");
            ASSERT_EQ(e.dialog()->buttonCount(), 2);
            EXPECT_EQ(e.dialog()->buttonLabel(0), "Quit");
            EXPECT_EQ(e.dialog()->buttonLabel(1), "Cancel");
            dialogs().pressTop("Cancel");
            e.runner().step(30);
            EXPECT_TRUE(busy()) << "it goes on";
            EXPECT_FALSE(platform.requestQuit());
            dialogs().pressTop("Quit");
            e.runner().step();
            EXPECT_TRUE(e.runner().engine().quitRequested());
        }  // the app ends with its editor midway
        EXPECT_EQ(contents(dir).size(), 1u) << "only the preferences are left";
        fsys::remove_all(dir);
    }
}

}  // namespace
