/*
 * Holds the fixed table of character looks and finds a row by name. The rows are filled by
 * position, so their values must follow the field order of Style: two neighbouring floats swapped
 * by mistake still compile and only show up as a wrong shape. The fields after the eye spread have
 * defaults and may be left off, but a row that needs a later one must spell out those before it,
 * as Fizzet does with a zero glow and a zero hat colour to reach its wings. Eye size and spread
 * are ratios, so changing a head's half-width rescales the eyes too.
 */
#include "content/characters/styles.h"

#include <array>

namespace vantrel::chars {
namespace {

// Takes the colour as 0xRRGGBB and scales each byte to the range 0 to 1 without any gamma
// conversion. For 0xF28C28 the bytes are 242, 140 and 40, which give about 0.949, 0.549 and 0.157.
// Bits above the lowest 24 are masked off, so an alpha byte put in front would be lost. Alpha is
// fixed at 1, and that matters for the hat colour, where alpha 0 stands for no colour of its own:
// even a black made here counts as a real hat colour.
constexpr fw::vec4 rgb(unsigned hex) {
    return {float((hex >> 16) & 255) / 255.0f, float((hex >> 8) & 255) / 255.0f, float(hex & 255) / 255.0f,
            1.0f};
}

using H = HeadShape;

// name, leg, torso, arm, shoulders, hips, belly, chest, limb, head radii, head shape, ears, horns,
// hair, hat, nose, tail, skin, top, bottom, shoes, hair colour, accent, iris, eye size, eye spread
// (and where they have them, the eyes' glow, a hat colour of its own and wings). Accents and
// shoes stand out against the light ground.
const std::array<Style, 15> kStyles{{
    {"Tilbo",       0.22f,         0.27f,         0.30f,         0.34f,
     0.18f,         0.23f,         0.18f,         0.048f,        {0.25f, 0.24f, 0.23f},
     H::Round,      Ears::Round,   Horns::None,   Hair::Tuft,    Hat::None,
     Nose::Button,  Tail::None,    rgb(0xF7C6A0), rgb(0xF28C28), rgb(0x2E6DB4),
     rgb(0xD93A3A), rgb(0x7A4A22), rgb(0xD99A00), rgb(0x3B7DD8), 0.30f,
     0.40f},
    {"Kruvo",       0.50f,         0.42f,         0.52f,         0.34f,
     0.16f,         0.11f,         0.13f,         0.035f,        {0.20f, 0.29f, 0.21f},
     H::Tall,       Ears::None,    Horns::None,   Hair::None,    Hat::Top,
     Nose::Long,    Tail::None,    rgb(0xE9D8C4), rgb(0x5B2C83), rgb(0x3C3C46),
     rgb(0x1F1F24), rgb(0x2A2A2A), rgb(0xB8324A), rgb(0x4E8F3A), 0.27f,
     0.42f},
    {"Pendra",      0.56f,         0.40f,         0.50f,         0.26f,
     0.14f,         0.10f,         0.11f,         0.032f,        {0.20f, 0.22f, 0.20f},
     H::Egg,        Ears::Pointy,  Horns::None,   Hair::Bob,     Hat::None,
     Nose::Button,  Tail::None,    rgb(0xF3D2C1), rgb(0x2FA37A), rgb(0x1F6F78),
     rgb(0x6B3E26), rgb(0xC2452D), rgb(0xE0607E), rgb(0x2D8F6F), 0.31f,
     0.40f},
    {"Fizzet",      0.26f,          0.26f,           0.30f,         0.26f,
     0.14f,         0.13f,          0.12f,           0.035f,        {0.25f, 0.27f, 0.23f},
     H::Egg,        Ears::None,     Horns::Antennae, Hair::None,    Hat::None,
     Nose::Button,  Tail::None,     rgb(0x9BDB4D),   rgb(0xF6D13A), rgb(0x6A4FB0),
     rgb(0x6A4FB0), rgb(0x6A4FB0),  rgb(0xFF6FA8),   rgb(0xD0402C), 0.38f,
     0.42f,         fw::vec3(0.0f), fw::vec4(0.0f),  Wings::Insect},
    {"Grom",
     0.34f,
     0.46f,
     0.50f,
     0.52f,
     0.24f,
     0.26f,
     0.27f,
     0.075f,
     {0.26f, 0.21f, 0.24f},
     H::Wide,
     Ears::Round,
     Horns::Nubs,
     Hair::None,
     Hat::None,
     Nose::Bulb,
     Tail::None,
     rgb(0x7FAF6A),
     rgb(0x8A5A33),
     rgb(0x4A4E6B),
     rgb(0x3A2A1E),
     rgb(0x3A2A1E),
     rgb(0xC98A10),
     rgb(0xE0A020),
     0.22f,
     0.38f,
     {0.35f, 0.25f, 0.05f}},
    {"Wopsa",       0.20f,         0.22f,         0.26f,         0.22f,
     0.14f,         0.13f,         0.11f,         0.04f,         {0.21f, 0.20f, 0.20f},
     H::Round,      Ears::Long,    Horns::None,   Hair::None,    Hat::None,
     Nose::Button,  Tail::Fluffy,  rgb(0xF4ECE6), rgb(0xF58FB5), rgb(0xB5E3F0),
     rgb(0xF58FB5), rgb(0xF4ECE6), rgb(0xFF8FA0), rgb(0x7A4BC2), 0.30f,
     0.40f},
    {"Zindle",      0.38f,          0.36f,         0.44f,         0.30f,
     0.15f,         0.13f,          0.13f,         0.038f,        {0.24f, 0.25f, 0.24f},
     H::Round,      Ears::None,     Horns::None,   Hair::Curls,   Hat::Wizard,
     Nose::Pointy,  Tail::None,     rgb(0xEBC9A8), rgb(0x2A4FB8), rgb(0x2A4FB8),
     rgb(0x6B3E26), rgb(0xF0F0F0),  rgb(0xC98A10), rgb(0x2C6FB0), 0.27f,
     0.40f,         fw::vec3(0.0f), rgb(0x4B3C9E)},
    {"Blavo",       0.22f,         0.36f,         0.34f,         0.30f,
     0.24f,         0.31f,         0.20f,         0.055f,        {0.20f, 0.19f, 0.20f},
     H::Pear,       Ears::Pointy,  Horns::None,   Hair::None,    Hat::Cap,
     Nose::Snout,   Tail::Thin,    rgb(0xF5A9B8), rgb(0xD7263D), rgb(0x2B3A67),
     rgb(0x222222), rgb(0x2B3A67), rgb(0x1F7A8C), rgb(0x3C2A1E), 0.25f,
     0.38f},
    {"Trevik",      0.46f,         0.40f,         0.46f,         0.30f,
     0.16f,         0.12f,         0.14f,         0.04f,         {0.22f, 0.27f, 0.27f},
     H::Tall,       Ears::None,    Horns::None,   Hair::Mohawk,  Hat::None,
     Nose::Button,  Tail::Lizard,  rgb(0x3FB8A8), rgb(0xF08A24), rgb(0x5A3E8E),
     rgb(0x5A3E8E), rgb(0xF2C230), rgb(0xC0392B), rgb(0xE8B020), 0.30f,
     0.44f},
    {"Sobbly",      0.46f,         0.30f,         0.64f,         0.30f,
     0.15f,         0.11f,         0.13f,         0.033f,        {0.21f, 0.21f, 0.21f},
     H::Pear,       Ears::Droopy,  Horns::None,   Hair::None,    Hat::Beanie,
     Nose::Bulb,    Tail::Thin,    rgb(0xC9B8A6), rgb(0x6C8EBF), rgb(0x4D5A6E),
     rgb(0x8B5A3C), rgb(0x8B5A3C), rgb(0xE8A33D), rgb(0x5C4033), 0.33f,
     0.38f},
    {"Nurk",        0.44f,          0.24f,          0.36f,         0.24f,
     0.14f,         0.10f,          0.12f,          0.034f,        {0.29f, 0.21f, 0.24f},
     H::Wide,       Ears::Pointy,   Horns::Curled,  Hair::Spiky,   Hat::None,
     Nose::Pointy,  Tail::None,     rgb(0xA77BD1),  rgb(0xE6B422), rgb(0x3E3050),
     rgb(0x3E3050), rgb(0x2D1B3D),  rgb(0xB8860B),  rgb(0xE04E39), 0.26f,
     0.40f,         fw::vec3(0.0f), fw::vec4(0.0f), Wings::Bat},
    {"Yasko",       0.22f,         0.24f,         0.28f,         0.24f,
     0.14f,         0.12f,         0.11f,         0.036f,        {0.32f, 0.33f, 0.30f},
     H::Egg,        Ears::Round,   Horns::None,   Hair::Bun,     Hat::None,
     Nose::Button,  Tail::None,    rgb(0xD9A47E), rgb(0xE5383B), rgb(0x1D1D2C),
     rgb(0xC0392B), rgb(0x1C1C1C), rgb(0xC98A10), rgb(0x3A2318), 0.28f,
     0.40f},
    {"Ombry",       0.34f,         0.40f,         0.44f,         0.30f,
     0.20f,         0.25f,         0.17f,         0.042f,        {0.22f, 0.24f, 0.22f},
     H::Round,      Ears::None,    Horns::None,   Hair::Curls,   Hat::Crown,
     Nose::Long,    Tail::None,    rgb(0x4B4E8C), rgb(0x8E44AD), rgb(0x22223A),
     rgb(0x22223A), rgb(0x15152A), rgb(0xC98A10), rgb(0xF4C430), 0.29f,
     0.40f},
    {"Dweem",       0.40f,         0.30f,         0.56f,         0.30f,
     0.15f,         0.12f,         0.14f,         0.036f,        {0.22f, 0.24f, 0.21f},
     H::Egg,        Ears::Pointy,  Horns::None,   Hair::Tuft,    Hat::None,
     Nose::Button,  Tail::Fluffy,  rgb(0xF29B4A), rgb(0x6FC2B0), rgb(0x2F6F73),
     rgb(0x40566B), rgb(0xF7F2E8), rgb(0x2F8F5B), rgb(0x2E8B57), 0.31f,
     0.40f},
    {"Rimble",      0.30f,          0.36f,         0.44f,         0.46f,
     0.20f,         0.18f,          0.25f,         0.062f,        {0.21f, 0.19f, 0.21f},
     H::Round,      Ears::Round,    Horns::None,   Hair::None,    Hat::Cap,
     Nose::Snout,   Tail::Fluffy,   rgb(0x9C6B43), rgb(0x3FA34D), rgb(0x6B7A3A),
     rgb(0x4A3426), rgb(0x5E3F28),  rgb(0xD35400), rgb(0x2B1B10), 0.26f,
     0.40f,         fw::vec3(0.0f), rgb(0x2F6F9E)},
}};

}  // namespace

// Returns a pointer into the table itself, so the caller must not delete it and may keep it while
// the program runs. Names must match exactly, including upper and lower case: "Grom" is found,
// "grom" is not. An unknown name gives null, which callers have to handle; the picture painter,
// for one, switches to a default palette.
const Style* findStyle(std::string_view name) {
    // Rows are compared in table order and the first match wins, so a second row with the same
    // name would never be reached. Nothing here depends on a row's position, so rows can be
    // reordered without changing a result. With fifteen rows a plain scan is enough, and there is
    // no index to keep in step with the table.
    for (const Style& s : kStyles)
        if (s.name == name) return &s;
    // Reached only after every row has been compared, so null means that no row has this name.
    return nullptr;
}

}  // namespace vantrel::chars
