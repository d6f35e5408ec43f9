// The app driven through scripted sessions, as users and bug reports drive it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct AppRun {
    int status = -1;
    std::string output;
};

// Runs the app binary with a script, headless unless told otherwise, in a private data dir.
AppRun runApp(const std::string& script, const std::string& extra = "--headless") {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vantrel-script-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "session.txt";
    std::ofstream(file) << script;
    std::string cmd = "VANTREL_DATA_DIR='" + dir.string() + "' '" + VANTREL_BINARY + "' " + extra + " --script '" +
                      file.string() + "' 2>&1";
    AppRun r;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) r.output += buf;
        int st = ::pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    fs::remove_all(dir);
    return r;
}

}  // namespace

TEST(AppScript, MistakesStopTheScriptNamingTheLine) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"wait 2\nfly away\n", "script line 2: unknown command \"fly\""},
        {"# comment\n\npress NoSuchButton\n", "script line 3: no active object named \"NoSuchButton\""},
        {"wait many\n", "script line 1: \"many\" is not a frame count"},
        {"drag 1 2 3\n", "script line 1: wrong number of arguments for \"drag\""},
        {"key Hyper\n", "script line 1: unknown key \"Hyper\""},
    };
    for (const Case& c : cases) {
        AppRun r = runApp(c.script);
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST(AppScript, AScriptPressesControlsAndQuits) {
    // A script is checked whole before it runs: a bad last line stops it at once.
    AppRun r = runApp("press More\nwait 20\nquit\nbogus\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("script line 4"), std::string::npos) << r.output;
    AppRun ok = runApp("press More\nwait 20\nkey Right\ndrag 640 360 40 0 5 right\nscroll 1\nquit\n");
    EXPECT_EQ(ok.status, 0) << ok.output;
}
