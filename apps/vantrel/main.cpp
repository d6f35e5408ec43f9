// The Vantrel app. It opens the editor in a window (or offscreen, or headless for scripted
// sessions), and offers subcommands that need no window.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/animation/animation_controller.h"
#include "apps/vantrel/inspect.h"
#include "apps/vantrel/sample.h"
#include "apps/vantrel/script.h"
#include "content/characters/characters.h"
#include "content/scenes/editor_scene.h"
#include "framework/core/engine.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/render/renderer.h"
#include "framework/render/window.h"
#include "framework/scene/scene.h"

namespace {

void usage() {
    std::puts(
        "usage: vantrel [options]\n"
        "       vantrel inspect FILE.vtm   print a saved animation's summary as JSON\n"
        "       vantrel sample --screenshot FILE [--frames N] [--offscreen]   render the renderer's sample scene\n"
        "options:\n"
        "  --character NAME   open the editor on this character (default Tilbo)\n"
        "  --open FILE.vtm    load this animation into the editor\n"
        "  --script FILE      run a scripted session (see the README), then exit\n"
        "  --screenshot FILE  after the frames (or the script), save the screen as PNG and exit\n"
        "  --frames N         run N frames, then exit\n"
        "  --offscreen        draw without a window (EGL, no display needed)\n"
        "  --headless         no graphics at all (scripted sessions and checks)\n"
        "  --size WxH         window or screen size in pixels (default 1280x720)\n"
        "  --touch            take touches instead of the mouse");
}

struct Options {
    std::string character = "Tilbo";
    std::string open;
    std::string script;
    std::string screenshot;
    int frames = -1;
    fw::RunMode mode = fw::RunMode::Windowed;
    int width = 1280, height = 720;
    bool touch = false;
};

bool parse(int argc, char** argv, Options& o, int& status) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vantrel: %s needs a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--touch") o.touch = true;
        else if (a == "--offscreen") o.mode = fw::RunMode::Offscreen;
        else if (a == "--headless") o.mode = fw::RunMode::Headless;
        else if (a == "--character") {
            if (!value(o.character)) return status = 2, false;
        } else if (a == "--open") {
            if (!value(o.open)) return status = 2, false;
        } else if (a == "--script") {
            if (!value(o.script)) return status = 2, false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return status = 2, false;
        } else if (a == "--frames") {
            if (!value(v)) return status = 2, false;
            o.frames = std::atoi(v.c_str());
        } else if (a == "--size") {
            if (!value(v) || std::sscanf(v.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 64 ||
                o.height < 64 || o.width > 8192 || o.height > 8192) {
                std::fprintf(stderr, "vantrel: --size takes WIDTHxHEIGHT, for example 1280x720\n");
                return status = 2, false;
            }
        } else if (a == "--help" || a == "-h") {
            usage();
            return status = 0, false;
        } else {
            std::fprintf(stderr, "vantrel: unknown option %s\n", a.c_str());
            usage();
            return status = 2, false;
        }
    }
    bool known = false;
    for (std::string_view n : vantrel::chars::kCharacterNames) known = known || n == o.character;
    if (!known) {
        std::fprintf(stderr, "vantrel: no character named %s\n", o.character.c_str());
        return status = 2, false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "inspect") == 0) return vantrel::runInspect(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "sample") == 0) return vantrel::runSample(argc, argv);
    Options o;
    int status = 0;
    if (!parse(argc, argv, o, status)) return status;

    std::vector<vantrel::ScriptCommand> script;
    if (!o.script.empty()) {
        auto text = fw::files::readAll(o.script, 4u << 20);
        if (!text) {
            std::fprintf(stderr, "vantrel: cannot read the script %s\n", o.script.c_str());
            return 1;
        }
        vantrel::ScriptResult parsed = vantrel::parseScript(*text, script);
        if (!parsed.ok) {
            std::fprintf(stderr, "vantrel: %s\n", parsed.message.c_str());
            return 1;
        }
    }

    if (o.mode == fw::RunMode::Windowed && !fw::displayAvailable()) {
        std::fprintf(stderr,
                     "vantrel: no display found (DISPLAY is not set or cannot be opened).\n"
                     "Run it under a virtual display, for example:\n"
                     "  xvfb-run -a -s '-screen 0 1280x720x24' ./scripts/run.sh\n"
                     "or without a window: ./scripts/run.sh --offscreen --script FILE\n");
        return 1;
    }

    fw::EngineOptions options;
    options.mode = o.mode;
    options.touchInput = o.touch;
    options.width = o.width;
    options.height = o.height;
    fw::Engine engine(options);
    fw::Renderer& renderer = fw::installRenderer(engine, "Vantrel");
    if (o.mode != fw::RunMode::Headless && !renderer.hasDevice()) return 1;

    vantrel::scenes::registerScenes(engine);
    // Until the character carousel exists the editor opens directly, on the chosen character.
    engine.prefs().setString("loadChar", o.character);
    engine.scenes().load(vantrel::scenes::kEditorSceneName);
    if (!o.open.empty()) {
        engine.step(1.0f / 60.0f);  // the editor builds its channels on its first frame
        fw::Object* holder = engine.scene()->find("AnimationController");
        auto* anim = holder ? holder->getComponent<vantrel::AnimationController>() : nullptr;
        if (!anim || !anim->loadAnimation(o.open)) {
            std::fprintf(stderr, "vantrel: cannot open %s\n", o.open.c_str());
            return 1;
        }
    }

    int exitCode = 0;
    if (!script.empty()) {
        vantrel::ScriptResult r = vantrel::runScript(engine, script);
        if (!r.ok) {
            std::fprintf(stderr, "vantrel: %s\n", r.message.c_str());
            exitCode = 1;
        }
    } else if (o.frames >= 0) {
        for (int i = 0; i < o.frames && !engine.quitRequested(); ++i) engine.step(1.0f / 60.0f);
    } else if (o.screenshot.empty()) {
        engine.run();
    } else {
        for (int i = 0; i < 30; ++i) engine.step(1.0f / 60.0f);
    }

    if (!o.screenshot.empty() && exitCode == 0) {
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        std::string error;
        if (!renderer.readScreenPixels(rgba, w, h) || !vantrel::saveScreenshot(o.screenshot, rgba, w, h, &error)) {
            std::fprintf(stderr, "vantrel: cannot save the screenshot %s %s\n", o.screenshot.c_str(), error.c_str());
            exitCode = 1;
        }
    }
    return exitCode;
}
