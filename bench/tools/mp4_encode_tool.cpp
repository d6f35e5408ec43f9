// Helper of bench/mp4_encode.sh: the same in-memory frames and voice track, either recorded
// through fw::Mp4Recorder or written raw for the ffmpeg command line.
//   mp4_encode_tool ours OUT.mp4        record 601 frames + 10 s mono 44100 Hz into OUT.mp4
//   mp4_encode_tool frames              raw RGBA frames on stdout
//   mp4_encode_tool audio OUT.raw       the voice track as raw 32-bit float samples
// Size, frame count, bit rate, preset and threads come from the environment the script sets.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/scene/engine.h"
#include "framework/core/log.h"
#include "framework/media/mp4_recorder.h"

namespace {

int env(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

const int kWidth = env("MP4_WIDTH", 1080);
const int kHeight = env("MP4_HEIGHT", 1920);
const int kFrames = env("MP4_FRAMES", 601);
const int kRate = 44100;

// A moving pattern with some structure, so the encoder does real work.
void generate(std::uint8_t* rgba, int stride, int k) {
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(rgba + std::size_t(y) * stride);
        std::uint32_t g = std::uint32_t((y + 2 * k) & 0xFF) << 8;
        std::uint32_t b = std::uint32_t(((y >> 3) ^ k) & 0xFF) << 16;
        for (int x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | b | g | std::uint32_t((x + 3 * k) & 0xFF);
    }
}

std::vector<float> voice() {
    std::vector<float> s(std::size_t(kRate) * 10);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.4f * std::sin(float(i) * 0.0627f) * std::sin(float(i) * 0.0003f);
    return s;
}

bool writeAll(int fd, const void* data, std::size_t n) {
    auto* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

int ours(const char* out) {
    fw::discardLog();
    fw::Engine engine;
    fw::Mp4Recorder::Settings s;
    s.width = kWidth;
    s.height = kHeight;
    s.frameRate = 60;
    s.audioRate = kRate;
    s.audioChannels = 1;
    s.videoBitRate = 15000000;
    s.keyFrameInterval = 3;
    s.path = out;
    if (const char* p = std::getenv("MP4_PRESET")) s.preset = p;
    s.threads = env("MP4_THREADS", 0);
    std::string error = "not completed";
    auto rec = fw::Mp4Recorder::create(engine, s, [&](const std::string&, const std::string& e) { error = e; });
    if (!rec) return 1;
    std::vector<float> track = voice();
    const int n = kRate * 10 / 600;
    std::int64_t stamp = 0;
    for (int k = 1; k <= kFrames; ++k) {
        fw::VideoFrame* f = rec->acquireFrame();
        if (!f) break;
        generate(f->pixels.data(), f->stride, k);
        stamp += 16666666;
        if (k + 1 <= 600) rec->commitSamples(std::span<const float>(track.data() + std::size_t(k - 1) * n, n), stamp);
        rec->commitFrame(*f, stamp);
    }
    rec->finish();
    rec.reset();
    fw::Mp4Recorder::waitForAll(engine, 600.0);
    engine.step(1.0f / 60);
    if (!error.empty()) std::fprintf(stderr, "mp4_encode_tool: %s\n", error.c_str());
    return error.empty() ? 0 : 1;
}

int frames() {
    std::vector<std::uint8_t> frame(std::size_t(kWidth) * kHeight * 4);
    for (int k = 1; k <= kFrames; ++k) {
        generate(frame.data(), kWidth * 4, k);
        if (!writeAll(1, frame.data(), frame.size())) return 1;
    }
    return 0;
}

int audio(const char* out) {
    // The same 599 sixtieths of the track that the recorder gets.
    std::vector<float> track = voice();
    track.resize(std::size_t(599) * (kRate * 10 / 600));
    FILE* f = std::fopen(out, "wb");
    if (!f) return 1;
    bool ok = std::fwrite(track.data(), sizeof(float), track.size(), f) == track.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "ours" && argc > 2) return ours(argv[2]);
    if (mode == "frames") return frames();
    if (mode == "audio" && argc > 2) return audio(argv[2]);
    std::fprintf(stderr, "usage: mp4_encode_tool ours OUT.mp4 | frames | audio OUT.raw\n");
    return 2;
}
