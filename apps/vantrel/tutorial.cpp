/*
 * Renders the movie and then the help pictures, each in a short-lived offscreen engine of its own,
 * and turns the outcome into an exit code. The entry point prepares the output folder, a scratch
 * data folder and a quieter log sink, then passes each job to a helper that builds the engine,
 * checks for a device, registers the scenes and runs the job. Failures come back as text in one
 * shared string, and that text picks the ending.
 */
#include "apps/vantrel/tutorial.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "content/scenes/help_pictures.h"
#include "content/scenes/tutorial_movie.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"

namespace vantrel {

namespace {

// One offscreen engine of the given size on the app's scenes; false when there is no device.
bool withEngine(int width, int height, bool touch, const std::string& scratch,
                const std::function<bool(fw::Engine&, std::string&)>& work, std::string& error) {
    fw::EngineOptions options;
    options.mode = fw::RunMode::Offscreen;
    options.width = width;
    options.height = height;
    options.touchInput = touch;
    options.preferencesPath = fw::files::join(scratch, "preferences.txt");
    fw::Engine engine(options);
    fw::Renderer& renderer = fw::installRenderer(engine, "Vantrel tutorial");
    if (!renderer.hasDevice()) {
        // runTutorial compares this exact text to tell a missing device from a real failure, so
        // change both together.
        error = "no graphics device";
        return false;
    }
    scenes::registerScenes(engine);
    return work(engine, error);
}

}  // namespace

int runTutorial(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vantrel tutorial DIR\n", stderr);
        return 2;
    }
    namespace fs = std::filesystem;
    const std::string dir = argv[2];
    if (!fw::files::makeDirectories(dir)) {
        std::fprintf(stderr, "vantrel: cannot make %s\n", dir.c_str());
        return 1;
    }
    // The editor runs on a data folder of its own, so no saved animation or preference of the
    // person building shows, and nothing of theirs is touched.
    std::error_code ec;
    // The process id keeps runs going on at the same time out of each other's folder: process 4242
    // gets vantrel_tutorial_4242.
    const std::string scratch =
        (fs::temp_directory_path(ec) / ("vantrel_tutorial_" + std::to_string(getpid()))).string();
    fs::remove_all(scratch, ec);
    if (!fw::files::makeDirectories(scratch)) {
        std::fprintf(stderr, "vantrel: cannot make %s\n", scratch.c_str());
        return 1;
    }
    // The final 1 replaces a value already in the environment, so a folder the user has set cannot
    // win.
    setenv("VANTREL_DATA_DIR", scratch.c_str(), 1);
    // The build's output keeps to what went wrong, not the editor's running commentary.
    fw::LogSink previous = fw::setLogSink([](fw::LogLevel level, std::string_view m) {
        // A string_view need not end in a null, so its length is passed along with the pointer.
        if (level != fw::LogLevel::Info) std::fprintf(stderr, "%.*s\n", int(m.size()), m.data());
    });

    std::string error;
    const std::string movie = fw::files::join(dir, UIHandler::kTutorialMovie);
    // If the movie fails, && skips the pictures, and the error still describes the first failure.
    bool ok =
        withEngine(
            scenes::kTutorialWidth, scenes::kTutorialHeight, false, scratch,
            [&](fw::Engine& e, std::string& why) { return scenes::renderTutorial(e, movie, &why); }, error) &&
        withEngine(
            scenes::kHelpViewWidth, scenes::kHelpViewHeight, true, scratch,
            [&](fw::Engine& e, std::string& why) { return scenes::renderHelpPictures(e, dir, &why); }, error);

    fw::setLogSink(previous);
    fs::remove_all(scratch, ec);
    if (ok) return 0;
    if (error == "no graphics device") {
        std::fputs("vantrel: no graphics device; the tutorial movie and help pictures were not made\n",
                   stderr);
        return 0;
    }
    std::fprintf(stderr, "vantrel: the tutorial movie and help pictures were not made: %s\n", error.c_str());
    return 1;
}

}  // namespace vantrel
