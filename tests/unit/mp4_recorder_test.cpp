/*
 * Records synthetic frames and sound to MP4 files and inspects the results with the ffprobe and
 * ffmpeg command line tools, which must be on the path. Each recording follows the same course:
 * acquire a frame, fill it, commit sound and picture with a time stamp in nanoseconds, then
 * finish. Recording supplies a temporary data folder, an engine and a callback that stores the
 * outcome; its complete() waits for the background work and steps the engine once to receive that
 * callback. Refused settings, dropped frames, abandoned recordings and failing writes are covered
 * too.
 */
#include "framework/media/mp4_recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/files.h"
#include "framework/scene/engine.h"

namespace {

namespace fs = std::filesystem;

// Returns the standard output of a shell command; error output and the exit status are not
// captured. Appending by byte count keeps zero bytes, which the raw picture data read by one test
// may contain. The result is empty when the command cannot be started.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
}

// key=value lines of one stream ("v:0" or "a:0"); empty when the stream does not exist.
std::map<std::string, std::string> probeStream(const std::string& file, const std::string& stream) {
    std::map<std::string, std::string> kv;
    // The path is put between single quotes for the shell, so it must not contain one itself.
    std::istringstream in(
        run("ffprobe -v error -select_streams " + stream +
            " -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels,duration"
            " -of default=nw=1 '" +
            file + "'"));
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    return kv;
}

// Presentation times in seconds, in ascending order. Packets are listed in the order they are
// stored, which differs from the order of display when the encoder reorders frames, hence the
// sort.
std::vector<double> videoPacketTimes(const std::string& file) {
    std::vector<double> t;
    std::istringstream in(
        run("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" + file + "'"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) t.push_back(std::stod(line));
    std::sort(t.begin(), t.end());
    return t;
}

// Points the persistent data directory at a fresh folder for one test, then puts it back.
struct DataDir {
    // Initialised before the constructor body runs, which then clears whatever an earlier process
    // with the same id left behind.
    fs::path dir = fs::temp_directory_path() / ("vantrel_mp4_" + std::to_string(getpid()));
    std::string old;
    // Tells a variable that was unset from one that was set to an empty string, so the destructor
    // can restore either state.
    bool had = false;
    DataDir() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The value is copied before setenv() runs, because the pointer from getenv() may no
        // longer be valid afterwards.
        if (const char* d = std::getenv("VANTREL_DATA_DIR")) had = true, old = d;
        setenv("VANTREL_DATA_DIR", dir.c_str(), 1);
    }
    ~DataDir() {
        if (had)
            setenv("VANTREL_DATA_DIR", old.c_str(), 1);
        else
            unsetenv("VANTREL_DATA_DIR");
        fs::remove_all(dir);
    }
};

// Member order matters: data comes first, so the variable points at the fresh folder before the
// engine is built and is put back only after the engine is gone. The reference dir depends on the
// same order.
struct Recording {
    DataDir data;
    const fs::path& dir = data.dir;
    fw::Engine engine;
    int calls = 0;
    std::string path, error;

    // The callback keeps a pointer to this object, so the Recording must outlive any delivery.
    fw::Mp4Recorder::Completion done() {
        return [this](const std::string& p, const std::string& e) {
            ++calls;
            path = p;
            error = e;
        };
    }
    // Waits for the background work, then one frame delivers the callback.
    void complete() {
        ASSERT_TRUE(fw::Mp4Recorder::waitForAll(engine, 120.0));
        EXPECT_EQ(calls, 0);  // only delivered on the main thread, in a frame
        engine.step(1.0f / 60);
        EXPECT_EQ(calls, 1);
    }
    // Counts regular files directly in the folder, so a leftover temporary file shows up as well
    // as a finished video.
    int filesInDir() const {
        int n = 0;
        for (auto& e : fs::directory_iterator(dir)) n += e.is_regular_file();
        return n;
    }
};

// Gives each frame a different picture by shifting red and blue with k. The values wrap at 256:
// for k = 100, blue is 300 - 256 = 44.
void fill(fw::VideoFrame& f, int k) {
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            std::uint8_t* p = f.row(y) + 4 * x;
            p[0] = std::uint8_t(x + k), p[1] = std::uint8_t(y), p[2] = std::uint8_t(k * 3), p[3] = 255;
        }
}

