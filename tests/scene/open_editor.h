#pragma once
// The editor as a returning user opens it: the "All" scene built on `character`, with the
// first-launch info already seen (so no panel covers it), stepped for `frames` frames.
#include "content/scenes/editor_scene.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

namespace vantrel::testing {

inline void openEditor(fw::HeadlessRunner& runner, scenes::EditorScene& built, int frames,
                       const char* character = "Tilbo") {
    runner.engine().prefs().setString("loadChar", character);
    runner.engine().prefs().setString("firstTime", "yes");
    runner.registerScene("All", [&built](fw::Scene& s) { built = scenes::buildEditorScene(s); });
    runner.load("All");
    runner.step(frames);
}

}  // namespace vantrel::testing
