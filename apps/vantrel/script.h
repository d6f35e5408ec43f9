#pragma once
// Scripted sessions: one command a line, run against the live app at a fixed frame time, for
// demos, bug reports and tests. See the README for the commands.
#include <cstdint>
#include <string>
#include <vector>

namespace fw {
class Engine;
}

namespace vantrel {

struct ScriptCommand {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;
};

struct ScriptResult {
    bool ok = true;
    bool quit = false;    // the script asked to quit
    std::string message;  // what failed, naming the line
};

// Writes the screen's pixels (RGBA rows bottom to top, as read back) as a PNG file, atomically.
bool saveScreenshot(const std::string& path, const std::vector<std::uint8_t>& bottomUpRgba, int width,
                    int height, std::string* error = nullptr);

// Parses a script; unknown verbs and malformed arguments fail with the line number.
ScriptResult parseScript(const std::string& text, std::vector<ScriptCommand>& out);
// Runs parsed commands; `screenshot` needs a graphics device. Stops at the first failure.
ScriptResult runScript(fw::Engine& engine, const std::vector<ScriptCommand>& commands);

}  // namespace vantrel
