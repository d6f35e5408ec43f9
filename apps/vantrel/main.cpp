// The Vantrel app. It opens the character carousel (or, given a character or an animation, the
// editor) in a window, offscreen or headless for scripted sessions, and offers subcommands that
// need no window.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/animation/animation_controller.h"
#include "app/animation/animation_file.h"
#include "apps/vantrel/args.h"
#include "apps/vantrel/inspect.h"
#include "apps/vantrel/pictures.h"
#include "apps/vantrel/render.h"
#include "apps/vantrel/sample.h"
#include "apps/vantrel/script.h"
#include "apps/vantrel/tutorial.h"
#include "content/characters/characters.h"
#include "content/scenes/choose_character_scene.h"
#include "content/scenes/editor_scene.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/render/renderer.h"
#include "framework/render/window.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

// Goes to standard output, both for --help and after the unknown option message, which itself goes
// to standard error.
void usage() {
    std::puts(
        "usage: vantrel [options]\n"
        "       vantrel inspect FILE.vtm   print a saved animation's summary as JSON\n"
        "       vantrel render FILE.vtm [--audio WAV] [--size WxH] [--character NAME] -o OUT.mp4\n"
        "                                  render an animation to MP4 without a window\n"
        "       vantrel sample --screenshot FILE [--frames N] [--offscreen]   render the renderer's sample "
        "scene\n"
        "options:\n"
        "  --character NAME   open the editor on this character, in any case (without it and\n"
        "                     without --open the app starts on the character carousel)\n"
        "  --open FILE.vtm    open the editor on this animation's character and load it (a bare\n"
        "                     NAME: NAME.vtm in the data folder)\n"
        "  --script FILE      run a scripted session (see the README), then exit\n"
        "  --screenshot FILE  after the frames (or the script), save the screen as PNG and exit\n"
        "  --frames N         run N frames (0 to 1000000), then exit\n"
        "  --offscreen        draw without a window (EGL, no display needed)\n"
        "  --headless         no graphics at all (scripted sessions and checks)\n"
        "  --size WxH         window or screen size in pixels (default 1280x720)\n"
        "  --touch            take touches instead of the mouse");
}

// What parse() gathers from the command line. Empty strings mean the option was not given, and
// frames uses -1 for that because 0 is a valid request. The mode is a single value, so the later
// of --offscreen and --headless wins.
struct Options {
    std::string character;  // empty: start on the carousel
    std::string open;
    std::string script;
    std::string screenshot;
    int frames = -1;
    fw::RunMode mode = fw::RunMode::Windowed;
    int width = 1280, height = 720;
    bool touch = false;
};

// The canonical spelling of a character name typed in any case; empty when there is none.
std::string characterNamed(const std::string& typed) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    for (std::string_view n : vantrel::chars::kCharacterNames)
        if (lower(n) == lower(typed)) return std::string(n);
    return {};
}

// `--open` takes a path, or the name of a saved animation: a word with no folder in it that is
// not a file here is looked for in the data directory, with ".vtm" added when it has none.
bool findAnimation(const std::string& given, std::string& path) {
    // A file that exists as typed wins over one of the same name in the data folder.
    if (fw::files::exists(given)) {
        path = given;
        return true;
    }
    std::string tried;
    if (given.find('/') == std::string::npos && !given.empty()) {
        std::string name = given;
        // The length test comes first because size() - 4 would wrap around on a shorter name.
        // "wave" becomes "wave.vtm" and "wave.vtm" stays as it is; the comparison is
        // case-sensitive.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".vtm") != 0) name += ".vtm";
        tried = fw::files::join(fw::paths::persistentDataPath(), name);
        if (fw::files::exists(tried)) {
            // parse() passes the same string as given and path, so path is written only when the
            // search has succeeded and given is no longer needed.
            path = tried;
            return true;
        }
    }
    // Names the data folder path too when it was tried, so the user sees both places that were
    // searched.
    std::string message = "vantrel: cannot open " + given + ": there is no such file";
    if (!tried.empty()) message += " (nor " + tried + ")";
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
}

