/*
 * Supplies each character's slides and portrait, either loaded from PNG files or painted here as a
 * simple figure in the character's colours. characterPictures drives it: it looks in a cache,
 * tries the picture directory, and paints the whole set if any file is missing or unsuitable, so
 * loaded and painted pictures are never mixed. Both painters work in a float buffer with row 0 at
 * the bottom, let Figure draw into it, then convert to bytes. The cache is the only shared state
 * and is guarded by a mutex.
 */
#include "content/scenes/character_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "content/characters/styles.h"
#include "framework/core/files.h"
#include "framework/image/image.h"
#include "framework/render/texture.h"

#ifndef VANTREL_PICTURES_DIR
#define VANTREL_PICTURES_DIR ""
#endif

namespace vantrel::scenes {
namespace {

using fw::vec2;
using fw::vec3;
using fw::vec4;

vec4 mix(vec4 a, vec4 b, float t) {
    return a + (b - a) * t;
}

float smooth(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Signed distance to an ellipse (approximate, good enough for soft edges), in pixels.
float ellipse(vec2 p, vec2 c, vec2 r) {
    vec2 d = (p - c) / r;
    float k = std::sqrt(d.x * d.x + d.y * d.y);
    // Zero on the outline and negative inside. Scaling by the shorter radius makes it exact along
    // the short axis but too small along the long one: with radii 2 and 1, a point 1 beyond the
    // long end gives 0.5.
    return (k - 1.0f) * std::min(r.x, r.y);
}

// A plain figure in the character's colours: legs, body, arms, head and eyes, painted over a
// premultiplied RGBA buffer (rows bottom to top); alpha stays 0 around it. Each part is painted
// only over its own bounding box.
struct Figure {
    vec4 skin, top, bottom, shoes;
    vec2 origin;  // feet centre, pixels
    float scale;  // pixels per figure unit (the figure is about 2.1 units high)
    float lean = 0;

    void paint(std::vector<vec4>& buf, int w, int h) const {
        struct Part {
            vec2 c, r;
            vec4 col;
            bool outline;
        };
        const vec4 ink(0.12f, 0.1f, 0.12f, 1), white(1), pupil(0.05f, 0.05f, 0.08f, 1);
        // Painted in this order, later parts over earlier ones, so the pupils must follow the
        // whites and the whites the head.
        const Part parts[] = {
            {{-0.22f, 0.05f}, {0.16f, 0.07f}, shoes, true},
            {{0.22f, 0.05f}, {0.16f, 0.07f}, shoes, true},
            {{-0.18f, 0.38f}, {0.11f, 0.34f}, bottom, true},
            {{0.18f, 0.38f}, {0.11f, 0.34f}, bottom, true},
            {{0, 0.95f}, {0.38f, 0.42f}, top, true},
            {{-0.48f, 0.95f}, {0.1f, 0.34f}, top, true},
            {{0.48f, 0.95f}, {0.1f, 0.34f}, top, true},
            {{-0.5f, 0.58f}, {0.09f, 0.09f}, skin, true},
            {{0.5f, 0.58f}, {0.09f, 0.09f}, skin, true},
            {{0, 1.68f}, {0.42f, 0.4f}, skin, true},
            {{-0.15f, 1.72f}, {0.07f, 0.09f}, white, false},
            {{0.15f, 1.72f}, {0.07f, 0.09f}, white, false},
            {{-0.15f, 1.71f}, {0.035f, 0.045f}, pupil, false},
            {{0.15f, 1.71f}, {0.035f, 0.045f}, pupil, false},
        };
        for (const Part& part : parts) {
            vec2 lo = part.c - part.r, hi = part.c + part.r;
            // The lean shifts x by lean times y, so both the lower and the upper edge are tried,
            // which keeps the box right for either sign of lean. The 3 extra pixels leave room for
            // the soft edge.
            int x0 =
                int(std::floor(origin.x + scale * (std::min(lo.x + lean * lo.y, lo.x + lean * hi.y)))) - 3;
            int x1 =
                int(std::ceil(origin.x + scale * (std::max(hi.x + lean * lo.y, hi.x + lean * hi.y)))) + 3;
            int y0 = int(std::floor(origin.y + scale * lo.y)) - 3,
                y1 = int(std::ceil(origin.y + scale * hi.y)) + 3;
            x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w - 1), y1 = std::min(y1, h - 1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    vec2 q = (vec2(x + 0.5f, y + 0.5f) - origin) / scale;
                    q.x -= lean * q.y;
                    // The distance is taken in figure units and scaled to pixels here, so the edge
                    // and the rim keep the same thickness at any figure size.
                    float d = ellipse(q, part.c, part.r) * scale;
                    // Full cover from 0.75 pixels inside the outline, half on it, none from 0.75
                    // outside.
                    float cover = 1.0f - smooth(-0.75f, 0.75f, d);
                    if (cover <= 0) continue;
                    // A darker rim: a cartoon outline.
                    vec4 c = part.outline ? mix(part.col, ink, smooth(-3.5f, -2.0f, d)) : part.col;
                    vec4& o = buf[size_t(y) * w + x];
                    o = o * (1.0f - cover) + vec4(vec3(c), 1) * cover;
                }
        }
    }
};

// A null style gets a default palette, so an unknown character still has a picture. origin and
// scale are left unset: the caller must fill them before paint, which divides by scale.
Figure figureFor(const chars::Style* s) {
    Figure f;
    f.skin = s ? s->skin : vec4(0.95f, 0.8f, 0.65f, 1);
    f.top = s ? s->top : vec4(0.9f, 0.5f, 0.2f, 1);
    f.bottom = s ? s->bottom : vec4(0.2f, 0.4f, 0.7f, 1);
    f.shoes = s ? s->shoes : vec4(0.2f, 0.2f, 0.2f, 1);
    return f;
}

std::shared_ptr<fw::Texture2D> paintPortrait(const chars::Style* s) {
    auto tex = std::make_shared<fw::Texture2D>(kPortraitWidth, kPortraitHeight, fw::TextureFormat::RGBA8);
    Figure f = figureFor(s);
    f.origin = {kPortraitWidth * 0.5f, kPortraitHeight * 0.04f};
    // The head's top is at 1.68 + 0.4 = 2.08 units, so it lands at 0.04 + 2.08 * 0.42, about 0.91
    // of the height, and the figure fits.
    f.scale = kPortraitHeight * 0.42f;
    std::vector<vec4> buf(size_t(kPortraitWidth) * kPortraitHeight, vec4(0));
    f.paint(buf, kPortraitWidth, kPortraitHeight);
    auto& px = tex->data();
    for (size_t i = 0; i < buf.size(); ++i) {
        const vec4 c = buf[i];
        std::uint8_t* p = &px[i * 4];
        // Straight (not premultiplied) colour wherever the figure has any cover.
        vec3 col = c.w > 0 ? vec3(c) / c.w : vec3(0);
        for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(std::clamp(col[k], 0.0f, 1.0f) * 255 + 0.5f);
        p[3] = std::uint8_t(std::clamp(c.w, 0.0f, 1.0f) * 255 + 0.5f);
    }
    tex->apply();
    return tex;
}

std::shared_ptr<fw::Texture2D> paintSlide(const chars::Style* s, int index) {
    auto tex = std::make_shared<fw::Texture2D>(kSlideWidth, kSlideHeight, fw::TextureFormat::RGB8);
    Figure f = figureFor(s);
    // Three framings: whole figure on the left, close up, leaning on the right.
    const vec2 origins[kSlideCount] = {{kSlideWidth * 0.3f, kSlideHeight * 0.08f},
                                       {kSlideWidth * 0.5f, -kSlideHeight * 0.55f},
                                       {kSlideWidth * 0.68f, kSlideHeight * 0.1f}};
    const float scales[kSlideCount] = {kSlideHeight * 0.36f, kSlideHeight * 0.68f, kSlideHeight * 0.34f};
    // For slide 1 the feet lie 0.55 heights below the picture and a unit is 0.68 heights, so the
    // head's centre comes to 1.68 * 0.68 - 0.55, about 0.59 of the height, and the legs are cut
    // off.
    f.origin = origins[index % kSlideCount];
    f.scale = scales[index % kSlideCount];
    f.lean = index == 2 ? 0.12f : 0.0f;
    vec4 skyTop = s ? mix(s->accent, vec4(1), 0.55f) : vec4(0.6f, 0.75f, 0.95f, 1);
    vec4 skyLow = s ? mix(s->top, vec4(1), 0.75f) : vec4(0.95f, 0.9f, 0.8f, 1);
    vec4 ground = s ? mix(s->bottom, vec4(0.3f, 0.3f, 0.3f, 1), 0.35f) : vec4(0.4f, 0.5f, 0.4f, 1);
    std::vector<vec4> buf(size_t(kSlideWidth) * kSlideHeight);
    for (int y = 0; y < kSlideHeight; ++y) {
        float v = float(y) / kSlideHeight;
        vec4 bg = v < 0.12f ? ground : mix(skyLow, skyTop, (v - 0.12f) / 0.88f);
        for (int x = 0; x < kSlideWidth; ++x) buf[size_t(y) * kSlideWidth + x] = bg;
    }
    // Soft round lights in the sky.
    for (int b = 0; b < 5; ++b) {
        // Adding index to the pattern changes the lights' heights from slide to slide: for index 0
        // the steps are 0, 3, 2, 1, 0, and for index 1 they are 1, 0, 3, 2, 1.
        vec2 c{kSlideWidth * (0.12f + 0.2f * b), kSlideHeight * (0.55f + 0.08f * ((b * 7 + index) % 4))};
        float r = 40.0f + 12.0f * b;
        for (int y = std::max(0, int(c.y - r)); y < std::min(kSlideHeight, int(c.y + r) + 1); ++y)
            for (int x = std::max(0, int(c.x - r)); x < std::min(kSlideWidth, int(c.x + r) + 1); ++x) {
                float d = glm::length(vec2(x, y) - c) / r;
                vec4& o = buf[size_t(y) * kSlideWidth + x];
                o = mix(o, vec4(1), 0.22f * (1.0f - smooth(0.6f, 1.0f, d)));
            }
    }
    f.paint(buf, kSlideWidth, kSlideHeight);  // over an opaque background: stays opaque
    auto& px = tex->data();
    for (size_t i = 0; i < buf.size(); ++i)
        for (int k = 0; k < 3; ++k)
            px[i * 3 + k] = std::uint8_t(std::clamp(buf[i][k], 0.0f, 1.0f) * 255 + 0.5f);
    tex->apply();
    return tex;
}

// Returns null when the file can't be read, can't be decoded or has the wrong width or format, and
// the caller then paints instead. The height is not checked.
std::shared_ptr<fw::Texture2D> loadPng(const std::string& path, int width, bool alpha) {
    auto bytes = fw::files::readAll(path, 64u << 20);
    if (!bytes) return nullptr;
    auto tex = std::make_shared<fw::Texture2D>(1, 1);
    std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    if (!tex->loadImage(data)) return nullptr;
    // A file of another shape is not ours: the layout needs the width, choosing needs the alpha.
    if (tex->width() != width || (alpha && tex->format() != fw::TextureFormat::RGBA8)) return nullptr;
    tex->apply();
    return tex;
}

}  // namespace

std::string slideFileName(std::string_view character, int index) {
    return std::string(character) + "_slide_" + std::to_string(index) + ".png";
}

std::string portraitFileName(std::string_view character) {
    return std::string(character) + "_picture.png";
}

// A non-empty environment variable wins over the directory set at build time; one that is set but
// empty counts as unset. An empty result makes characterPictures skip loading.
std::string picturesDir() {
    if (const char* env = std::getenv("VANTREL_PICTURES_DIR"); env && *env) return env;
    return VANTREL_PICTURES_DIR;
}

// The lock is released while pictures are loaded or painted, so slow work for one character
// doesn't hold up requests for cached ones. Results stay cached for the life of the process,
// painted ones included, so files added later are not picked up for a character already asked for.
CharacterPictures characterPictures(std::string_view character) {
    static std::mutex mutex;
    static std::map<std::string, CharacterPictures, std::less<>> cache;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = cache.find(character); it != cache.end()) return it->second;
    }
    CharacterPictures pics;
    const std::string dir = picturesDir();
    if (!dir.empty()) {
        bool all = true;
        for (int i = 0; i < kSlideCount && all; ++i) {
            pics.slides[size_t(i)] =
                loadPng(fw::files::join(dir, slideFileName(character, i)), kSlideWidth, false);
            all = pics.slides[size_t(i)] != nullptr;
        }
        if (all)
            pics.portrait = loadPng(fw::files::join(dir, portraitFileName(character)), kPortraitWidth, true);
        pics.rendered = all && pics.portrait;
    }
    if (!pics.rendered) {
        const chars::Style* style = chars::findStyle(character);
        // Replaces all the slides, including those that did load before a later file failed.
        for (int i = 0; i < kSlideCount; ++i) pics.slides[size_t(i)] = paintSlide(style, i);
        pics.portrait = paintPortrait(style);
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Two threads may have built the same character at once; emplace keeps the entry stored first,
    // and both callers get that one.
    return cache.emplace(std::string(character), pics).first->second;
}

}  // namespace vantrel::scenes
