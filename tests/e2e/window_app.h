#pragma once
// What the window tests share: running a command and reading its output, letting the app run
// for a while between input steps, a fresh data directory, the app itself started in a window
// of the virtual display, found by its title, moved to the corner and stopped again at the end,
// and the pointer, keyboard and screenshots driven through xdotool and ImageMagick.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/core/files.h"
#include "framework/core/math.h"
#include "framework/image/image.h"
#include "framework/render/window.h"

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

// Whether a window can be opened and driven here: `ASSERT_TRUE(e2e::canDriveAWindow())`.
inline ::testing::AssertionResult canDriveAWindow() {
    if (!fw::displayAvailable())
        return ::testing::AssertionFailure() << "no display: the window tests run under xvfb-run";
    if (!haveXdotool())
        return ::testing::AssertionFailure() << "xdotool is not installed (scripts/deps.sh installs it)";
    return ::testing::AssertionSuccess();
}

// An empty data directory of this test run, as on the app's first launch.
inline std::filesystem::path emptyDataDir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path data =
        fs::path(::testing::TempDir()) / ("vantrel-e2e-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    return data;
}

// An empty data directory with preferences saying it is not the first launch, so no info panel
// covers the editor.
inline std::filesystem::path freshDataDir(const std::string& name) {
    std::filesystem::path data = emptyDataDir(name);
    std::ofstream(data / "preferences.txt") << "firstTime=yes\n";
    return data;
}

// A virtual screen of its own size (a portrait one, where the tests run on a landscape one):
// DISPLAY names it while this lives, for the app and for xdotool and the screenshots. Nothing
// in the test process itself connects to it, so its going away harms nobody.
class VirtualScreen {
  public:
    VirtualScreen() = default;
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    ~VirtualScreen() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        if (had_)
            ::setenv("DISPLAY", previous_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

    // Starts the server with a free display number of its own choosing; false when none came up.
    bool start(int width, int height) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (number.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0 &&
               ::read(fds[0], &c, 1) == 1)
            number += c;
        ::close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
        if (number.empty()) return false;
        if (const char* d = std::getenv("DISPLAY")) {
            had_ = true;
            previous_ = d;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

  private:
    pid_t pid_ = -1;
    bool had_ = false;
    std::string previous_;
};

// Polls `done` every 100 ms for up to `seconds`.
inline bool waitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (done()) return true;
        pause(100);
    }
    return done();
}

inline bool waitForFile(const std::filesystem::path& file, int seconds = 5) {
    return waitFor([&] { return std::filesystem::exists(file); }, seconds);
}

// The whole virtual screen as a PNG, after `settleMs` for the last step to show.
inline void screenshot(const std::string& file, int settleMs = 0) {
    if (settleMs > 0) pause(settleMs);
    run("import -window root " + file);
}

inline bool readPng(const std::string& file, fw::Bitmap& bmp) {
    auto bytes = fw::files::readAll(file);
    return bytes &&
           fw::image::decodePng({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, bmp);
}

// Waits until the screen point `p` shows a light colour (a button's face), as it does once the
// window has drawn the screen that has that button: clicks before it would be lost.
inline bool waitForLight(fw::vec2 p, int seconds) {
    const std::string file =
        ::testing::TempDir() + "vantrel-e2e-probe-" + std::to_string(::getpid()) + ".png";
    const bool light = waitFor(
        [&] {
            screenshot(file);
            fw::Bitmap bmp;
            if (!readPng(file, bmp) || p.x < 0 || p.y < 0 || p.x >= bmp.width || p.y >= bmp.height)
                return false;
            const std::uint8_t* px =
                &bmp.pixels[(static_cast<size_t>(p.y) * bmp.width + static_cast<size_t>(p.x)) * bmp.channels];
            return px[0] > 200 && px[1] > 200 && px[2] > 200;
        },
        seconds);
    std::filesystem::remove(file);
    return light;
}

// Pixels of a window rectangle that differ clearly between two screenshots (-1: unreadable).
inline int changedPixels(const std::string& before, const std::string& after, const fw::Rect& r) {
    fw::Bitmap a, b;
    if (!readPng(before, a) || !readPng(after, b) || a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
            if (x < 0 || y < 0 || x >= a.width || y >= a.height) continue;
            size_t i = (static_cast<size_t>(y) * a.width + x) * a.channels;
            int d = 0;
            for (int c = 0; c < 3; ++c) d += std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c]));
            n += d > 60;
        }
    return n;
}

