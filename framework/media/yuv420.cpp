/*
 * Converts RGBA images to planar YUV 4:2:0 in integer arithmetic, over a range of chroma rows or
 * over a whole image shared among lasting threads. Each chroma row yields two luma rows and blends
 * four rows of pair chroma, kept in a per-thread scratch buffer that slides down the image. The
 * converter publishes a job under its mutex by raising a generation counter, converts one band
 * itself and waits until no helper is pending. The pixel memory belongs to the caller and must
 * stay valid until convert returns.
 */
#include "framework/media/yuv420.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace fw::media {

namespace {

// The masks below take red from a word's low byte, which matches R, G, B, A order in memory only
// on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// BT.601 limited range in 15-bit fixed point: 219/255 of the luma weights, 224/255 of the
// chroma ones; each chroma row of weights sums to zero, so grey stays at 128.
constexpr int kRY = 8414, kGY = 16519, kBY = 3208;
constexpr int kRU = -4857, kGU = -9535, kBU = 14392;
constexpr int kRV = 14392, kGV = -12052, kBV = -2340;

// Luma with six fraction bits (offset 16 included), then rounded to eight bits.
inline std::uint8_t luma(std::uint32_t p) {
    const int r = int(p & 0xFF), g = int((p >> 8) & 0xFF), b = int((p >> 16) & 0xFF);
    // The shift by 9 turns 15 fraction bits into 6, and 1 << 8 is half of the dropped part. White
    // sums to 28141 * 255, which gives 15040 here and 235 after the last shift; black gives 1024
    // and then 16.
    const int y = (kRY * r + kGY * g + kBY * b + (32 << 14) + (1 << 8)) >> 9;
    return std::uint8_t((y + 32) >> 6);
}

// The chroma of two neighbouring pixels with six fraction bits (offset 128 included).
inline void chromaPair(std::uint32_t p0, std::uint32_t p1, std::int32_t& u, std::int32_t& v) {
    // The two pixels are summed, not averaged; the extra factor of two is why the offset is 256
    // and the shift 10. Grey gives 8192, which is 128 * 64. The offset outweighs the most negative
    // sum, so the shifts work on positive numbers.
    const int r = int(p0 & 0xFF) + int(p1 & 0xFF);
    const int g = int((p0 >> 8) & 0xFF) + int((p1 >> 8) & 0xFF);
    const int b = int((p0 >> 16) & 0xFF) + int((p1 >> 16) & 0xFF);
    u = (kRU * r + kGU * g + kBU * b + (256 << 15) + (1 << 9)) >> 10;
    v = (kRV * r + kGV * g + kBV * b + (256 << 15) + (1 << 9)) >> 10;
}

// Blocks of a fixed length let the compiler turn the loops into vector code; the tails go
// through the same per-pixel steps.
constexpr int kBlock = 16;

// Two versions are built, and the one suited to the processor is chosen at run time. __restrict is
// a promise that the rows do not overlap, which callers must keep.
[[gnu::target_clones("avx2", "default")]] void lumaRow(const std::uint8_t* __restrict rgba,
                                                       std::uint8_t* __restrict y, int width) {
    int x = 0;
    for (; x + kBlock <= width; x += kBlock) {
        std::uint32_t px[kBlock];
        // Copied because the byte pointer need not be aligned for 32-bit words.
        std::memcpy(px, rgba + std::size_t(x) * 4, sizeof px);
        for (int i = 0; i < kBlock; ++i) y[x + i] = luma(px[i]);
    }
    for (; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, rgba + std::size_t(x) * 4, 4);
        y[x] = luma(p);
    }
}

[[gnu::target_clones("avx2", "default")]] void chromaRow(const std::uint8_t* __restrict rgba,
                                                         std::int32_t* __restrict u,
                                                         std::int32_t* __restrict v, int halfWidth) {
    int x = 0;
    for (; x + kBlock <= halfWidth; x += kBlock) {
        std::uint32_t px[2 * kBlock];
        // x counts pixel pairs, hence 8 bytes per step.
        std::memcpy(px, rgba + std::size_t(x) * 8, sizeof px);
        for (int i = 0; i < kBlock; ++i) chromaPair(px[2 * i], px[2 * i + 1], u[x + i], v[x + i]);
    }
    for (; x < halfWidth; ++x) {
        std::uint32_t p[2];
        std::memcpy(p, rgba + std::size_t(x) * 8, 8);
        chromaPair(p[0], p[1], u[x], v[x]);
    }
}

// Rows 2y-1, 2y, 2y+1, 2y+2 weighted 1:3:3:1, rounded to eight bits.
[[gnu::target_clones("avx2", "default")]] void verticalRow(const std::int32_t* __restrict a,
                                                           const std::int32_t* __restrict b,
                                                           const std::int32_t* __restrict c,
                                                           const std::int32_t* __restrict d,
                                                           std::uint8_t* __restrict out, int halfWidth) {
    // The weights add up to 8, three bits on top of the six fraction bits, so the shift is 9 and
    // 256 rounds. Four rows of 8192 give 65536 + 256, which shifts to 128.
    int x = 0;
    for (; x + kBlock <= halfWidth; x += kBlock)
        for (int i = x; i < x + kBlock; ++i)
            out[i] = std::uint8_t((a[i] + 3 * (b[i] + c[i]) + d[i] + 256) >> 9);
    for (; x < halfWidth; ++x) out[x] = std::uint8_t((a[x] + 3 * (b[x] + c[x]) + d[x] + 256) >> 9);
}

}  // namespace

