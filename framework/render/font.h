#pragma once
// TrueType fonts for UI text: metrics and line layout on the CPU (works without a graphics
// device), glyphs rasterized on demand into one 8-bit atlas that is uploaded to GL when drawn.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/core/math.h"

namespace fw {

class Font {
  public:
    // The file of a font matching a fontconfig pattern ("DejaVu Sans", "DejaVu Sans:bold");
    // empty when none is installed.
    static std::string findSystemFont(const std::string& pattern);
    // Null (and a log line) when the file cannot be read or is not a font.
    static std::unique_ptr<Font> load(const std::string& path);
    // DejaVu Sans (bold or regular), found through fontconfig.
    static std::unique_ptr<Font> loadDefault(bool bold = false);
    ~Font();

    // Metrics at a pixel size (the em height).
    float ascent(float px) const;
    float descent(float px) const;  // negative: below the baseline
    float lineHeight(float px) const;
    float advance(uint32_t codepoint, float px) const;
    float kerning(uint32_t a, uint32_t b, float px) const;
    float measure(std::string_view utf8, float px) const;  // width of one line
    // Lines of the text: breaks at '\n' and, when maxWidth > 0, wraps at spaces (a word wider
    // than the line is broken between characters).
    std::vector<std::string> wrap(std::string_view utf8, float px, float maxWidth) const;

    struct Glyph {
        vec2 offset{0};  // from the pen position on the baseline to the bitmap's lower-left, pixels
        vec2 size{0};    // bitmap size in pixels
        vec4 uv{0};      // u0, v0 (lower-left), u1, v1 in the atlas
        bool empty = true;
    };
    // The glyph rasterized at an integer pixel size (added to the atlas on first use). When the
    // atlas is full it is cleared and `generation()` changes: glyphs taken earlier are stale.
    const Glyph& glyph(uint32_t codepoint, int px);
    int generation() const { return generation_; }
    // The atlas as a GL texture (uploads pending changes); needs a current GL context.
    unsigned glTexture();
    int atlasSize() const { return kAtlas; }

  private:
    Font() = default;
    static constexpr int kAtlas = 1024;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<uint8_t> data_;
    std::vector<uint8_t> atlas_;
    std::unordered_map<uint64_t, Glyph> glyphs_;
    int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
    int generation_ = 0;
    bool dirty_ = true;
    unsigned texture_ = 0;
};

// Decodes one UTF-8 code point at `i` and advances it; invalid bytes give U+FFFD.
uint32_t nextCodepoint(std::string_view s, size_t& i);

}  // namespace fw