// Returns true when the app should go on. On false, main exits with status: 0 after --help, 2 for
// a misused command line, 1 for an animation that cannot be found or read.
bool parse(int argc, char** argv, Options& o, int& status) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the word after the option and moves i onto it, so the loop does not read the value
        // as an option of its own.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vantrel: %s needs a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--touch")
            o.touch = true;
        else if (a == "--offscreen")
            o.mode = fw::RunMode::Offscreen;
        else if (a == "--headless")
            o.mode = fw::RunMode::Headless;
        else if (a == "--character") {
            // The comma expression sets status first and then returns false; the other refusals
            // below use the same form.
            if (!value(o.character)) return status = 2, false;
        } else if (a == "--open") {
            if (!value(o.open)) return status = 2, false;
        } else if (a == "--script") {
            if (!value(o.script)) return status = 2, false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return status = 2, false;
        } else if (a == "--frames") {
            if (!value(v)) return status = 2, false;
            if (!vantrel::parseWholeNumber(v, 0, vantrel::kMaxFrames, o.frames)) {
                std::fprintf(stderr, "vantrel: --frames takes a whole number from 0 to %d, not \"%s\"\n",
                             vantrel::kMaxFrames, v.c_str());
                return status = 2, false;
            }
        } else if (a == "--size") {
            if (!value(v)) return status = 2, false;
            // Splits at the first 'x': "1280x720" gives "1280" and "720". In "1280x720x2" the
            // second part is "720x2", which is refused because the whole word must be a number.
            size_t x = v.find('x');
            if (x == std::string::npos || !vantrel::parseWholeNumber(v.substr(0, x), 64, 8192, o.width) ||
                !vantrel::parseWholeNumber(v.substr(x + 1), 64, 8192, o.height)) {
                std::fprintf(stderr,
                             "vantrel: --size takes WIDTHxHEIGHT, each from 64 to 8192 pixels (for example "
                             "1280x720), not \"%s\"\n",
                             v.c_str());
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
    // Names are checked after the loop, so with several --character options only the last one
    // counts.
    std::string character = o.character.empty() ? std::string() : characterNamed(o.character);
    if (!o.character.empty() && character.empty()) {
        std::string all;
        // The inner += adds the separator, nothing before the first name and ", " before later
        // ones, and the outer += adds the name itself.
        for (std::string_view n : vantrel::chars::kCharacterNames) (all += all.empty() ? "" : ", ") += n;
        std::fprintf(stderr, "vantrel: no character named %s; the characters are %s\n", o.character.c_str(),
                     all.c_str());
        return status = 2, false;
    }
    // From here on the name is either empty or in its canonical spelling, whatever case was typed.
    o.character = character;
    // findAnimation prints its own message, so only the status is set here. On success o.open
    // holds the path that was found.
    if (!o.open.empty() && !findAnimation(o.open, o.open)) return status = 1, false;
    // An explicit --character takes precedence over the one named in the file; in that case the
    // file is not read until the editor loads it.
    if (!o.open.empty() && o.character.empty()) {
        // The editor opens on the character the animation was made with.
        std::string error;
        auto data = vantrel::readAnimationFile(o.open, &error);
        if (!data) {
            std::fprintf(stderr, "vantrel: cannot open %s: %s\n", o.open.c_str(), error.c_str());
            return status = 1, false;
        }
        o.character = characterNamed(data->name);
        // A file naming an unknown character still opens, on the first character in the list.
        if (o.character.empty()) o.character = std::string(vantrel::chars::kCharacterNames[0]);
    }
    return true;
}

}  // namespace

// Subcommands are recognized only as the first word and get the full argument list, so they parse
// their own options. Otherwise the order is: options, script, display check, engine, first scene,
// animation, frames, screenshot. The exit status is 0 on success, 1 when something fails while
// running and 2 for a bad command line.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "inspect") == 0) return vantrel::runInspect(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "sample") == 0) return vantrel::runSample(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) return vantrel::runRender(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "pictures") == 0) return vantrel::runPictures(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "tutorial") == 0) return vantrel::runTutorial(argc, argv);
    Options o;
    int status = 0;
    if (!parse(argc, argv, o, status)) return status;

    // The script is read and parsed before the engine exists, so a mistake in it ends the run
    // without opening a window.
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

    // Only windowed mode needs a display; offscreen and headless sessions pass this check.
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
    // Headless mode is expected to have no graphics device; the other modes cannot go on without
    // one.
    if (o.mode != fw::RunMode::Headless && !renderer.hasDevice()) return 1;

    vantrel::scenes::registerScenes(engine);
    // An animation given with --open has already filled in the character, so an empty name here
    // means neither option was used.
    if (o.character.empty()) {
        engine.scenes().load(vantrel::scenes::kChooseCharacterSceneName);
    } else {
        // The preference is set before the editor scene is loaded, so the choice is in place when
        // the scene starts.
        engine.prefs().setString("loadChar", o.character);
        engine.scenes().load(vantrel::scenes::kEditorSceneName);
    }
    if (!o.open.empty()) {
        engine.step(1.0f / 60.0f);  // the editor builds its channels on its first frame
        fw::Object* holder = engine.scene()->find("AnimationController");
        // A missing scene object or component leaves anim null and ends in the same message as a
        // refused file.
        auto* anim = holder ? holder->getComponent<vantrel::AnimationController>() : nullptr;
        if (!anim || !anim->loadAnimation(o.open)) {
            std::fprintf(stderr, "vantrel: cannot open %s\n", o.open.c_str());
            return 1;
        }
    }

    int exitCode = 0;
    // A script takes precedence over --frames, and --frames over the interactive run. A failed
    // script does not return at once, but sets the exit code and prevents the screenshot below.
    if (!script.empty()) {
        vantrel::ScriptResult r = vantrel::runScript(engine, script);
        if (!r.ok) {
            std::fprintf(stderr, "vantrel: %s\n", r.message.c_str());
            exitCode = 1;
        }
    } else if (o.frames >= 0) {
        // Each step advances a fixed 1/60 second, whatever the real frame time, so --frames 120
        // covers two seconds. With 0 the loop does not run, and a quit request ends it early.
        for (int i = 0; i < o.frames && !engine.quitRequested(); ++i) engine.step(1.0f / 60.0f);
    } else if (o.screenshot.empty()) {
        engine.run();
    } else {
        // With only --screenshot given, 30 steps, half a second at this rate, run before the
        // picture is taken.
        for (int i = 0; i < 30; ++i) engine.step(1.0f / 60.0f);
    }

    if (!o.screenshot.empty() && exitCode == 0) {
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        std::string error;
        // If reading the pixels fails, saveScreenshot is not called and error stays empty, so the
        // message then names only the file.
        if (!renderer.readScreenPixels(rgba, w, h) ||
            !vantrel::saveScreenshot(o.screenshot, rgba, w, h, &error)) {
            std::fprintf(stderr, "vantrel: cannot save the screenshot %s %s\n", o.screenshot.c_str(),
                         error.c_str());
            exitCode = 1;
        }
    }
    return exitCode;
}
