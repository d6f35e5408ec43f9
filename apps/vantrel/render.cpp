// `vantrel render`: the editor's video rendering without a window. It builds the editor scene
// offscreen on a private data directory and preference store (removed on exit, so the user's
// data, a running app's unnamed video and the first-launch state are never touched), loads the
// animation with the editor's reader, lays the take under it as the recordings list does, and
// runs the editor's own set-up, step and finish through the recording camera, at the given size
// as "Full" on a screen of that size. The video is written beside OUT and renamed into place.
#include "apps/vantrel/render.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/animation/animation_controller.h"
#include "app/animation/animation_file.h"
#include "app/ui/ui_handler.h"
#include "apps/vantrel/args.h"
#include "content/characters/characters.h"
#include "content/scenes/editor_scene.h"
#include "framework/core/files.h"
#include "framework/core/log.h"
#include "framework/gui/controls.h"
#include "framework/gui/gui.h"
#include "framework/media/mp4_recorder.h"
#include "framework/media/wav.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

void renderUsage() {
    std::fputs(
        "usage: vantrel render FILE.vtm [--audio WAV] [--size WxH] [--character NAME] -o OUT.mp4\n"
        "  renders the animation as the editor's \"Full\" video on a screen of WxH (default 1080x1920),\n"
        "  through the recording camera, with the WAV laid under it\n",
        stderr);
}

std::string characterNamedCi(const std::string& typed) {
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    for (std::string_view n : chars::kCharacterNames)
        if (lower(n) == lower(typed)) return std::string(n);
    return {};
}

// A private data directory for one run, removed with everything in it at the end.
struct PrivateData {
    std::string dir;
    std::string oldEnv;
    bool hadEnv = false;
    bool make() {
        std::string t = (fs::temp_directory_path() / "vantrel-render-XXXXXX").string();
        if (!::mkdtemp(t.data())) return false;
        dir = t;
        if (const char* d = std::getenv("VANTREL_DATA_DIR")) hadEnv = true, oldEnv = d;
        ::setenv("VANTREL_DATA_DIR", dir.c_str(), 1);
        return true;
    }
    ~PrivateData() {
        if (dir.empty()) return;
        std::error_code ec;
        fs::remove_all(dir, ec);
        if (hadEnv)
            ::setenv("VANTREL_DATA_DIR", oldEnv.c_str(), 1);
        else
            ::unsetenv("VANTREL_DATA_DIR");
    }
};

// frames done of total, percent and time left, on one line of a terminal.
void progressBar(int done, int total, double elapsed) {
    constexpr int kWidth = 30;
    const int filled = total > 0 ? done * kWidth / total : 0;
    const double left = done > 0 ? elapsed * (total - done) / done : 0;
    std::fprintf(stderr, "\r[%.*s%*s] %3d/%d frames %3d%% %4.0fs left", filled,
                 "##############################", kWidth - filled, "", done, total,
                 total > 0 ? done * 100 / total : 0, left);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "vantrel render: %s\n", message.c_str());
    return 1;
}

}  // namespace

