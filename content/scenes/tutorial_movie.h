#pragma once
// The tutorial movie the info panel plays: the editor itself, driven by a pointer the way a user
// would drive it (record on, drag a hand, move along the timeline, pose again, play), with a
// caption for each step and the pointer drawn over the picture. The build renders it offscreen
// with our renderer and encodes it with our recorder into the read-only data folder.
#include <string>

namespace fw {
class Engine;
}

namespace vantrel::scenes {

inline constexpr int kTutorialWidth = 960;
inline constexpr int kTutorialHeight = 540;
inline constexpr int kTutorialFrameRate = 30;

// Renders the movie into `path` (written under a temporary name and renamed into place). The
// engine must be offscreen, kTutorialWidth x kTutorialHeight, with a renderer and the app's
// scenes registered; it is left on the editor. False with `error` when there is no graphics
// device or the recorder fails.
bool renderTutorial(fw::Engine& engine, const std::string& path, std::string* error = nullptr);

}  // namespace vantrel::scenes
