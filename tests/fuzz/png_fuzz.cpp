// PNG decoding of arbitrary bytes through the texture load that thumbnails and picture files go
// through: a file is refused with a reason and the texture left as it was, or taken whole. A
// taken picture encodes and decodes again to the same pixels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/image/image.h"
#include "framework/render/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    fw::Texture2D texture(2, 2);
    std::string error;
    if (!texture.loadImage(bytes, &error)) {
        if (error.empty()) __builtin_trap();
        if (texture.width() != 2 || texture.height() != 2 || texture.format() != fw::TextureFormat::RGBA8)
            __builtin_trap();  // half-applied
        return 0;
    }
    if (texture.width() > fw::image::kMaxDimension || texture.height() > fw::image::kMaxDimension ||
        static_cast<std::int64_t>(texture.width()) * texture.height() > fw::image::kMaxPixels)
        __builtin_trap();
    if (texture.data().size() !=
        static_cast<std::size_t>(texture.width()) * texture.height() * texture.channels())
        __builtin_trap();

    fw::Bitmap decoded;
    if (!fw::image::decodePng(bytes, decoded) || !decoded.valid() || decoded.width != texture.width() ||
        decoded.height != texture.height() || decoded.channels != texture.channels())
        __builtin_trap();
    // Encoding is slow next to decoding; the small pictures give the fuzzer the same paths.
    if (static_cast<std::int64_t>(decoded.width) * decoded.height > (1 << 16)) return 0;
    const std::vector<std::uint8_t> again = texture.encodeToPNG();
    fw::Bitmap reread;
    if (!fw::image::decodePng(again, reread) || reread.pixels != decoded.pixels) __builtin_trap();
    return 0;
}
