/*
 * Renders the slides and then the portraits of the characters into one folder. runPictures makes
 * the folder and calls renderAll once for each kind, and the error text it brings back decides the
 * exit status.
 */
#include "apps/vantrel/pictures.h"

#include <cstdio>
#include <string>

#include "content/characters/characters.h"
#include "content/scenes/character_pictures.h"
#include "framework/core/files.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"

namespace vantrel {

namespace {

// One engine per picture size: the screen is the picture.
bool renderAll(int width, int height, bool slides, const std::string& dir, std::string& error) {
    fw::EngineOptions options;
    options.mode = fw::RunMode::Offscreen;
    options.width = width;
    options.height = height;
    // The preferences go into the output folder along with the pictures.
    options.preferencesPath = fw::files::join(dir, "preferences.txt");
    fw::Engine engine(options);
    fw::Renderer& renderer = fw::installRenderer(engine, "Vantrel pictures");
    if (!renderer.hasDevice()) {
        error = "no graphics device";
        return false;
    }
    for (std::string_view name : chars::kCharacterNames) {
        // The first picture that fails ends the pass; those already written stay in the folder.
        bool ok = slides ? scenes::renderSlides(engine, name, dir, &error)
                         : scenes::renderPortrait(engine, name, dir, &error);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

int runPictures(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vantrel pictures DIR\n", stderr);
        return 2;
    }
    std::string dir = argv[2];
    if (!fw::files::makeDirectories(dir)) {
        std::fprintf(stderr, "vantrel: cannot make %s\n", dir.c_str());
        return 1;
    }
    std::string error;
    // Portraits use a screen twice kPortraitWidth by twice kPortraitHeight. They are not attempted
    // if the slides fail.
    if (!renderAll(scenes::kSlideWidth, scenes::kSlideHeight, true, dir, error) ||
        !renderAll(2 * scenes::kPortraitWidth, 2 * scenes::kPortraitHeight, false, dir, error)) {
        std::fprintf(stderr,
                     "vantrel: the character pictures were not rendered (%s); the app paints plain ones\n",
                     error.c_str());
        // This text must match the one renderAll sets exactly; if only one is changed, a machine
        // without a graphics device gets status 1.
        return error == "no graphics device" ? 0 : 1;
    }
    return 0;
}

}  // namespace vantrel