// The rendering loop of the editor: 601 frames 16666666 ns apart from 16666666 ns on, and 599
// chunks of 1/60 s of a 44100 Hz mono track with the stamps of their frames.
TEST(Mp4Recorder, TenSecondVideoWithVoiceHasExactFramesAndAudio) {
    Recording r;
    auto rec = fw::Mp4Recorder::create(r.engine, 270, 480, 60, 44100, 1, r.done(), 15000000, 3);
    ASSERT_NE(rec, nullptr);
    std::vector<float> chunk(735);
    std::int64_t stamp = 0;
    for (int k = 1; k <= 601; ++k) {
        fw::VideoFrame* f = rec->acquireFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->width, 270);
        fill(*f, k);
        // A square wave of 50 samples up and 50 down, 441 Hz at this rate. The index counts from
        // the start of the recording, so the wave continues across chunks.
        for (int m = 0; m < 735; ++m) chunk[m] = 0.3f * float(((k - 1) * 735 + m) % 100 < 50 ? 1 : -1);
        stamp += 16666666;
        // True up to k = 599, so the last two frames come without sound and the audio ends before
        // the video.
        if (k + 1 <= 600) {
            ASSERT_TRUE(rec->commitSamples(chunk, stamp));
        }
        ASSERT_TRUE(rec->commitFrame(*f, stamp));
        r.engine.step(1.0f / 60);
    }
    // Read now, because the recorder is released before the result is compared.
    std::string expectedPath = rec->path();
    rec->finish();
    rec.reset();  // the editor drops it at once; the file still completes
    r.complete();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.path, expectedPath);
    std::string name = fs::path(r.path).filename().string();
    EXPECT_TRUE(
        std::regex_match(name, std::regex(R"(recording_\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2}_\d{3}\.mp4)")))
        << name;
    EXPECT_EQ(fs::path(r.path).parent_path(), r.dir);
    EXPECT_EQ(r.filesInDir(), 1);  // no temporary file left

    auto v = probeStream(r.path, "v:0");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "270");
    EXPECT_EQ(v["height"], "480");
    EXPECT_EQ(v["r_frame_rate"], "60/1");
    auto times = videoPacketTimes(r.path);
    ASSERT_EQ(times.size(), 601u);
    EXPECT_NEAR(times.front(), 0.0, 1e-6);
    // The first stamp, 16666666 ns, becomes time zero. The last frame is 600 intervals later: 600
    // * 16666666 ns = 9.9999996 s, within the tolerance of 10.
    EXPECT_NEAR(times.back(), 10.0, 1e-6);
    auto a = probeStream(r.path, "a:0");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "1");
    EXPECT_NEAR(std::stod(a["duration"]), 599.0 * 735 / 44100, 0.001);  // 9.983 s
}

