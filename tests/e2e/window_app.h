#pragma once
// What the window tests share: running a command and reading its output, letting the app run
// for a while between input steps, and the app itself started in a window of the virtual
// display, found by its title, moved to the corner and stopped again at the end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/math.h"

namespace vantrel::e2e {

inline std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// The app runs in real time; between input steps it needs a few of its frames.
inline void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline bool haveXdotool() {
    return !run("command -v xdotool").empty();
}

class WindowApp {
  public:
    WindowApp() = default;
    WindowApp(const WindowApp&) = delete;
    WindowApp& operator=(const WindowApp&) = delete;
    // With unsaved work on screen the app may ask before it closes: a few seconds, then it goes.
    ~WindowApp() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 30; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            pause(100);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    // Starts the app on the data directory with the given arguments and waits for its window;
    // false when no window opened. The window is moved to the screen's corner.
    bool start(const std::filesystem::path& dataDir, std::vector<std::string> args) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("VANTREL_DATA_DIR", dataDir.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(VANTREL_BINARY)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(VANTREL_BINARY, argv.data());
            ::_exit(127);
        }
        for (int i = 0; i < 200 && window_.empty(); ++i) {
            window_ = run("xdotool search --name '^Vantrel$' 2>/dev/null | head -1");
            if (window_.empty()) pause(100);
        }
        if (window_.empty()) return false;
        window_.erase(window_.find_last_not_of("\n") + 1);
        run("xdotool windowmove " + window_ + " 0 0");
        return true;
    }

    // The window's top-left corner on the screen, as the window manager placed it.
    fw::vec2 origin() const {
        std::string geo = run("xdotool getwindowgeometry --shell " + window_);
        int x = 0, y = 0;
        if (auto p = geo.find("X="); p != std::string::npos) x = std::atoi(geo.c_str() + p + 2);
        if (auto p = geo.find("Y="); p != std::string::npos) y = std::atoi(geo.c_str() + p + 2);
        return fw::vec2(x, y);
    }

    const std::string& window() const { return window_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string window_;
};

}  // namespace vantrel::e2e
