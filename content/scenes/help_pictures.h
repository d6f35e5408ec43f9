#pragma once
// The info panel's help pictures of the touch gestures, one per kind of phone: three phones
// showing our own editor view, each with one gesture drawn over it (one finger drags a
// controller; a second finger beside a held controller turns and scales it, with the globe out;
// two fingers pinch to zoom). The iPhone has a notch and a home bar, the Android phone a camera
// hole and three navigation keys.
//
// The build renders them offscreen from the real editor scene into the read-only data folder;
// the editor loads those files. Where they are missing (a build without a graphics device)
// plain pictures are painted in code instead, of the same shape.
#include <memory>
#include <string>

namespace fw {
class Engine;
class Texture2D;
}  // namespace fw

namespace vantrel::scenes {

inline constexpr int kHelpPictureWidth = 480;
inline constexpr int kHelpPictureHeight = 300;
// The editor view each phone shows is rendered at this size (twice the phone's screen).
inline constexpr int kHelpViewWidth = 248;
inline constexpr int kHelpViewHeight = 480;

std::string helpPictureFileName(bool iphone);

// The picture for the editor: the rendered file from the read-only data folder when it is there
// and of the right size, else a painted one. Cached for the process.
std::shared_ptr<fw::Texture2D> helpPicture(bool iphone);

// Renders both pictures into `dir` (written atomically). The engine must be offscreen,
// kHelpViewWidth x kHelpViewHeight, take touches, and have a renderer and the app's scenes
// registered. False with `error` without a graphics device.
bool renderHelpPictures(fw::Engine& engine, const std::string& dir, std::string* error = nullptr);

}  // namespace vantrel::scenes
