#include "apps/vantrel/tutorial.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "content/scenes/editor_scene.h"
#include "content/scenes/tutorial_movie.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"

namespace vantrel {

int runTutorial(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vantrel tutorial FILE.mp4\n", stderr);
        return 2;
    }
    namespace fs = std::filesystem;
    std::string out = argv[2];
    std::error_code ec;
    fs::path folder = fs::path(out).parent_path();
    if (!folder.empty() && !fw::files::makeDirectories(folder.string())) {
        std::fprintf(stderr, "vantrel: cannot make %s\n", folder.string().c_str());
        return 1;
    }
    // The editor runs on a data folder of its own, so no saved animation or preference of the
    // person building shows in the movie, and nothing of theirs is touched.
    std::string scratch = out + ".data";
    fs::remove_all(scratch, ec);
    if (!fw::files::makeDirectories(scratch)) {
        std::fprintf(stderr, "vantrel: cannot make %s\n", scratch.c_str());
        return 1;
    }
    setenv("VANTREL_DATA_DIR", scratch.c_str(), 1);
    // The build's output keeps to what went wrong, not the editor's running commentary.
    fw::LogSink previous = fw::setLogSink([](fw::LogLevel level, std::string_view m) {
        if (level != fw::LogLevel::Info) std::fprintf(stderr, "%.*s\n", int(m.size()), m.data());
    });

    int status = 0;
    {
        fw::EngineOptions options;
        options.mode = fw::RunMode::Offscreen;
        options.width = scenes::kTutorialWidth;
        options.height = scenes::kTutorialHeight;
        options.preferencesPath = fw::files::join(scratch, "preferences.txt");
        fw::Engine engine(options);
        fw::Renderer& renderer = fw::installRenderer(engine, "Vantrel tutorial");
        std::string error;
        if (!renderer.hasDevice()) {
            std::fputs("vantrel: no graphics device; the tutorial movie was not made\n", stderr);
        } else {
            scenes::registerScenes(engine);
            if (!scenes::renderTutorial(engine, out, &error)) {
                std::fprintf(stderr, "vantrel: the tutorial movie was not made: %s\n", error.c_str());
                status = 1;
            }
        }
    }
    fw::setLogSink(previous);
    fs::remove_all(scratch, ec);
    return status;
}

}  // namespace vantrel
