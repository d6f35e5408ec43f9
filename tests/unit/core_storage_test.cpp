// Preferences and data-directory files: persistence, atomic writes, listing, name checks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "framework/core/files.h"
#include "framework/core/paths.h"
#include "framework/core/prefs.h"
#include "framework/scene/headless.h"

using namespace fw;

namespace {
// Checks preferences and the file helpers against real directories. Each case that writes makes
// its own TempDir, which creates a fresh directory and deletes it with its contents when the case
// ends. Some cases need what only another process can show: a child leaves a half-done write
// behind, or looks at a lock its parent holds. Those children end with _exit, so they never run
// the rest of the test program.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
        // literal.
        std::string t = (std::filesystem::temp_directory_path() / "vantrel-files-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};
}  // namespace

TEST(Preferences, PersistAcrossARestart) {
    TempDir dir;
    std::string file = files::join(dir.path, "prefs.txt");
    {
        // This object is gone before the file is opened again, so the values checked below must
        // come from disk.
        Preferences p(file);
        p.setString("loadChar", "Grom");
        // Equals signs, a line break and a backslash would break a plain key=value line, so they
        // must come back unchanged in both key and value.
        p.setString("odd=key", "line\nbreak \\ and = signs");
        p.setInt("count", 42);
        p.setString("gone", "x");
        p.deleteKey("gone");
    }
    Preferences again(file);
    EXPECT_EQ(again.getString("loadChar"), "Grom");
    EXPECT_EQ(again.getString("odd=key"), "line\nbreak \\ and = signs");
    EXPECT_EQ(again.getInt("count"), 42);
    EXPECT_FALSE(again.hasKey("gone"));
    EXPECT_EQ(again.getString("missing", "fallback"), "fallback");
    again.deleteAll();
    // Reads through a new object while the old one still lives, so the deletion must already be in
    // the file.
    EXPECT_FALSE(Preferences(file).hasKey("loadChar"));
    // Only the store itself is in the directory: no temporary files are left behind.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) (void)e, ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(Files, ListingIsByNameAndNeverShowsTemporaries) {
    TempDir dir;
    // Written out of order to show the sorting. The .bak name contains .vtm but must not match, as
    // the pattern covers the whole name.
    for (const char* n : {"b.vtm", "a.vtm", "c.wav", "notes.vtm.bak"})
        ASSERT_TRUE(files::writeAtomic(files::join(dir.path, n), "x"));
    std::string temp = files::tempPathFor(files::join(dir.path, "d.vtm"));
    ASSERT_TRUE(files::writeAtomic(temp + ".keep", "x"));  // a stray temporary of a crashed write
    EXPECT_EQ(files::list(dir.path, "*.vtm"), (std::vector<std::string>{"a.vtm", "b.vtm"}));
    EXPECT_EQ(files::list(dir.path, "*.wav"), (std::vector<std::string>{"c.wav"}));
    EXPECT_TRUE(files::list(dir.path + "/missing", "*").empty());

    EXPECT_TRUE(files::move(files::join(dir.path, "a.vtm"), files::join(dir.path, "z.vtm")));
    EXPECT_FALSE(files::exists(files::join(dir.path, "a.vtm")));
    EXPECT_EQ(*files::readAll(files::join(dir.path, "z.vtm")), "x");
    EXPECT_TRUE(files::remove(files::join(dir.path, "z.vtm")));
    EXPECT_TRUE(files::remove(files::join(dir.path, "z.vtm"))) << "deleting a missing file is fine";
}

TEST(Files, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    std::string file = files::join(dir.path, "keep.vtm");
    ASSERT_TRUE(files::writeAtomic(file, "old"));
    // Without write permission on the directory no new file can be made in it, though keep.vtm
    // itself could still be overwritten. A writer that wrote in place would succeed here and lose
    // the old content.
    std::filesystem::permissions(dir.path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    bool wrote = files::writeAtomic(file, "new");
    // Restored before any check, because TempDir cannot delete the file from a read-only
    // directory.
    std::filesystem::permissions(dir.path, std::filesystem::perms::owner_all);
    if (::geteuid() != 0) {
        EXPECT_FALSE(wrote);  // root ignores directory permissions
    }
    // As root the write may go through, and then there is no old content to look for.
    if (!wrote) {
        EXPECT_EQ(*files::readAll(file), "old");
    }
    EXPECT_TRUE(files::writeAtomic(files::join(dir.path, "new/sub/dir.txt"), "made"))
        << "directories are made";
}

TEST(Files, UserFileNamesAreChecked) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {{"my take", true},    {"", false},       {".", false},
                 {"..", false},        {"a/b", false},    {"a\\b", false},
                 {"tab\there", false}, {"ünïcode", true}, {"..hidden", true}};
    for (auto& c : cases) EXPECT_EQ(files::isSafeFileName(c.name), c.ok) << c.name;

    // Names for files the app lists: no hidden names, and room for the temporary file's name.
    TempDir dir;
    // With the extension, 224 characters make a name of 228, which leaves 27 of the usual 255 for
    // what the temporary name adds. One more character is refused.
    struct UserCase {
        std::string name;
        bool ok;
    } user[] = {
        {"walk", true}, {".walk", false}, {"..hidden", false},           {"a/b", false},
        {"", false},    {"walk.", true},  {std::string(224, 'w'), true}, {std::string(225, 'w'), false}};
    for (auto& c : user) EXPECT_EQ(files::isUserFileName(dir.path, c.name, ".vtm"), c.ok) << c.name.size();
    // The longest accepted name really is written atomically beside the others.
    EXPECT_TRUE(files::writeAtomic(files::join(dir.path, std::string(224, 'w') + ".vtm"), "x"));
    // 252 + 4 = 256 characters, one over the usual limit for a file name, so this fails whatever
    // the temporary file is called.
    EXPECT_FALSE(files::writeAtomic(files::join(dir.path, std::string(252, 'w') + ".vtm"), "x"));
}

TEST(Paths, DataDirectoryComesFromTheEnvironment) {
    HeadlessRunner runner;
    EXPECT_EQ(paths::persistentDataPath(), runner.dataDir());
    EXPECT_TRUE(std::filesystem::is_directory(runner.dataDir()));
}

namespace {
// A process that ends at once; its pid names no running process afterwards.
pid_t endedProcess(const std::function<void()>& body = [] {}) {
    pid_t pid = ::fork();
    // _exit skips static destructors and the flushing of stdio buffers, so the child does not
    // repeat output the parent has pending. A body must therefore close the files it writes.
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
    // The wait has collected the child by now. An uncollected child would keep its pid in use and
    // still look like a process.
    return pid;
}
}  // namespace

// A writer killed between writing its temporary file and renaming it leaves the file behind;
// only such files go, never a running writer's, nor anything that is not a temporary file.
TEST(Files, StaleTemporaryFilesOfEndedWritersAreRemoved) {
    TempDir dir;
    const std::string walk = files::join(dir.path, "walk.vtm");
    ASSERT_TRUE(files::writeAtomic(walk, "whole"));
    // As a crash leaves it: the temporary file written, the process gone before the rename.
    std::string crashed;
    endedProcess([&] {
        // The name carries the pid of the process that asks for it, so it must be made inside the
        // child.
        const std::string temp = files::tempPathFor(walk);
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        std::fputs("half", f);
        std::fclose(f);
    });
    // The child's memory is a copy, so it cannot hand the name back through a variable; the parent
    // finds the file by its ending.
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        if (e.path().filename().string().ends_with(".tmp")) crashed = e.path().filename().string();
    ASSERT_FALSE(crashed.empty());
    const std::string mine = std::filesystem::path(files::tempPathFor(walk)).filename().string();
    const std::string dead = std::to_string(endedProcess());
    // Each row gives a name and whether it must go. A name counts only with the full shape: a
    // leading dot, the target's name, a pid, a dash, a number and .tmp. Even then the pid must
    // belong to no running process.
    const std::vector<std::pair<std::string, bool>> cases = {
        {crashed, true},
        {".take.wav." + dead + "-0.tmp", true},
        {mine, false},                          // this process may still commit it
        {".clip.mov.1-3.tmp", false},           // pid 1 runs
        {".take.wav." + dead + ".tmp", false},  // not a name the writers make
        {"x." + dead + "-0.tmp", false},
        {".hidden", false},
        {"walk.vtm", false},
    };
    // walk.vtm is left out so that its content can prove below that the cleanup did not touch it.
    for (const auto& [name, gone] : cases)
        if (name != "walk.vtm") std::ofstream(files::join(dir.path, name)) << "x";
    // Two rows are marked true: the crashed write and the made-up take.wav one.
    EXPECT_EQ(files::removeStaleTemps(dir.path), 2);
    for (const auto& [name, gone] : cases)
        EXPECT_EQ(files::exists(files::join(dir.path, name)), !gone) << name;
    EXPECT_EQ(*files::readAll(walk), "whole");
    EXPECT_EQ(files::removeStaleTemps(files::join(dir.path, "missing")), 0);
}

TEST(Files, ALockIsSeenByEveryOtherOpenerUntilReleased) {
    TempDir dir;
    const std::string file = files::join(dir.path, "recording.mp4");
    ASSERT_TRUE(files::writeAtomic(file, "video"));
    EXPECT_FALSE(files::isLocked(file));
    files::FileLock lock(file);
    ASSERT_TRUE(lock.held());
    // The same process asks through a separate open. A classic per-process fcntl lock would not
    // show up here.
    EXPECT_TRUE(files::isLocked(file));
    // Starts at -1 so that a failed fork or wait is not taken for the child's 0.
    int status = -1;
    pid_t pid = ::fork();
    // The child answers through its exit code, since a failed expectation in its copy of the test
    // would not reach the parent. _exit also skips the destructor of its copy of the lock.
    if (pid == 0) ::_exit(files::isLocked(file) ? 0 : 1);
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0) << "another process sees the lock";
    files::FileLock moved = std::move(lock);
    EXPECT_FALSE(lock.held());
    // Still locked after the child's exit and after the move, which leaves the first object with
    // nothing to release.
    EXPECT_TRUE(files::isLocked(file));
    moved.release();
    EXPECT_FALSE(files::isLocked(file));
    EXPECT_FALSE(files::FileLock(files::join(dir.path, "missing")).held());
}
