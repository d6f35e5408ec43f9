#pragma once
// The editor's visual effects as content: the post-processing profile as authored, the twelve
// flare pictures, the two flare objects along the light, and the effects controller wired to the
// effects panel and the three user cameras.
#include <memory>
#include <vector>

#include "framework/render/post_processing.h"

namespace fw {
class Engine;
class Texture;
}  // namespace fw

namespace vantrel {
class UIHandler;
}

namespace vantrel::scenes {

struct EditorScene;

// The colour grading as authored: neutral, with the mixer, wheels and curves applied equally to
// every channel where saturation must be able to take all colour away.
fw::ColorGradingSettings authoredColorGrading();
// Every switch off, settings that suit the toon characters.
void authorProfile(fw::PostProcessingProfile& profile);
// The engine's post-processing state, the profile authored the first time (app start).
fw::PostProcessing& effectsState(fw::Engine& engine);
// Twelve flare pictures (glows, rings, ghosts, streaks), made in code.
std::vector<std::shared_ptr<fw::Texture>> makeFlarePictures();

// Adds the effects controller and the flare objects to the built scene and wires them, the panel's
// buttons and the shell's effects panel.
void wireEffects(EditorScene& scene, UIHandler& shell);

}  // namespace vantrel::scenes
