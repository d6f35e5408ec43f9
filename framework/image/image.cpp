#include "framework/image/image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STBIR_ASSERT(x) ((void)0)
#include <stb_image_resize.h>

namespace fw::image {
namespace {

// libpng reports errors by longjmp. Everything the jump crosses lives in this struct, which
// outlives the jump, so no C++ destructor is skipped.
struct PngState {
    const std::uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
    std::vector<std::uint8_t>* out = nullptr;
    char message[256] = {0};
};

void onError(png_structp png, png_const_charp msg) {
    auto* st = static_cast<PngState*>(png_get_error_ptr(png));
    if (st) std::snprintf(st->message, sizeof st->message, "%s", msg ? msg : "PNG error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readFromMemory(png_structp png, png_bytep dst, png_size_t len) {
    auto* st = static_cast<PngState*>(png_get_io_ptr(png));
    if (len > st->size - st->offset) png_error(png, "the file is truncated");
    std::memcpy(dst, st->data + st->offset, len);
    st->offset += len;
}

void writeToMemory(png_structp png, png_bytep src, png_size_t len) {
    auto* st = static_cast<PngState*>(png_get_io_ptr(png));
    st->out->insert(st->out->end(), src, src + len);
}

void flushNothing(png_structp) {}

void setError(std::string* error, const char* msg) {
    if (error) *error = msg;
}

// Whether every chunk up to IEND ends within the data. libpng allocates a chunk's declared size
// before reading it and only warns about sizes past its limits, so a few hundred bytes claiming
// a 2 GB text chunk would cost 2 GB; a file whose chunks run past its end is cut short and
// refused either way.
bool chunksEndWithinData(std::span<const std::uint8_t> bytes) {
    size_t at = 8;
    for (;;) {
        if (bytes.size() - at < 12) return false;  // length, type and CRC
        const std::uint8_t* c = bytes.data() + at;
        const size_t length = static_cast<size_t>(c[0]) << 24 | static_cast<size_t>(c[1]) << 16 |
                              static_cast<size_t>(c[2]) << 8 | c[3];
        if (length > bytes.size() - at - 12) return false;
        at += 12 + length;
        if (std::memcmp(c + 4, "IEND", 4) == 0) return true;
    }
}

}  // namespace

bool decodePng(std::span<const std::uint8_t> bytes, Bitmap& out, std::string* error) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        setError(error, "not a PNG file");
        return false;
    }
    if (!chunksEndWithinData(bytes)) {
        setError(error, "the file is truncated");
        return false;
    }
    PngState st;
    st.data = bytes.data();
    st.size = bytes.size();
    // Filled only on success, so `out` is untouched otherwise. On the heap: locals changed after
    // setjmp have indeterminate values after the jump; memory behind a fixed pointer does not.
    struct Work {
        Bitmap result;
        std::vector<png_bytep> rows;
    };
    const auto work = std::make_unique<Work>();
    Bitmap& result = work->result;
    std::vector<png_bytep>& rows = work->rows;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, onError, onWarning);
    if (!png) {
        setError(error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        setError(error, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        setError(error, st.message[0] ? st.message : "invalid PNG");
        return false;
    }
    png_set_read_fn(png, &st, readFromMemory);
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_set_chunk_malloc_max(png, 16u * 1024 * 1024);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
    if (w == 0 || h == 0 || static_cast<std::int64_t>(w) * h > kMaxPixels) png_error(png, "image too large");

    png_set_expand(png);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
    if (depth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4) png_error(png, "unsupported pixel layout");
    size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != static_cast<size_t>(w) * channels) png_error(png, "unsupported pixel layout");

    result.width = static_cast<int>(w);
    result.height = static_cast<int>(h);
    result.channels = channels;
    result.pixels.resize(rowBytes * h);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = result.pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out = std::move(result);
    return true;
}

bool encodePng(const Bitmap& img, std::vector<std::uint8_t>& out, std::string* error) {
    if (!img.valid() || img.width > kMaxDimension || img.height > kMaxDimension) {
        setError(error, "invalid image");
        return false;
    }
    static const int kTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                 PNG_COLOR_TYPE_RGB_ALPHA};
    const auto bytesOwner = std::make_unique<std::vector<std::uint8_t>>();
    std::vector<std::uint8_t>& bytes = *bytesOwner;
    PngState st;
    st.out = &bytes;
    std::vector<png_bytep> rows(img.height);
    size_t rowBytes = static_cast<size_t>(img.width) * img.channels;
    for (int y = 0; y < img.height; ++y) rows[y] = const_cast<png_bytep>(img.pixels.data() + y * rowBytes);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, onError, onWarning);
    if (!png) {
        setError(error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        setError(error, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        setError(error, st.message[0] ? st.message : "PNG encoding failed");
        return false;
    }
    png_set_write_fn(png, &st, writeToMemory, flushNothing);
    // Fast filters and a middle compression level: thumbnails and screenshots, not archives.
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, img.width, img.height, 8, kTypes[img.channels - 1], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    out = std::move(bytes);
    return true;
}

Bitmap resizeBilinear(const Bitmap& src, int width, int height) {
    Bitmap dst;
    dst.width = std::max(1, width);
    dst.height = std::max(1, height);
    dst.channels = std::clamp(src.channels, 1, 4);
    dst.pixels.assign(static_cast<size_t>(dst.width) * dst.height * dst.channels, 0);
    if (!src.valid()) return dst;
    int alpha = (src.channels == 2 || src.channels == 4) ? src.channels - 1 : STBIR_ALPHA_CHANNEL_NONE;
    // The tent filter is bilinear interpolation when enlarging and an area average when
    // shrinking, so small thumbnails do not alias.
    stbir_resize_uint8_generic(src.pixels.data(), src.width, src.height, 0, dst.pixels.data(), dst.width,
                               dst.height, 0, src.channels, alpha, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    return dst;
}

}  // namespace fw::image
