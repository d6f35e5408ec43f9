#pragma once
// Still images as Bitmaps (the UI control that shows a picture is gui's Image): PNG encoding
// and decoding (libpng) and bilinear resizing.
//
// A Bitmap is 8 bits per channel, 1 to 4 channels, rows top to bottom as in image files.
// Decoding treats its input as untrusted: any malformed, truncated or oversized file fails with
// an error string and leaves the output untouched; it never crashes.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fw {

struct Bitmap {
    int width = 0;
    int height = 0;
    int channels = 4;                  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    std::vector<std::uint8_t> pixels;  // width * height * channels, rows top to bottom

    bool valid() const {
        return width > 0 && height > 0 && channels >= 1 && channels <= 4 &&
               pixels.size() == static_cast<size_t>(width) * height * channels;
    }
};

namespace image {

// Largest width or height accepted when decoding, and the most pixels in all.
inline constexpr int kMaxDimension = 16384;
inline constexpr std::int64_t kMaxPixels = 64ll * 1024 * 1024;

// Decodes a PNG into RGB (no alpha in the file) or RGBA, 8 bits per channel; palettes, grey,
// 16-bit and interlaced files are converted. False with `error` set on any problem.
bool decodePng(std::span<const std::uint8_t> bytes, Bitmap& out, std::string* error = nullptr);
// Encodes an image (1 to 4 channels) as PNG. False with `error` set for an invalid image.
bool encodePng(const Bitmap& image, std::vector<std::uint8_t>& out, std::string* error = nullptr);
// Bilinear resize to the given size (each at least 1); same channel count.
Bitmap resizeBilinear(const Bitmap& source, int width, int height);

}  // namespace image
}  // namespace fw
