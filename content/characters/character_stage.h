#pragma once
// Pictures of the characters: one character in its rest pose with its body controllers, lit by
// a soft sun on a floor disc, framed from the front; and a contact sheet of all fifteen.
#include <string>
#include <string_view>

#include "content/characters/characters.h"
#include "framework/image/image.h"

namespace fw {
class Camera;
class Engine;
}  // namespace fw

namespace vantrel::chars {

struct CharacterStage {
    CharacterParts parts;
    fw::Camera* camera = nullptr;   // draws everything but the controllers
    fw::Camera* overlay = nullptr;  // draws the controllers on top
};

// Puts the named character (active, rest pose) and its view into `scene`. No character for an
// unknown name (parts.root stays null).
CharacterStage stageCharacter(fw::Scene& scene, std::string_view name);

// Renders the named character with the engine's renderer into `out` (the screen's size).
// False (with `error`) for an unknown name or without a graphics device.
bool renderCharacter(fw::Engine& engine, std::string_view name, fw::Bitmap& out,
                     std::string* error = nullptr);

// All fifteen in five columns and three rows; each cell is the engine's screen size.
bool renderContactSheet(fw::Engine& engine, fw::Bitmap& out, std::string* error = nullptr);

}  // namespace vantrel::chars