int runRender(int argc, char** argv) {
    std::string file, audio, out, character;
    int width = 1080, height = 1920;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vantrel render: %s needs a value\n", a.c_str());
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--audio") {
            if (!value(audio)) return 2;
        } else if (a == "-o") {
            if (!value(out)) return 2;
        } else if (a == "--character") {
            if (!value(v)) return 2;
            character = characterNamedCi(v);
            if (character.empty()) {
                std::string all;
                for (std::string_view n : chars::kCharacterNames) (all += all.empty() ? "" : ", ") += n;
                std::fprintf(stderr, "vantrel render: no character named %s; the characters are %s\n",
                             v.c_str(), all.c_str());
                return 2;
            }
        } else if (a == "--size") {
            if (!value(v)) return 2;
            size_t x = v.find('x');
            if (x == std::string::npos || !parseWholeNumber(v.substr(0, x), 64, 8192, width) ||
                !parseWholeNumber(v.substr(x + 1), 64, 8192, height)) {
                std::fprintf(
                    stderr,
                    "vantrel render: --size takes WIDTHxHEIGHT, each from 64 to 8192 pixels (for example "
                    "1080x1920), not \"%s\"\n",
                    v.c_str());
                return 2;
            }
        } else if (a == "--help" || a == "-h") {
            renderUsage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "vantrel render: unknown option %s\n", a.c_str());
            renderUsage();
            return 2;
        } else if (file.empty()) {
            file = a;
        } else {
            std::fprintf(stderr, "vantrel render: one animation file only (%s and %s)\n", file.c_str(),
                         a.c_str());
            return 2;
        }
    }
    if (file.empty() || out.empty()) {
        std::fprintf(stderr, "vantrel render: %s\n",
                     file.empty() ? "no animation file given" : "no -o OUT.mp4 given");
        renderUsage();
        return 2;
    }

    // Everything that can be refused is refused before the scene is built.
    std::string error;
    auto data = readAnimationFile(file, &error);
    if (!data) return fail("cannot render " + file + ": " + error);
    if (character.empty()) character = characterNamedCi(data->name);
    if (character.empty()) character = std::string(chars::kCharacterNames[0]);
    if (!audio.empty() && !fw::wav::read(audio)) return fail("cannot read the sound file " + audio);
    {
        // The folder must be there already: nothing is made on the way.
        const fs::path folder = fs::path(out).parent_path();
        std::error_code ec;
        if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, ec))
            return fail("cannot write " + out);
        const std::string probe = fw::files::tempPathFor(out);
        if (!fw::files::writeAtomic(probe, "")) return fail("cannot write " + out);
        fw::files::remove(probe);
    }

    PrivateData privateData;
    if (!privateData.make()) return fail("no temporary directory");
    // A copy of the take in the private library: the recordings list lays it under the timeline.
    if (!audio.empty()) {
        std::error_code ec;
        fs::copy_file(audio, fw::files::join(privateData.dir, "take.wav"), ec);
        if (ec) return fail("cannot read the sound file " + audio);
    }

    fw::EngineOptions options;
    options.mode = fw::RunMode::Offscreen;
    options.width = width;
    options.height = height;
    fw::Engine engine(options);
    fw::Renderer& renderer = fw::installRenderer(engine, "Vantrel");
    if (!renderer.hasDevice()) return fail("no offscreen graphics device");
    scenes::registerScenes(engine);
    engine.prefs().setString("loadChar", character);
    engine.prefs().setString("firstTime", "yes");  // the private store: no info panel
    engine.scenes().load(scenes::kEditorSceneName);
    engine.step(1.0f / 60.0f);  // the editor builds its channels on its first frame

    fw::Object* animHolder = engine.scene()->find("AnimationController");
    fw::Object* uiHolder = engine.scene()->find("UIHandler");
    auto* anim = animHolder ? animHolder->getComponent<AnimationController>() : nullptr;
    auto* ui = uiHolder ? uiHolder->getComponent<UIHandler>() : nullptr;
    if (!anim || !ui) return fail("the editor scene has no editor");
    if (!anim->loadAnimation(file)) return fail("cannot render " + file + ": the editor refused it");
    if (!audio.empty()) {
        ui->createRecordingList();
        ui->addToTimeline(0);
        if (ui->audioSamples.empty()) return fail("cannot read the sound file " + audio);
    }

    // The view the camera keys define: free move with the camera record toggle on.
    if (ui->freeToggle) ui->freeToggle->setIsOn(true);
    if (ui->recordCamButton) ui->recordCamButton->setIsOn(true);
    // As the video button leaves the editor: controller handles hidden, controls locked.
    ui->openVideoPanel();
    for (int i = 0; i < 30; ++i) engine.step(1.0f / 60.0f);

    std::string done, failure;
    bool finished = false;
    ui->videoFinished = [&](const std::string& path, const std::string& err) {
        done = path;
        failure = err;
        finished = true;
    };
    const bool terminal = ::isatty(2);
    const auto start = std::chrono::steady_clock::now();
    ui->renderingProgressed = [&](int frame) {
        if (!terminal) return;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        progressBar(frame, UIHandler::kVideoFrames, elapsed);
    };
    ui->savedScene = true;
    // This device's screen is never shown: its UI (the black cover and the progress) would cost
    // a full-screen pass a frame for nothing. The logo layer is a camera's target and still drawn.
    fw::gui::system().drawScreen = false;
    ui->createVideoWithResolution("Full");
    if (!ui->mediaRecorder && !finished) return fail("the rendering did not start");
    while (ui->mediaRecorder && !engine.quitRequested()) engine.step(1.0f / 60.0f);
    if (!fw::Mp4Recorder::waitForAll(engine, 600)) return fail("the video was not completed");
    for (int i = 0; i < 5 && !finished; ++i) engine.step(1.0f / 60.0f);
    if (!finished || done.empty())
        return fail("cannot write the video: " + (failure.empty() ? "no file" : failure));

    const std::string temp = fw::files::tempPathFor(out);
    std::error_code ec;
    fs::copy_file(done, temp, fs::copy_options::overwrite_existing, ec);
    if (ec || !fw::files::commitTemp(temp, out)) {
        fw::files::discardTemp(temp);
        return fail("cannot write " + out);
    }
    std::fprintf(stderr, "vantrel render: %s (%d frames, %dx%d)\n", out.c_str(), ui->lastRendering.frames,
                 width & ~1, height & ~1);
    return 0;
}

}  // namespace vantrel
