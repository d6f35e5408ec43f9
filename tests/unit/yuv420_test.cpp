#include "framework/media/yuv420.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using fw::media::RgbaImage;
using fw::media::Yuv420Image;

struct Planes {
    int width, height;
    std::vector<std::uint8_t> y, u, v;
    Planes(int w, int h)
        : width(w & ~1), height(h & ~1), y(std::size_t(width) * height), u(y.size() / 4), v(y.size() / 4) {}
    Yuv420Image image() { return {{y.data(), u.data(), v.data()}, {width, width / 2, width / 2}}; }
};

// The picture kinds a recording holds: flat areas, smooth gradients, hard edges and noise.
std::vector<std::uint8_t> picture(int w, int h, int kind, unsigned seed) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
            switch (kind) {
                case 0:  // noise, the hardest case for rounding
                    for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(rng());
                    break;
                case 1:  // gradients
                    p[0] = std::uint8_t(x * 255 / std::max(1, w - 1));
                    p[1] = std::uint8_t(y * 255 / std::max(1, h - 1));
                    p[2] = std::uint8_t((x + y) & 0xFF);
                    p[3] = 255;
                    break;
                default: {  // saturated blocks: every primary, black and white side by side
                    static const std::uint8_t colours[8][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},
                                                               {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                                                               {0, 255, 255}, {255, 0, 255}};
                    const auto* c = colours[((x / 3) + (y / 5)) % 8];
                    p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
                }
            }
        }
    return rgba;
}

// The reference: the library scaler, bilinear, same size, as the recorder used before, on a
// top-down copy of the rows.
Planes scaler(const RgbaImage& view) {
    std::vector<std::uint8_t> rows(std::size_t(view.width) * view.height * 4);
    for (int y = 0; y < view.height; ++y)
        std::memcpy(&rows[std::size_t(y) * view.width * 4], view.top + y * view.stride,
                    std::size_t(view.width) * 4);
    const RgbaImage src{rows.data(), std::ptrdiff_t(view.width) * 4, view.width, view.height};
    Planes out(src.width, src.height);
    SwsContext* c = sws_getContext(out.width, out.height, AV_PIX_FMT_RGBA, out.width, out.height,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    EXPECT_NE(c, nullptr);
    const std::uint8_t* in[4] = {src.top};
    int inStride[4] = {int(src.stride)};
    std::uint8_t* dst[4] = {out.y.data(), out.u.data(), out.v.data()};
    int dstStride[4] = {out.width, out.width / 2, out.width / 2};
    sws_scale(c, in, inStride, 0, out.height, dst, dstStride);
    sws_freeContext(c);
    return out;
}

Planes ours(const RgbaImage& src, int threads) {
    Planes out(src.width, src.height);
    fw::media::Yuv420Converter converter(threads);
    converter.convert(src, out.image());
    return out;
}

// The definition in floating point: BT.601 limited range, each row's pixel pairs averaged,
// then rows 2y-1 .. 2y+2 weighted 1:3:3:1 with the edge rows repeated.
Planes exact(const RgbaImage& src) {
    Planes out(src.width, src.height);
    auto px = [&](int x, int y) { return src.top + std::clamp(y, 0, out.height - 1) * src.stride + x * 4; };
    const double kr = 0.299, kb = 0.114, kg = 1 - kr - kb;
    auto lum = [&](const std::uint8_t* p) { return kr * p[0] + kg * p[1] + kb * p[2]; };
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.y[std::size_t(y) * out.width + x] = std::uint8_t(std::lround(16 + lum(px(x, y)) * 219 / 255));
    for (int cy = 0; cy < out.height / 2; ++cy)
        for (int cx = 0; cx < out.width / 2; ++cx) {
            double u = 0, v = 0;
            const int weight[4] = {1, 3, 3, 1};
            for (int k = 0; k < 4; ++k)
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint8_t* p = px(2 * cx + dx, 2 * cy - 1 + k);
                    const double l = lum(p);
                    u += weight[k] * (p[2] - l) / (2 * (1 - kb));
                    v += weight[k] * (p[0] - l) / (2 * (1 - kr));
                }
            const std::size_t i = std::size_t(cy) * (out.width / 2) + cx;
            out.u[i] = std::uint8_t(std::lround(128 + u / 16 * 224 / 255));
            out.v[i] = std::uint8_t(std::lround(128 + v / 16 * 224 / 255));
        }
    return out;
}

