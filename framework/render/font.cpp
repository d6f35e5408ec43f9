/*
 * Loads a font file, measures and wraps text with it, and rasterises glyphs on demand into one
 * coverage atlas. Measuring scales font units to the asked size and touches neither the atlas nor
 * GL. glyph() draws into the CPU-side atlas_ and marks it dirty; glTexture(), the one place with
 * GL calls, uploads it, so callers fetch glyphs first and the texture after. When the atlas is
 * full it is emptied and generation_ goes up, which tells callers that the uvs they hold are
 * stale.
 */
#include "framework/render/font.h"

#include <epoxy/gl.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "framework/core/log.h"

// Private copy of the rasterizer: static, so no other user of stb_truetype can clash with it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include "stb_truetype.h"
#pragma GCC diagnostic pop

namespace fw {

struct Font::Impl {
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;

    // Advances and kerning pairs of the first 256 code points in font units, looked up once:
    // the UI measures and wraps its texts every frame, and each kerning lookup searches the
    // font's tables. Filled on first use from any thread (a value is the same whoever stores it).
    static constexpr int kTable = 256;
    // Marks an empty slot. Zero would not do, as it is a common real kerning value.
    static constexpr int32_t kUnknown = INT32_MIN;
    std::unique_ptr<std::atomic<int32_t>[]> advances { new std::atomic<int32_t>[ kTable ] };
    // One slot per ordered pair, 65536 in all or 256 KiB: 'A' (65) before 'V' (86) is slot 65 *
    // 256 + 86 = 16726.
    std::unique_ptr<std::atomic<int32_t>[]> kerns { new std::atomic<int32_t>[ kTable * kTable ] };
    Impl() {
        for (int i = 0; i < kTable; ++i) advances[size_t(i)].store(kUnknown, std::memory_order_relaxed);
        for (int i = 0; i < kTable * kTable; ++i) kerns[size_t(i)].store(kUnknown, std::memory_order_relaxed);
    }
    int32_t advance(uint32_t cp) const {
        auto fetch = [&] {
            int adv = 0, lsb = 0;
            stbtt_GetCodepointHMetrics(&info, static_cast<int>(cp), &adv, &lsb);
            return int32_t(adv);
        };
        if (cp >= kTable) return fetch();
        std::atomic<int32_t>& slot = advances[cp];
        int32_t v = slot.load(std::memory_order_relaxed);
        // Two threads may both find the slot empty and look the value up; they store the same
        // number, so relaxed order is enough and no lock is needed.
        if (v == kUnknown) slot.store(v = fetch(), std::memory_order_relaxed);
        return v;
    }
    int32_t kern(uint32_t a, uint32_t b) const {
        auto fetch = [&] {
            return int32_t(stbtt_GetCodepointKernAdvance(&info, static_cast<int>(a), static_cast<int>(b)));
        };
        if (a >= kTable || b >= kTable) return fetch();
        std::atomic<int32_t>& slot = kerns[a * kTable + b];
        int32_t v = slot.load(std::memory_order_relaxed);
        if (v == kUnknown) slot.store(v = fetch(), std::memory_order_relaxed);
        return v;
    }
};

// Decodes one UTF-8 sequence at `i`, which must be inside `s`, and moves `i` past it. Bad input
// yields U+FFFD and still moves `i` by at least one byte, so loops over a string end.
uint32_t nextCodepoint(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 further bytes. E2
    // 82 AC gives 2, then 0x82, then 0x20AC.
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        uint8_t b = byte(i + static_cast<size_t>(k));
        if ((b & 0xC0) != 0x80) {
            // Stops at the byte that broke the sequence instead of skipping it, since it may start
            // a character of its own.
            i += static_cast<size_t>(k);
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

std::string Font::findSystemFont(const std::string& pattern) {
    // A private configuration, destroyed after the look-up: fontconfig's global one stays
    // allocated for the whole process otherwise. Results are kept, so it runs once per pattern.
    static std::mutex mutex;
    static std::map<std::string, std::string> found;
    // Held through the whole look-up, so a second caller with the same pattern waits and then
    // finds the stored result.
    std::lock_guard lock(mutex);
    if (auto it = found.find(pattern); it != found.end()) return it->second;
    std::string result;
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pat = config ? FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str())) : nullptr;
    if (pat) {
        FcConfigSubstitute(config, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pat, &res)) {
            FcChar8* file = nullptr;
            // `file` points into `match`, so the path is copied before the pattern is destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                result = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
    }
    if (config) FcConfigDestroy(config);
    // Failures are stored too: a pattern that gave an empty path keeps giving it for the life of
    // the process.
    found[pattern] = result;
    return result;
}

std::unique_ptr<Font> Font::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logf(LogLevel::Error, "cannot read font %s", path.c_str());
        return nullptr;
    }
    std::unique_ptr<Font> f(new Font());
    f->data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    f->impl_ = std::make_unique<Impl>();
    // The rasteriser takes no length, so a file too short for the 12 byte font header is turned
    // away before it is read.
    int offset = f->data_.size() >= 12 ? stbtt_GetFontOffsetForIndex(f->data_.data(), 0) : -1;
    // `info` keeps pointing into data_, so those bytes must stay unchanged and in place as long as
    // the font is used.
    if (offset < 0 || !stbtt_InitFont(&f->impl_->info, f->data_.data(), offset)) {
        logf(LogLevel::Error, "not a usable font: %s", path.c_str());
        return nullptr;
    }
    stbtt_GetFontVMetrics(&f->impl_->info, &f->impl_->ascent, &f->impl_->descent, &f->impl_->lineGap);
    f->atlas_.assign(static_cast<size_t>(kAtlas) * kAtlas, 0);
    // A solid texel at (0, 0) for anything that wants full coverage.
    f->atlas_[0] = 255;
    return f;
}