// Samples for SDL's disk microphone (32-bit float mono at 44.1 kHz): a voice-like swell.
inline void writeDiskMicrophoneInput(const std::filesystem::path& file, int seconds) {
    std::vector<float> in(static_cast<size_t>(44100 * seconds));
    for (size_t k = 0; k < in.size(); ++k) {
        float t = static_cast<float>(k) / 44100.0f;
        in[k] = 0.6f * std::sin(2.0f * 3.14159f * 200.0f * t) * std::fabs(std::sin(1.7f * t));
    }
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size() * 4));
}

// Types into the focused field, then lets the app take the characters.
inline void type(const std::string& text) {
    run("xdotool type --delay 60 " + text);
    pause(300);
}

// The app's own summary of an animation file.
inline std::string inspect(const std::filesystem::path& file) {
    return run(std::string("'") + VANTREL_BINARY + "' inspect '" + file.string() + "'");
}

// The key count of every curve in `vantrel inspect` output.
inline std::map<std::string, int> keyCounts(const std::string& summary) {
    std::map<std::string, int> out;
    static const std::regex entry("\"(curve_[A-Za-z0-9_]+)\":([0-9]+)");
    for (auto it = std::sregex_iterator(summary.begin(), summary.end(), entry); it != std::sregex_iterator();
         ++it)
        out[(*it)[1]] = std::stoi((*it)[2]);
    return out;
}

// The pointer over the app's window: points are window pixels (top-left origin), placed on the
// screen by the window's origin; each step waits for the app to take it.
class Mouse {
  public:
    explicit Mouse(fw::vec2 origin) : origin_(origin) {}

    // "x y" on the screen, as xdotool takes it.
    std::string at(fw::vec2 p) const {
        return std::to_string(static_cast<int>(origin_.x + p.x)) + " " +
               std::to_string(static_cast<int>(origin_.y + p.y));
    }
    void moveTo(fw::vec2 p) const { run("xdotool mousemove " + at(p)); }
    void click(fw::vec2 p, int waitMs = 600) const {
        run("xdotool mousemove " + at(p) + " click 1");
        pause(waitMs);
    }
    // Pressed at `from`, moved by `by` in `steps` even steps, released.
    void drag(fw::vec2 from, fw::vec2 by, int steps = 10) const {
        run("xdotool mousemove " + at(from) + " mousedown 1");
        pause(200);
        for (int i = 1; i <= steps; ++i) {
            run("xdotool mousemove " + at(from + by * (static_cast<float>(i) / static_cast<float>(steps))));
            pause(40);
        }
        run("xdotool mouseup 1");
        pause(400);
    }

  private:
    fw::vec2 origin_;
};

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

    // The app's log (its standard error) goes to this file, for the test to read what it said.
    void logTo(const std::filesystem::path& file) { logFile_ = file; }
    // An environment variable of the app's alone.
    void setEnv(std::string name, std::string value) { env_.emplace_back(std::move(name), std::move(value)); }

    // Starts the app on the data directory with the given arguments and waits for its window;
    // false when no window opened. The window is moved to the screen's corner.
    bool start(const std::filesystem::path& dataDir, std::vector<std::string> args) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!logFile_.empty()) {
                const int fd = ::open(logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) ::dup2(fd, 2);
            }
            ::setenv("VANTREL_DATA_DIR", dataDir.c_str(), 1);
            for (const auto& [name, value] : env_) ::setenv(name.c_str(), value.c_str(), 1);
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

    // Waits up to `seconds` for the app to end by itself; its exit status, or -1 when it still
    // runs (or was ended by a signal).
    int waitForExit(int seconds) {
        for (int i = 0; i < seconds * 10 && pid_ > 0; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            pause(100);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    std::string window_;
    std::filesystem::path logFile_;
    std::vector<std::pair<std::string, std::string>> env_;
};

}  // namespace vantrel::e2e
