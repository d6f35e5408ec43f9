/*
 * Runs the share sheet's actions against real files in a temporary directory and checks the
 * results on disk, on the clipboard and in the callback. The fixture builds sheets whose callback
 * records into shared fields, so a test calls `choose` or `share` and then reads the latest result
 * there. `share` goes through a presenter, by default a dialog whose action runs at the next
 * engine step. The last part checks the ad service an engine supplies by default, and a scripted
 * one put in its place.
 */
#include "framework/media/share_sheet.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/files.h"
#include "framework/gui/dialogs.h"
#include "framework/media/ad_service.h"
#include "framework/scene/engine.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string, the same as an empty file, so a comparison
// with non-empty text also fails when the file is missing.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ShareFixture : ::testing::Test {
    // The process id keeps test processes running at the same time apart. Tests within one process
    // reuse the path, which is why it is cleared both before and after each of them.
    fs::path dir = fs::temp_directory_path() / ("vantrel_share_" + std::to_string(getpid()));
    fw::Engine engine;
    fw::ShareResult last;
    int calls = 0;

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string video(const std::string& folder, const std::string& name, const std::string& bytes) {
        fs::create_directories(dir / folder);
        std::string p = (dir / folder / name).string();
        fw::files::writeAtomic(p, bytes);
        return p;
    }
    // The callback captures the fixture and not the local `s`, so it stays valid once the sheet
    // has been returned. Every sheet made here reports into the same `last` and `calls`, and a
    // later result overwrites an earlier one.
    fw::ShareSheet sheet(fw::ShareSheet::Options o, const std::string& file) {
        fw::ShareSheet s(engine, std::move(o));
        s.addFile(file);
        s.setCallback([this](const fw::ShareResult& r) {
            last = r;
            ++calls;
        });
        return s;
    }
};

TEST_F(ShareFixture, SaveToVideosCopiesWithoutReplacing) {
    std::string file = video("data", "clip.mp4", "movie bytes");
    fw::ShareSheet::Options o;
    // Neither `Videos` nor `new` exists yet, so the first save has to create both levels.
    o.videosDir = (dir / "Videos" / "new").string();
    auto s = sheet(o, file);
    s.choose(fw::ShareAction::SaveToVideos);
    EXPECT_EQ(last.outcome, fw::ShareOutcome::Shared);
    EXPECT_EQ(last.action, fw::ShareAction::SaveToVideos);
    EXPECT_EQ(slurp(dir / "Videos" / "new" / "clip.mp4"), "movie bytes");

    // The source gets new content under the same name, which tells the two copies apart: the first
    // must keep its bytes and the second must land in `clip (1).mp4`, the path reported in
    // `detail`.
    fw::files::writeAtomic(file, "second take");
    s.choose(fw::ShareAction::SaveToVideos);
    EXPECT_EQ(slurp(dir / "Videos" / "new" / "clip.mp4"), "movie bytes");
    EXPECT_EQ(slurp(dir / "Videos" / "new" / "clip (1).mp4"), "second take");
    EXPECT_EQ(last.detail, (dir / "Videos" / "new" / "clip (1).mp4").string());
    EXPECT_EQ(calls, 2);

    // Adding a path that does not exist is accepted here; the failure arrives through the callback
    // once an action is chosen, and no destination file may be left behind.
    auto missing = sheet(o, (dir / "data" / "gone.mp4").string());
    missing.choose(fw::ShareAction::SaveToVideos);
    EXPECT_EQ(last.outcome, fw::ShareOutcome::Failed);
    EXPECT_FALSE(fs::exists(dir / "Videos" / "new" / "gone.mp4"));
}

TEST_F(ShareFixture, VideosFolderFollowsTheUserDirsSetting) {
    // Copied into a string because a later `setenv` may invalidate the pointer `getenv` returned.
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", dir.c_str(), 1);
    // Points the lookup at the test directory, so the settings of the user running the tests
    // cannot affect the result.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    // The same sheet is asked three times while the settings file changes, so the folder must be
    // looked up on each call and not remembered.
    fw::ShareSheet s(engine);
    EXPECT_EQ(s.videosDirectory(), (dir / "Videos").string());  // no setting: ~/Videos
    fw::files::writeAtomic((dir / "config" / "user-dirs.dirs").string(),
                           "# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/My Films\"\n");
    EXPECT_EQ(s.videosDirectory(), (dir / "My Films").string());
    // A relative value is ignored, and the answer falls back to `Videos` under the home directory.
    fw::files::writeAtomic((dir / "config" / "user-dirs.dirs").string(), "XDG_VIDEOS_DIR=\"relative/bad\"\n");
    EXPECT_EQ(s.videosDirectory(), (dir / "Videos").string());
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

// The folder goes to the opener as one argument; shell syntax in it is never run.
TEST_F(ShareFixture, OpenFolderPassesThePathAsOneArgument) {
    // Holds a single quote, spaces, a semicolon and both forms of command substitution, so any
    // pass through a shell would split the name or create one of the `pwned` files.
    std::string folder = "it's a $(touch pwned); `touch pwned2` folder";
    std::string file = video(folder, "clip.mp4", "x");
    std::string opener = (dir / "opener").string();
    std::string record = (dir / "args.txt").string();
    fw::files::writeAtomic(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record + "'\n");
    chmod(opener.c_str(), 0755);

    fw::ShareSheet::Options o;
    o.opener = opener;
    // The record is read right after `choose`, so the script must have finished by then.
    o.waitForOpener = true;
    auto s = sheet(o, file);
    // `touch` with a relative name would create its file in the current directory, so that has to
    // be the one checked below.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    s.choose(fw::ShareAction::OpenFolder);
    EXPECT_EQ(last.outcome, fw::ShareOutcome::Shared) << last.detail;
    EXPECT_EQ(slurp(record), "1\n" + (dir / folder).string() + "\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned2"));
    // Leaves the directory before `TearDown` deletes it; later tests would otherwise run in a
    // working directory that no longer exists.
    ASSERT_EQ(chdir("/"), 0);

    o.opener = "vantrel-no-such-opener";
    auto bad = sheet(o, file);
    bad.choose(fw::ShareAction::OpenFolder);
    EXPECT_EQ(last.outcome, fw::ShareOutcome::Failed);
}

