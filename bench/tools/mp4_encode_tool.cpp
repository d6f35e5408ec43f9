// Helper of bench/mp4_encode.sh: the same in-memory frames and voice track, either recorded
// through fw::Mp4Recorder or written raw for the ffmpeg command line.
//   mp4_encode_tool ours OUT.mp4        record 601 frames + 10 s mono 44100 Hz into OUT.mp4
//   mp4_encode_tool ours OUT.mp4 RAW    the same from the raw frames in RAW (a file on a memory
//                                       file system, mapped with every page present); prints the
//                                       seconds spent mapping and unmapping it, which the script
//                                       takes off the process's time
//   mp4_encode_tool frames [RAW]        raw RGBA frames on stdout, or into RAW
//   mp4_encode_tool audio OUT.raw       the voice track as raw 32-bit float samples
// Size, frame count, bit rate, preset and threads come from the environment the script sets.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/log.h"
#include "framework/media/mp4_recorder.h"
#include "framework/scene/engine.h"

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
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.4f * std::sin(float(i) * 0.0627f) * std::sin(float(i) * 0.0003f);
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

// The raw frames of `frames RAW`, mapped with every page present.
const std::uint8_t* mapFrames(const char* raw) {
    const std::size_t size = std::size_t(kWidth) * kHeight * 4 * kFrames;
    int fd = ::open(raw, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || std::size_t(st.st_size) != size) {
        std::fprintf(stderr, "mp4_encode_tool: %s is not %zu bytes of frames\n", raw, size);
        return nullptr;
    }
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    ::close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(p);
}

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

int ours(const char* out, const char* raw) {
    const std::size_t frameBytes = std::size_t(kWidth) * kHeight * 4;
    auto mapStart = std::chrono::steady_clock::now();
    const std::uint8_t* source = nullptr;
    if (raw && !(source = mapFrames(raw))) return 1;
    double untimed = since(mapStart);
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
    auto rec =
        fw::Mp4Recorder::create(engine, s, [&](const std::string&, const std::string& e) { error = e; });
    if (!rec) return 1;
    std::vector<float> track = voice();
    const int n = kRate * 10 / 600;
    std::int64_t stamp = 0;
    for (int k = 1; k <= kFrames; ++k) {
        fw::VideoFrame* f = rec->acquireFrame();
        if (!f) break;
        if (source)
            std::memcpy(f->pixels.data(), source + frameBytes * std::size_t(k - 1), frameBytes);
        else
            generate(f->pixels.data(), f->stride, k);
        stamp += 16666666;
        if (k <= std::min(kFrames - 2, 600))
            rec->commitSamples(std::span<const float>(track.data() + std::size_t(k - 1) * n, n), stamp);
        rec->commitFrame(*f, stamp);
    }
    rec->finish();
    rec.reset();
    fw::Mp4Recorder::waitForAll(engine, 600.0);
    engine.step(1.0f / 60);
    if (!error.empty()) std::fprintf(stderr, "mp4_encode_tool: %s\n", error.c_str());
    if (source) {
        auto unmapStart = std::chrono::steady_clock::now();
        ::munmap(const_cast<std::uint8_t*>(source), frameBytes * std::size_t(kFrames));
        untimed += since(unmapStart);
        std::printf("%.3f\n", untimed);
    }
    return error.empty() ? 0 : 1;
}

int frames(const char* raw) {
    int fd = raw ? ::open(raw, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : 1;
    if (fd < 0) return 1;
    std::vector<std::uint8_t> frame(std::size_t(kWidth) * kHeight * 4);
    bool ok = true;
    for (int k = 1; k <= kFrames && ok; ++k) {
        generate(frame.data(), kWidth * 4, k);
        ok = writeAll(fd, frame.data(), frame.size());
    }
    if (raw) ok = ::close(fd) == 0 && ok;
    return ok ? 0 : 1;
}

int audio(const char* out) {
    // The same sixtieths of the track that the recorder gets (599 of 601 frames).
    std::vector<float> track = voice();
    track.resize(std::size_t(std::clamp(kFrames - 2, 0, 600)) * (kRate * 10 / 600));
    FILE* f = std::fopen(out, "wb");
    if (!f) return 1;
    bool ok = std::fwrite(track.data(), sizeof(float), track.size(), f) == track.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "ours" && argc > 2) return ours(argv[2], argc > 3 ? argv[3] : nullptr);
    if (mode == "frames") return frames(argc > 2 ? argv[2] : nullptr);
    if (mode == "audio" && argc > 2) return audio(argv[2]);
    std::fprintf(stderr, "usage: mp4_encode_tool ours OUT.mp4 [RAW] | frames [RAW] | audio OUT.raw\n");
    return 2;
}