// Largest and mean absolute difference over the three planes.
std::pair<int, double> difference(const Planes& a, const Planes& b) {
    int worst = 0;
    double sum = 0;
    std::size_t n = 0;
    for (auto plane : {&Planes::y, &Planes::u, &Planes::v}) {
        const auto &pa = a.*plane, &pb = b.*plane;
        for (std::size_t i = 0; i < pa.size(); ++i) {
            const int d = std::abs(int(pa[i]) - int(pb[i]));
            worst = std::max(worst, d);
            sum += d;
        }
        n += pa.size();
    }
    return {worst, sum / double(n)};
}

TEST(Yuv420, ConvertsWithinRoundingOfTheDefinitionAndOfTheScalerItReplaced) {
    struct Case {
        int w, h, kind;
        bool bottomUp;
    };
    // Sizes below and above the vector block, odd sizes (last column and row dropped), the
    // smallest image, and frames of a recording's width.
    const Case cases[] = {{2, 2, 0, false},     {6, 4, 1, false},   {37, 9, 0, false},
                          {34, 18, 2, true},    {130, 66, 0, true}, {1080, 32, 1, false},
                          {1080, 40, 2, false}, {1080, 48, 0, true}};
    for (const Case& k : cases) {
        const std::string name =
            std::to_string(k.w) + "x" + std::to_string(k.h) + "_" + std::to_string(k.kind);
        SCOPED_TRACE(name + (k.bottomUp ? " bottom-up" : ""));
        std::vector<std::uint8_t> rgba = picture(k.w, k.h, k.kind, unsigned(k.w * 31 + k.h));
        RgbaImage src{rgba.data(), std::ptrdiff_t(k.w) * 4, k.w, k.h};
        if (k.bottomUp)
            src = {rgba.data() + std::size_t(k.h - 1) * k.w * 4, -std::ptrdiff_t(k.w) * 4, k.w, k.h};
        const Planes got = ours(src, 1);
        EXPECT_LE(difference(got, exact(src)).first, 1);
        // The scaler spreads its filter oddly over images of a few rows; from a few chroma rows
        // on, the two are the same picture but for an occasional level of rounding.
        if (k.h >= 16) {
            auto [worst, mean] = difference(got, scaler(src));
            EXPECT_LE(worst, 1);
            EXPECT_LT(mean, 0.05);
            RecordProperty("mean_abs_diff_" + name, std::to_string(mean));
        }
    }
}

TEST(Yuv420, ThreadsSplitTheRowsWithoutChangingThePicture) {
    // 321 chroma rows: no band count divides them evenly, and bands meet at every kind of row.
    const int w = 360, h = 642;
    std::vector<std::uint8_t> rgba = picture(w, h, 0, 7);
    RgbaImage src{rgba.data(), std::ptrdiff_t(w) * 4, w, h};
    Planes one = ours(src, 1);
    for (int threads : {2, 3, 4, 7}) {
        SCOPED_TRACE(threads);
        fw::media::Yuv420Converter converter(threads);
        Planes many(w, h);
        for (int round = 0; round < 3; ++round) {  // the helpers wake again for later frames
            std::fill(many.y.begin(), many.y.end(), 0);
            converter.convert(src, many.image());
            EXPECT_EQ(many.y, one.y);
            EXPECT_EQ(many.u, one.u);
            EXPECT_EQ(many.v, one.v);
        }
    }
}

}  // namespace
