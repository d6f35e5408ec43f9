#pragma once
// Adds the editor's components to a built editor scene and wires their fields and events.
#include "content/scenes/editor_scene.h"

namespace vantrel {
class AnimationController;
class UIHandler;
}  // namespace vantrel

namespace vantrel::scenes {

void wireEditor(EditorScene& scene);

// The steps of wireEditor that tests also run on small rigs of their own, so that the scene and
// the tests wire the same fields. Each sets the component's fields from what `scene` holds
// (absent objects stay null).
// The animation model's references, its play and pause pictures and the 43 clips, registered
// in the players of the characters' animated objects and of the recording camera.
void wireAnimation(EditorScene& scene, AnimationController& animation);
// The shell's references; the camera record toggle starts locked, as orbit mode leaves it.
void wireShell(EditorScene& scene, UIHandler& shell);

}  // namespace vantrel::scenes