TEST(Mp4Recorder, AudioAndSizeVariants) {
    // The expected values are text because they are compared with what ffprobe prints.
    struct Case {
        int width, height, rate, channels;
        const char* expectWidth;
        const char* expectHeight;
        const char* expectRate;  // "" for no audio stream
    };
    const Case cases[] = {
        {64, 48, 0, 0, "64", "48", ""},           // no recording: no audio stream
        {81, 45, 22050, 1, "80", "44", "22050"},  // odd size: cropped to even; 367.5 samples per frame
        {64, 48, 44000, 2, "64", "48", "44100"},  // a rate AAC does not take is resampled
        {64, 48, 6000, 1, "64", "48", "7350"},
    };
    for (const Case& c : cases) {
        // A new Recording for each case: complete() expects that no callback has arrived before
        // it.
        Recording r;
        auto rec = fw::Mp4Recorder::create(r.engine, c.width, c.height, 60, c.rate, c.channels, r.done(),
                                           2000000, 3);
        ASSERT_NE(rec, nullptr) << c.width;
        // Whole samples per frame, times the channels. The division truncates: 22050 * 10 / 600
        // gives 367 instead of 367.5, and 44000 Hz stereo gives 733 * 2 = 1466 values.
        int perFrame = c.channels * (c.rate * 10 / 600);
        std::vector<float> chunk(std::size_t(perFrame), 0.1f);
        for (int k = 1; k <= 60; ++k) {
            fw::VideoFrame* f = rec->acquireFrame();
            ASSERT_NE(f, nullptr);
            fill(*f, k);
            // commitSamples() returns false for a recording without an audio stream, so it is
            // called only where there is one.
            if (c.channels) {
                ASSERT_TRUE(rec->commitSamples(chunk, 16666666LL * k));
            }
            ASSERT_TRUE(rec->commitFrame(*f, 16666666LL * k));
        }
        rec->finish();
        r.complete();
        ASSERT_EQ(r.error, "") << c.width;
        auto v = probeStream(r.path, "v:0");
        EXPECT_EQ(v["width"], c.expectWidth);
        EXPECT_EQ(v["height"], c.expectHeight);
        EXPECT_EQ(videoPacketTimes(r.path).size(), 60u);
        auto a = probeStream(r.path, "a:0");
        // A missing stream leaves the map empty, and looking up the key then yields "", which
        // matches the case without sound.
        EXPECT_EQ(a["sample_rate"], std::string(c.expectRate)) << c.rate;
        if (c.channels) {
            EXPECT_EQ(a["channels"], std::to_string(c.channels));
            // The audio holds exactly the samples given, whatever the encoder's rate.
            EXPECT_NEAR(std::stod(a["duration"]), 60.0 * (perFrame / c.channels) / c.rate, 0.002) << c.rate;
        }
    }
}

// GL read-back delivers the bottom row first; the file must still be upright.
TEST(Mp4Recorder, BottomUpFramesAreStoredUpright) {
    Recording r;
    auto rec = fw::Mp4Recorder::create(r.engine, 64, 64, 60, 0, 0, r.done(), 4000000, 1);
    ASSERT_NE(rec, nullptr);
    fw::VideoFrame* f = rec->acquireFrame();
    f->bottomUp = true;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = f->row(y) + 4 * x;
            bool bottomHalf = y < 32;  // memory row 0 is the bottom of the picture
            p[0] = bottomHalf ? 0 : 255, p[1] = 0, p[2] = bottomHalf ? 255 : 0, p[3] = 255;
        }
    ASSERT_TRUE(rec->commitFrame(*f, 0));
    rec->finish();
    r.complete();
    ASSERT_EQ(r.error, "");
    // Decodes the first picture to plain RGB, three bytes per pixel with the top row first: 64 *
    // 64 * 3 = 12288 bytes.
    std::string raw = run("ffmpeg -v error -i '" + r.path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(raw.size(), 64u * 64 * 3);
    auto px = [&](int x, int y) {
        return reinterpret_cast<const unsigned char*>(raw.data()) + (y * 64 + x) * 3;
    };
    // Samples well inside each half, away from the colour edge, with wide limits because the
    // encoding is lossy.
    EXPECT_GT(px(32, 4)[0], 200);  // top: red
    EXPECT_LT(px(32, 4)[2], 60);
    EXPECT_GT(px(32, 60)[2], 200);  // bottom: blue
    EXPECT_LT(px(32, 60)[0], 60);
}