TEST_F(ShareFixture, CopyPathNeedsTheWindowSystemsClipboard) {
    std::string file = video("data", "clip.mp4", "x");
    auto s = sheet({}, file);
    // SDL's video subsystem has not been started by this test, so there is no clipboard to write
    // to and the action must report failure.
    s.choose(fw::ShareAction::CopyPath);
    EXPECT_EQ(last.outcome, fw::ShareOutcome::Failed);

    // SDL picks its driver during initialization, so the variable has to be set first. The
    // offscreen driver needs no display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    s.choose(fw::ShareAction::CopyPath);
    EXPECT_EQ(last.outcome, fw::ShareOutcome::Shared);
    char* text = SDL_GetClipboardText();
    EXPECT_EQ(std::string(text), file);
    // SDL allocates the returned text and the caller must release it with `SDL_free`.
    SDL_free(text);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    unsetenv("SDL_VIDEODRIVER");
}

TEST_F(ShareFixture, ShareGoesThroughThePresenter) {
    std::string file = video("data", "clip.mp4", "x");
    fw::ShareSheet::Options o;
    o.videosDir = (dir / "Videos").string();
    {
        auto s = sheet(o, file);
        s.share();  // the default menu: a dialog; the sheet variable may go away meanwhile
    }
    auto* d = fw::dialogs().top();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), "Share");
    EXPECT_EQ(d->message(), "clip.mp4");
    // Three actions plus Cancel, which comes last at index 3.
    ASSERT_EQ(d->buttonCount(), 4);
    EXPECT_EQ(d->buttonLabel(3), "Cancel");
    ASSERT_TRUE(d->press("Save a copy to the Videos folder"));
    engine.step(1.0f / 60);  // dialog actions run between frames
    EXPECT_EQ(last.outcome, fw::ShareOutcome::Shared);
    EXPECT_EQ(last.action, fw::ShareAction::SaveToVideos);
    EXPECT_TRUE(fs::exists(dir / "Videos" / "clip.mp4"));

    auto s = sheet({}, file);
    std::vector<std::string> labels;
    // The presenter receives its sheet by value, yet cancelling it reaches the callback set on `s`
    // and closes `s`, so copies of a sheet act on common state.
    fw::ShareSheet::setPresenter(engine, [&](fw::ShareSheet sh) {
        for (auto& [action, label] : fw::ShareSheet::actions()) labels.push_back(label);
        sh.cancel();
    });
    s.share();
    EXPECT_EQ(labels, (std::vector<std::string>{"Save a copy to the Videos folder",
                                                "Open the containing folder", "Copy the path"}));
    EXPECT_EQ(last.outcome, fw::ShareOutcome::Cancelled);
    EXPECT_FALSE(s.open());

    // With no file added, `share` must report a failure and not the cancellation the presenter
    // above would produce.
    fw::ShareSheet empty(engine);
    empty.setCallback([this](const fw::ShareResult& r) { last = r; });
    empty.share();
    EXPECT_EQ(last.outcome, fw::ShareOutcome::Failed);
}

// Calls back with its fixed answer before `show` returns, so a test can check the result on the
// next line.
struct ScriptedAds : fw::AdService {
    fw::AdResult answer;
    explicit ScriptedAds(fw::AdResult a) : answer(a) {}
    void initialize(const std::string&) override {}
    bool isSupported() const override { return true; }
    bool isReady(const std::string& p) const override { return p == "rewardedVideo"; }
    void show(const std::string&, Callback cb) override { cb(answer); }
};

TEST(AdService, DesktopIsNotSupportedAndAReplacementAnswers) {
    {
        fw::Engine engine;
        auto& ads = fw::AdService::of(engine);
        ads.initialize("");
        EXPECT_FALSE(ads.isSupported());
        EXPECT_FALSE(ads.isReady("rewardedVideo"));
        int result = -1;
        ads.show("rewardedVideo", [&](fw::AdResult r) { result = int(r); });
        EXPECT_EQ(result, int(fw::AdResult::Failed));
    }
    for (fw::AdResult answer : {fw::AdResult::Failed, fw::AdResult::Skipped, fw::AdResult::Finished}) {
        // A new engine for each answer, with the service provided before `of` is first asked for
        // it.
        fw::Engine engine;
        engine.provide<fw::AdService>(std::make_unique<ScriptedAds>(answer));
        auto& ads = fw::AdService::of(engine);
        EXPECT_TRUE(ads.isReady("rewardedVideo"));
        fw::AdResult got{};
        ads.show("rewardedVideo", [&](fw::AdResult r) { got = r; });
        EXPECT_EQ(got, answer);
    }
}

}  // namespace
