// The Vantrel app. With no display it says so and exits; otherwise it opens the window and runs
// the frame loop until the window is closed.
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/vantrel/inspect.h"
#include "framework/core/engine.h"
#include "framework/core/log.h"
#include "framework/render/renderer.h"
#include "framework/render/window.h"
#include "framework/scene/scene.h"

namespace {

void usage() {
    std::puts(
        "usage: vantrel [--touch] [--frames N]\n"
        "       vantrel inspect FILE.vtm   print a saved animation's summary as JSON\n"
        "  --touch     take touches instead of the mouse\n"
        "  --frames N  run N frames, then exit");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "inspect") == 0) return vantrel::runInspect(argc, argv);
    bool touch = false;
    int frames = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--touch")
            touch = true;
        else if (a == "--frames" && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "vantrel: unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }

    if (!fw::displayAvailable()) {
        std::fprintf(stderr,
                     "vantrel: no display found (DISPLAY is not set or cannot be opened).\n"
                     "Run it under a virtual display, for example:\n"
                     "  xvfb-run -a -s '-screen 0 1280x720x24' ./scripts/run.sh\n");
        return 1;
    }

    fw::EngineOptions options;
    options.mode = fw::RunMode::Windowed;
    options.touchInput = touch;
    fw::Engine engine(options);
    fw::Renderer& renderer = fw::installRenderer(engine, "Vantrel");
    if (!renderer.hasDevice()) return 1;
    engine.scenes().registerScene("Empty", [](fw::Scene&) {});
    engine.scenes().load("Empty");
    if (frames >= 0) {
        for (int i = 0; i < frames && !engine.quitRequested(); ++i) engine.step(1.0f / 60.0f);
    } else {
        engine.run();
    }
    return 0;
}