TEST(Mp4Recorder, RefusesBadSettingsAndOutOfOrderFrames) {
    Recording r;
    struct Case {
        int w, h, fps, rate, channels, bitRate;
    };
    // Each case breaks one rule: no width, a height too small, no frame rate, a sample rate
    // without channels, channels without a rate, too many channels, no bit rate. Each must be
    // refused without leaving a file.
    for (Case c :
         {Case{0, 480, 60, 0, 0, 1000000}, Case{270, 1, 60, 0, 0, 1000000}, Case{270, 480, 0, 0, 0, 1000000},
          Case{270, 480, 60, 44100, 0, 1000000}, Case{270, 480, 60, 0, 2, 1000000},
          Case{270, 480, 60, 44100, 9, 1000000}, Case{270, 480, 60, 0, 0, 0}}) {
        EXPECT_EQ(
            fw::Mp4Recorder::create(r.engine, c.w, c.h, c.fps, c.rate, c.channels, r.done(), c.bitRate, 3),
            nullptr);
    }
    EXPECT_EQ(r.filesInDir(), 0);

    auto rec = fw::Mp4Recorder::create(r.engine, 32, 32, 60, 0, 0, r.done(), 1000000, 3);
    ASSERT_NE(rec, nullptr);
    fw::VideoFrame* f = rec->acquireFrame();
    EXPECT_TRUE(rec->commitFrame(*f, 33333333));
    // A refused commit does not use up the frame: this one is offered three times and taken at the
    // third, one 60 fps interval after the first frame.
    f = rec->acquireFrame();
    EXPECT_FALSE(rec->commitFrame(*f, 33333333));  // same frame slot: dropped
    EXPECT_FALSE(rec->commitFrame(*f, 20000000));  // before it: dropped
    EXPECT_TRUE(rec->commitFrame(*f, 50000000));
    EXPECT_FALSE(rec->commitSamples(std::vector<float>(10), 0));  // no audio stream

    // Abandoned without finish(): no callback, no file.
    rec.reset();
    // Background work must be over before the checks, or a late callback or file could go
    // unnoticed.
    ASSERT_TRUE(fw::Mp4Recorder::waitForAll(r.engine, 60.0));
    r.engine.step(1.0f / 60);
    EXPECT_EQ(r.calls, 0);
    EXPECT_EQ(r.filesInDir(), 0);
}

// A full disk mid-recording: the callback reports the error, no partial file is left, nothing hangs.
TEST(Mp4Recorder, ABareFileNameIsWrittenInTheWorkingDirectory) {
    Recording r;
    const fs::path cwd = fs::current_path();
    fs::current_path(r.dir);
    // Only size and path are set; the remaining settings keep their defaults.
    fw::Mp4Recorder::Settings s;
    s.width = 64;
    s.height = 48;
    s.path = "clip.mp4";
    auto rec = fw::Mp4Recorder::create(r.engine, s, r.done());
    ASSERT_NE(rec, nullptr);
    for (int k = 1; k <= 3; ++k) {
        fw::VideoFrame* f = rec->acquireFrame();
        ASSERT_NE(f, nullptr);
        fill(*f, k);
        rec->commitFrame(*f, 16666666LL * k);
    }
    rec->finish();
    r.complete();
    // The working directory belongs to the whole process. It stays on the test folder until the
    // recording is complete, so the relative name keeps its meaning, and is put back before the
    // folder is removed.
    fs::current_path(cwd);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(fs::is_regular_file(r.dir / "clip.mp4"));
}

TEST(Mp4Recorder, WriteFailureIsReportedThroughTheCallback) {
    Recording r;
    // Exceeding the file size limit raises this signal, which ends the process by default. When it
    // is ignored, the write fails with an error instead, and that is the failure under test.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered; with the hard limit unchanged, an ordinary process may raise
    // it again afterwards.
    small.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);

    // At 50 Mbit/s a frame takes roughly 104 kB, so the limit of 262144 bytes would be passed
    // within a few of the 120 frames.
    auto rec = fw::Mp4Recorder::create(r.engine, 320, 240, 60, 0, 0, r.done(), 50000000, 1);
    ASSERT_NE(rec, nullptr);
    // A fixed seed makes the noise the same in every run. The unsigned arithmetic wraps by
    // definition, and the top byte is used as the pixel value.
    unsigned seed = 1;
    for (int k = 1; k <= 120; ++k) {
        fw::VideoFrame* f = rec->acquireFrame();
        if (!f) break;  // the worker has already failed
        for (auto& b : f->pixels)
            b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24);  // incompressible
        // The worker fails at a moment the loop cannot predict, so either a null frame or a
        // refused commit may be the first sign of it.
        if (!rec->commitFrame(*f, 16666666LL * k)) break;
    }
    // Still called after an early break: the error has to arrive through the one completion
    // callback that complete() checks for.
    rec->finish();
    r.complete();
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r.path, "");
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.filesInDir(), 0);
}

}  // namespace