std::unique_ptr<Font> Font::loadDefault(bool bold) {
    // fontconfig answers with the closest font it has, so the path may belong to another family;
    // it is empty when the look-up gives no file.
    std::string path = findSystemFont(bold ? "DejaVu Sans:bold" : "DejaVu Sans");
    if (path.empty()) {
        logError("no UI font found (install fonts-dejavu-core)");
        return nullptr;
    }
    return load(path);
}

// The atlas texture is left to the context's teardown: at shutdown the context may already be
// gone, and GL calls without one are not safe.
Font::~Font() = default;

// Pixels per font unit when the em square is `px` high: with 2048 units per em, 16 pixels give
// 1/128, and an ascent of 1920 units becomes 15 pixels.
static float scaleFor(const stbtt_fontinfo& info, float px) {
    return stbtt_ScaleForMappingEmToPixels(&info, px);
}

float Font::ascent(float px) const {
    return impl_->ascent * scaleFor(impl_->info, px);
}
float Font::descent(float px) const {
    return impl_->descent * scaleFor(impl_->info, px);
}
float Font::lineHeight(float px) const {
    // The descent is normally negative, so subtracting it adds to the height: 1920 + 512 units at
    // a scale of 1/128 are 19 pixels.
    return (impl_->ascent - impl_->descent + impl_->lineGap) * scaleFor(impl_->info, px);
}

float Font::advance(uint32_t cp, float px) const {
    return float(impl_->advance(cp)) * scaleFor(impl_->info, px);
}

float Font::kerning(uint32_t a, uint32_t b, float px) const {
    return float(impl_->kern(a, b)) * scaleFor(impl_->info, px);
}

// Takes the same steps as Batch2D::textLocal(), kerning before each character but the first and
// then the advance, so measured and drawn widths agree. A change to one has to be made in the
// other.
float Font::measure(std::string_view s, float px) const {
    float w = 0;
    uint32_t prev = 0;
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = nextCodepoint(s, i);
        if (cp == '\n') break;
        if (prev) w += kerning(prev, cp, px);
        w += advance(cp, px);
        prev = cp;
    }
    return w;
}

