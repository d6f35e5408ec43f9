/*
 * Turns the command line into options, starts an engine with a renderer in a window or offscreen,
 * and steps a generated scene up to the requested frame. A hook present only for that last step
 * copies the pixels out, and the copy is then packed into a texture, encoded and written. Each
 * stage needs the one before, so a failure ends the run at once with a message on stderr and a
 * status of 1, or 2 for bad arguments.
 */
#include "apps/vantrel/sample.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/vantrel/args.h"
#include "framework/core/files.h"
#include "framework/render/renderer.h"
#include "framework/render/sample_scene.h"
#include "framework/render/texture.h"
#include "framework/render/window.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel {

namespace {

// The defaults give one frame in a window. `path` has no default: parse takes an empty one to mean
// that --screenshot was not given.
struct SampleOptions {
    std::string path;
    int frames = 1;
    bool offscreen = false;
    fw::SampleSceneOptions scene;
};

// False with `error` set (empty: only the usage line is needed) when the arguments are wrong.
bool parse(int argc, char** argv, SampleOptions& o, std::string& error) {
    // Starts at 2 because argv[0] is the program and argv[1] the subcommand. `more` guards the ++i
    // reads: an option that needs a value but comes last falls through to the final else and gets
    // only the usage line.
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--screenshot" && more) {
            o.path = argv[++i];
        } else if (a == "--frames" && more) {
            std::string v = argv[++i];
            if (!parseWholeNumber(v, 1, kMaxFrames, o.frames)) {
                error = "--frames takes a whole number from 1 to " + std::to_string(kMaxFrames) + ", not \"" +
                        v + "\"";
                return false;
            }
        } else if (a == "--offscreen") {
            o.offscreen = true;
        } else if (a == "--glow") {
            o.scene.glow = true;
        } else if (a == "--shadows" && more) {
            std::string v = argv[++i];
            if (v == "none")
                o.scene.shadows = fw::ShadowType::None;
            else if (v == "hard")
                o.scene.shadows = fw::ShadowType::Hard;
            else if (v == "soft")
                o.scene.shadows = fw::ShadowType::Soft;
            else {
                error = "--shadows takes none, hard or soft, not \"" + v + "\"";
                return false;
            }
        } else {
            return false;
        }
    }
    return !o.path.empty();
}

}  // namespace

int runSample(int argc, char** argv) {
    SampleOptions o;
    std::string error;
    if (!parse(argc, argv, o, error)) {
        if (!error.empty()) std::fprintf(stderr, "vantrel: %s\n", error.c_str());
        std::fprintf(stderr,
                     "usage: vantrel sample --screenshot FILE [--frames N] [--offscreen] [--glow] "
                     "[--shadows none|hard|soft]\n");
        return 2;
    }
    if (!o.offscreen && !fw::displayAvailable()) {
        std::fprintf(stderr, "vantrel: no display found; add --offscreen to render without a window\n");
        return 1;
    }
    fw::EngineOptions options;
    options.mode = o.offscreen ? fw::RunMode::Offscreen : fw::RunMode::Windowed;
    fw::Engine engine(options);
    fw::Renderer& renderer = fw::installRenderer(engine, "Vantrel");
    if (!renderer.hasDevice()) {
        std::fprintf(stderr, "vantrel: no graphics device\n");
        return 1;
    }
    fw::SampleSceneOptions sceneOptions = o.scene;
    engine.scenes().registerScene("Sample",
                                  [sceneOptions](fw::Scene& s) { fw::buildSampleScene(s, sceneOptions); });
    engine.scenes().load("Sample");

    // Captured between drawing and the window's swap, while the back buffer still holds the frame.
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    bool captured = false;
    int frames = o.frames;
    for (int i = 0; i < frames && !engine.quitRequested(); ++i) {
        // With --frames 3 the hook is added at i = 2 and removed right after that step. If the
        // engine is asked to quit earlier, it is not added, `captured` stays false and the run
        // fails below.
        int hook = -1;
        if (i == frames - 1)
            hook = engine.addHook(
                fw::Phase::Present, [&] { captured = renderer.readScreenPixels(rgba, w, h); }, 0);
        engine.step(1.0f / 60.0f);
        if (hook >= 0) engine.removeHook(hook);
    }
    if (!captured) {
        std::fprintf(stderr, "vantrel: the frame could not be read back\n");
        return 1;
    }
    fw::Texture2D image(w, h, fw::TextureFormat::RGB8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes per pixel, row after row: with w = 4, pixel (2, 1) starts at byte (1 * 4
            // + 2) * 4 = 24. Widening y first keeps the arithmetic out of int.
            const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            image.setPixel32(x, y, {p[0], p[1], p[2], 255});
        }
    std::vector<std::uint8_t> png = image.encodeToPNG();
    std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    if (png.empty() || !fw::files::writeAtomic(o.path, bytes)) {
        std::fprintf(stderr, "vantrel: cannot write %s\n", o.path.c_str());
        return 1;
    }
    std::printf("%s: %dx%d, %d frames\n", o.path.c_str(), w, h, frames);
    return 0;
}

}  // namespace vantrel