void rgbaToYuv420Rows(const RgbaImage& src, const Yuv420Image& dst, int chromaBegin, int chromaEnd) {
    const int width = src.width & ~1, height = src.height & ~1;
    const int half = width / 2;
    chromaBegin = std::max(chromaBegin, 0);
    chromaEnd = std::min(chromaEnd, height / 2);
    // Also keeps an empty image away from the clamp below, whose upper bound would be -1.
    if (half <= 0 || chromaBegin >= chromaEnd) return;
    // Row -1 reads row 0 and row `height` reads the last one. The height is already even, so a
    // dropped odd row never leaks into the chroma.
    auto row = [&](int r) { return src.top + std::clamp(r, 0, height - 1) * src.stride; };

    // Four rows of pair chroma (U then V), rotated as the chroma row moves down by two rows.
    thread_local std::vector<std::int32_t> scratch;
    // Four U rows and four V rows of `half` values: a width of 1920 needs 960 * 8 = 7680. Being
    // thread_local, it is not shared between bands and keeps its memory between frames.
    scratch.resize(std::size_t(half) * 8);
    std::int32_t* u[4];
    std::int32_t* v[4];
    for (int i = 0; i < 4; ++i) {
        u[i] = scratch.data() + std::size_t(half) * std::size_t(i);
        v[i] = scratch.data() + std::size_t(half) * std::size_t(4 + i);
    }
    // Fills the two upper slots from the source itself, so a band needs nothing from the band
    // above it.
    chromaRow(row(2 * chromaBegin - 1), u[0], v[0], half);
    chromaRow(row(2 * chromaBegin), u[1], v[1], half);
    for (int cy = chromaBegin; cy < chromaEnd; ++cy) {
        chromaRow(row(2 * cy + 1), u[2], v[2], half);
        chromaRow(row(2 * cy + 2), u[3], v[3], half);
        lumaRow(row(2 * cy), dst.plane[0] + std::ptrdiff_t(2 * cy) * dst.stride[0], width);
        lumaRow(row(2 * cy + 1), dst.plane[0] + std::ptrdiff_t(2 * cy + 1) * dst.stride[0], width);
        verticalRow(u[0], u[1], u[2], u[3], dst.plane[1] + std::ptrdiff_t(cy) * dst.stride[1], half);
        verticalRow(v[0], v[1], v[2], v[3], dst.plane[2] + std::ptrdiff_t(cy) * dst.stride[2], half);
        // Rows 2cy+1 and 2cy+2 become the two upper rows of the next step, and the old ones are
        // overwritten, so each step computes only two new chroma rows.
        std::swap(u[0], u[2]);
        std::swap(u[1], u[3]);
        std::swap(v[0], v[2]);
        std::swap(v[1], v[3]);
    }
}

// Indices start at 1 because band 0 belongs to the thread that calls convert.
Yuv420Converter::Yuv420Converter(int threads) {
    for (int i = 1; i < threads; ++i) helpers_.emplace_back([this, i] { helper(i); });
}

Yuv420Converter::~Yuv420Converter() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a helper about to sleep cannot miss it.
        stop_ = true;
    }
    start_.notify_all();
    for (auto& t : helpers_) t.join();
}

void Yuv420Converter::band(int index) {
    const int rows = (src_.height & ~1) / 2, n = threads();
    // Neighbouring bands compute their shared border with the same formula, so no row is skipped
    // or done twice: 540 rows over 7 threads start with 0..77 and end with 462..540. The product
    // is 64-bit to avoid overflow.
    rgbaToYuv420Rows(src_, dst_, int(std::int64_t(rows) * index / n),
                     int(std::int64_t(rows) * (index + 1) / n));
}

void Yuv420Converter::helper(int index) {
    // Matches the initial generation_, so a helper that starts late still sees the first job as
    // new.
    std::uint64_t seen = 0;
    while (true) {
        {
            std::unique_lock lock(mutex_);
            start_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
        }
        // Runs without the lock: src_ and dst_ stay unchanged until every helper has counted
        // itself off.
        band(index);
        std::lock_guard lock(mutex_);
        if (--pending_ == 0) done_.notify_one();
    }
}

void Yuv420Converter::convert(const RgbaImage& src, const Yuv420Image& dst) {
    if (helpers_.empty()) {
        rgbaToYuv420Rows(src, dst, 0, src.height / 2);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        src_ = src;
        dst_ = dst;
        // Set together with the generation in one locked step, so no helper can count down a stale
        // value.
        pending_ = int(helpers_.size());
        ++generation_;
    }
    start_.notify_all();
    band(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
}

}  // namespace fw::media