// Splits at newlines first, then wraps each paragraph on its own. Empty text gives one empty line,
// a trailing newline adds an empty line at the end, and a maxWidth of 0 or less turns wrapping
// off.
std::vector<std::string> Font::wrap(std::string_view text, float px, float maxWidth) const {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (maxWidth <= 0 || measure(para, px) <= maxWidth) {
            lines.emplace_back(para);
        } else {
            // Greedy: take words while they fit; break inside a word only when it alone is too wide.
            std::string line;
            size_t i = 0;
            while (i < para.size()) {
                size_t sp = para.find(' ', i);
                std::string_view word =
                    para.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
                std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
                if (measure(candidate, px) <= maxWidth) {
                    line = std::move(candidate);
                } else if (!line.empty() && measure(word, px) <= maxWidth) {
                    // The word fits by itself but not behind the current line, so the line is
                    // closed and the word opens the next. The space between them is dropped.
                    lines.push_back(line);
                    line = std::string(word);
                } else {
                    // The word does not fit on a line of its own: split it by characters.
                    if (!line.empty()) {
                        lines.push_back(line);
                        line.clear();
                    }
                    std::string part;
                    for (size_t k = 0; k < word.size();) {
                        size_t before = k;
                        // Called only to move `k`, so that a multi-byte character is kept whole.
                        nextCodepoint(word, k);
                        std::string next = part + std::string(word.substr(before, k - before));
                        // A part takes at least one character even when that is wider than
                        // maxWidth, so no empty lines appear. If three characters fit, "abcdefgh"
                        // gives "abc" and "def".
                        if (!part.empty() && measure(next, px) > maxWidth) {
                            lines.push_back(part);
                            part = std::string(word.substr(before, k - before));
                        } else {
                            part = std::move(next);
                        }
                    }
                    // The rest of the split word, "gh" in that example, stays open so that
                    // following words can join it.
                    line = std::move(part);
                }
                if (sp == std::string_view::npos) break;
                i = sp + 1;
            }
            lines.push_back(line);
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

const Font::Glyph& Font::glyph(uint32_t cp, int px) {
    // The limit also keeps `px` within the low 16 bits of the key: code point 65 at 16 pixels is
    // 65 * 65536 + 16 = 4259856.
    px = std::clamp(px, 1, 256);
    uint64_t key = (static_cast<uint64_t>(cp) << 16) | static_cast<uint64_t>(px);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;

    Glyph g;
    float scale = scaleFor(impl_->info, static_cast<float>(px));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&impl_->info, static_cast<int>(cp), scale, scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    // A glyph without pixels, such as a space, or one too large for the atlas skips the drawing
    // and is stored as a default Glyph, so it is not examined again.
    if (w > 0 && h > 0 && w < kAtlas - 2 && h < kAtlas - 2) {
        // Glyphs stand in rows, each as high as its tallest glyph. The free pixel after each one
        // keeps linear filtering from picking up a neighbour. The row has to be settled before the
        // height check, as a new row moves shelfY_.
        if (shelfX_ + w + 1 >= kAtlas) {
            shelfX_ = 1;
            shelfY_ += shelfH_ + 1;
            shelfH_ = 0;
        }
        if (shelfY_ + h + 1 >= kAtlas) {
            // Full: start over. Callers re-fetch glyphs when the generation changes.
            std::fill(atlas_.begin(), atlas_.end(), 0);
            atlas_[0] = 255;
            // Ends the life of every Glyph this font has handed out, so references from earlier
            // calls must not be used afterwards.
            glyphs_.clear();
            shelfX_ = 1;
            shelfY_ = 1;
            shelfH_ = 0;
            ++generation_;
        }
        // stb writes rows top-down; the atlas is stored with row 0 at the top too, and the uv
        // flips so v0 is the glyph's lower edge.
        stbtt_MakeCodepointBitmap(&impl_->info, &atlas_[static_cast<size_t>(shelfY_) * kAtlas + shelfX_], w,
                                  h, kAtlas, scale, scale, static_cast<int>(cp));
        float inv = 1.0f / kAtlas;
        g.uv = vec4(shelfX_ * inv, (shelfY_ + h) * inv, (shelfX_ + w) * inv, shelfY_ * inv);
        g.size = vec2(w, h);
        // The bitmap box has y pointing down and the text has it up, so the lower edge is -y1: a
        // 'g' reaching 3 pixels under the baseline has y1 = 3 and an offset of -3.
        g.offset = vec2(x0, -y1);
        g.empty = false;
        shelfX_ += w + 1;
        shelfH_ = std::max(shelfH_, h);
        dirty_ = true;
    }
    return glyphs_.emplace(key, g).first->second;
}

// Needs a current GL context, and may leave the texture bound on the active unit.
unsigned Font::glTexture() {
    if (!texture_) {
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A new texture has no pixels yet, so an upload is due even if no glyph was added since
        // the last one.
        dirty_ = true;
    }
    if (dirty_) {
        glBindTexture(GL_TEXTURE_2D, texture_);
        // Rows are packed one byte per pixel; with the default alignment of 4, GL would expect
        // padding after rows whose width is not a multiple of 4. The default is put back after the
        // upload.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlas, kAtlas, 0, GL_RED, GL_UNSIGNED_BYTE, atlas_.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        dirty_ = false;
    }
    return texture_;
}

}  // namespace fw
