#pragma once
// Adds the editor's components to a built editor scene and wires their fields and events.
#include "content/scenes/editor_scene.h"

namespace vantrel::scenes {

void wireEditor(EditorScene& scene);

}  // namespace vantrel::scenes
