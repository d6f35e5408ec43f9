#pragma once
// RGBA8 to YUV 4:2:0 (8-bit planar, BT.601 limited range), the conversion a recording's frames
// go through before the H.264 encoder:
//   - luma per pixel;
//   - chroma from each row's pairs of pixels averaged, then four rows weighted 1:3:3:1 around
//     the chroma row's centre (rows 2y-1 .. 2y+2, the image's edge rows repeated): a bilinear
//     halving with chroma sited between its two luma rows;
//   - fixed-point with the same rounding steps as the scaler this replaced, so its pictures
//     are the same but for an occasional level of rounding.
// Yuv420Converter splits the rows over a few threads of its own, each band written whole by
// one thread, so the result does not depend on the number of threads.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace fw::media {

struct RgbaImage {
    const std::uint8_t* top = nullptr;  // the top row
    std::ptrdiff_t stride = 0;          // bytes from one row to the one below (negative: bottom-up)
    int width = 0;
    int height = 0;
};

struct Yuv420Image {
    std::uint8_t* plane[3] = {};  // Y, U, V
    int stride[3] = {};
};

// Converts chroma rows [chromaBegin, chromaEnd) and the luma rows they cover, of the even
// `width` x `height` top-left part of `src` (odd sizes drop the last column or row).
void rgbaToYuv420Rows(const RgbaImage& src, const Yuv420Image& dst, int chromaBegin, int chromaEnd);

class Yuv420Converter {
  public:
    // threads <= 1 converts on the calling thread alone.
    explicit Yuv420Converter(int threads);
    ~Yuv420Converter();
    Yuv420Converter(const Yuv420Converter&) = delete;
    Yuv420Converter& operator=(const Yuv420Converter&) = delete;

    // The whole image; returns when every band is written. One call at a time.
    void convert(const RgbaImage& src, const Yuv420Image& dst);
    int threads() const { return int(helpers_.size()) + 1; }

  private:
    void helper(int index);
    void band(int index);

    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    std::uint64_t generation_ = 0;
    int pending_ = 0;
    bool stop_ = false;
    RgbaImage src_;
    Yuv420Image dst_;
};

}  // namespace fw::media
