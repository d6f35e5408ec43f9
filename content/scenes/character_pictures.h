#pragma once
// The carousel's pictures of each character: three slide-show pictures (opaque, 1000 pixels
// wide, so the layout's width rule keeps their aspect) and the character picture (transparent
// around the silhouette).
//
// The build renders them with our own renderer (offscreen) into the pictures folder; the app
// and the tests load those files. Where they are missing (a build without a graphics device)
// plain pictures are painted in code instead, with the same sizes and real alpha.
#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace fw {
class Engine;
class Texture2D;
}  // namespace fw

namespace vantrel::scenes {

inline constexpr int kSlideCount = 3;
inline constexpr int kSlideWidth = 1000;
inline constexpr int kSlideHeight = 562;
inline constexpr int kPortraitWidth = 600;
inline constexpr int kPortraitHeight = 900;

struct CharacterPictures {
    std::array<std::shared_ptr<fw::Texture2D>, kSlideCount> slides;
    std::shared_ptr<fw::Texture2D> portrait;
    bool rendered = false;  // loaded from the rendered files (not painted)
};

// File names inside the pictures folder.
std::string slideFileName(std::string_view character, int index);
std::string portraitFileName(std::string_view character);

// The folder the build renders into ($VANTREL_PICTURES_DIR overrides it).
std::string picturesDir();

// The pictures of one character: the rendered files when all are there and valid, else painted
// ones. Shared and cached for the process (the textures are never changed).
CharacterPictures characterPictures(std::string_view character);

// Render one character's pictures with the engine's renderer into `dir` (each file written
// atomically): the slides need an engine of kSlideWidth x kSlideHeight, the picture one of
// twice kPortraitWidth x kPortraitHeight (it is drawn large and shrunk, for smooth edges). False with `error`
// without a graphics device.
bool renderSlides(fw::Engine& engine, std::string_view character, const std::string& dir,
                  std::string* error = nullptr);
bool renderPortrait(fw::Engine& engine, std::string_view character, const std::string& dir,
                    std::string* error = nullptr);

}  // namespace vantrel::scenes
