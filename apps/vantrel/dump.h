#pragma once
// The `dump FILE` script command: the UI state of the current scene as JSON, for scripts and
// tests to read. One entry per UI object (an object with a rectangle), in hierarchy order:
//   {"name", "path", "active", "scale": [x, y, z], "size": [w, h]}
//   plus "interactable" (controls), "text" and "fontSize" (texts), "scroll": [x, y] (scroll
//   areas, normalized position), "color" (texts and images, RGBA 0..1);
// and the dialogs shown: [{"title", "message", "buttons": [labels in order]}], bottom first.
#include <string>

namespace fw {
class Engine;
}

namespace vantrel {

std::string dumpUI(fw::Engine& engine);

}  // namespace vantrel
