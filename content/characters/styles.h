#pragma once
// The look of each character: proportions, head shape, features and palette.
#include <string_view>

#include "framework/core/math.h"

namespace vantrel::chars {

enum class HeadShape { Round, Egg, Pear, Wide, Tall };
enum class Ears { None, Round, Pointy, Long, Droopy };
enum class Horns { None, Nubs, Curled, Antennae };
enum class Hair { None, Tuft, Spiky, Bob, Mohawk, Bun, Curls };
enum class Hat { None, Top, Beanie, Wizard, Cap, Crown };
enum class Nose { Button, Long, Bulb, Pointy, Snout };
enum class Tail { None, Thin, Fluffy, Lizard };
enum class Wings { None, Insect, Bat };

struct Style {
    std::string_view name;
    float legLength;      // hip joint to ankle
    float torsoLength;    // pelvis to neck
    float armLength;      // shoulder to wrist
    float shoulderWidth;  // between the shoulder joints
    float hipWidth;       // between the hip joints
    float belly;          // torso half-width at the belly
    float chest;          // torso half-width at the chest
    float limb;           // limb radius
    fw::vec3 head;        // head half-width, half-height, half-depth
    HeadShape headShape;
    Ears ears;
    Horns horns;
    Hair hair;
    Hat hat;
    Nose nose;
    Tail tail;
    fw::vec4 skin, top, bottom, shoes, hairColor, accent, iris;
    float eyeSize;            // eyeball radius over head half-width
    float eyeSpread;          // eye centre offset over head half-width
    fw::vec3 eyeGlow{0.0f};   // the eyes' emissive light: eyes that glow on glow cameras
    fw::vec4 hatColor{0.0f};  // alpha 0: the hat takes the hair's colour
    Wings wings = Wings::None;
};

// The light ground the characters are shown standing on; accents and shoes stand out from it.
inline const fw::vec4 kLightGround{0.93f, 0.89f, 0.8f, 1.0f};

const Style* findStyle(std::string_view name);

}  // namespace vantrel::chars
