#pragma once
// The start scene "Choose Character": a full-window horizontal carousel with one page per
// character (its slide show, its picture carrying the intro song, its name), the left, right and
// info buttons, the info panel and the carousel's UI sounds, with every wired field set.
//
//   Canvas
//     ProxyCanvas                       fills the screen; the carousel's parent copies it
//     CarouselParent / Carousel         ScrollRect, CharacterScrollMenu, ChangeRectDimensionsCharMenu
//       Content / <Name> ...            one page per character, named like the character
//         <Name>_slide_0 .. 2           slide-show pictures (Image + Animation), full page height
//         Image_Char_<Name>             the character picture (Image + AudioSource with the song)
//         Name_<Name>                   the name text
//     LeftButton, RightButton, InfoButton
//     infoPanel                         how-to and version; a scale transition
//   Sounds                              UI sounds 0 page change, 2 chosen, 3 info opens, 4 closes
#include <vector>

namespace fw {
class Engine;
class Object;
class Scene;
}  // namespace fw

namespace vantrel {
class CharacterScrollMenu;
}

namespace vantrel::scenes {

inline constexpr const char* kChooseCharacterSceneName = "Choose Character";
inline constexpr const char* kAppVersion = "1.0.0";

// What the builder made, for tests (non-owning).
struct ChooseCharacterScene {
    fw::Object* carousel = nullptr;  // carries the ScrollRect and the CharacterScrollMenu
    CharacterScrollMenu* menu = nullptr;
    std::vector<fw::Object*> pages;
};

ChooseCharacterScene buildChooseCharacterScene(fw::Scene& scene);

void registerChooseCharacterScene(fw::Engine& engine);

}  // namespace vantrel::scenes
