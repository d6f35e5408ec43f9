// Rendered videos read back by other tools. The editor, driven by a script offscreen, renders a
// Quarter video with a take and names it: ffprobe reads H.264 of the size at 60 fps with 601
// frames and AAC mono of 9.983 s, and its thumbnail is a 100x100 RGB PNG of frame 300 (the
// logo included). `vantrel render` makes the same kind of file from an animation with moving
// keys through the recording camera, rounds an odd size down to even, and refuses bad
// arguments, a damaged file and an unreadable take leaving nothing behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/audio/audio_clip.h"
#include "framework/core/files.h"
#include "framework/media/wav.h"
#include "framework/render/texture.h"
#include "tests/video_probe.h"

namespace {

namespace fs = std::filesystem;
namespace files = fw::files;

// Drives the app binary and the ffmpeg tools through shell commands, then judges the files they
// leave behind. Each test owns a Work folder, fills it with a generated take and other inputs,
// runs the editor script or the render command there, and passes the resulting video to
// expectVideo. Commands run one after another, since later ones read what earlier ones wrote. Only
// standard output is collected, so a caller that wants error messages adds 2>&1 to its command.
std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    // When the pipe cannot be opened, the status is left as the caller set it.
    if (!p) return out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int s = pclose(p);
    // An end by signal gives -1, which matches none of the exit codes the tests expect.
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

using vantrel::testing::probeStream;

// The frame count of 601 covers indices 0 to 600, so frame 300 is the middle one.
void expectVideo(const std::string& file, int w, int h, bool sound) {
    auto v = probeStream(file, "v:0");
    EXPECT_EQ(v["codec_name"], "h264") << file;
    EXPECT_EQ(v["width"], std::to_string(w));
    EXPECT_EQ(v["height"], std::to_string(h));
    EXPECT_EQ(v["r_frame_rate"], "60/1");
    EXPECT_EQ(v["nb_read_frames"], "601");
    auto a = probeStream(file, "a:0");
    // Emptiness is tested before any field is looked up, because a lookup with [] could itself add
    // an entry.
    if (!sound) {
        EXPECT_TRUE(a.empty());
        return;
    }
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["sample_rate"], "44100");
    EXPECT_EQ(a["channels"], "1");
    // The tolerance is a little more than one AAC frame, 1024 / 44100 = 0.023 s. A missing
    // duration reads as 0 and fails.
    EXPECT_NEAR(std::atof(a["duration"].c_str()), 9.983, 0.03);
}

// Owns a temporary folder and deletes it with everything in it on destruction, so a copy of this
// object would delete the folder under the other.
struct Work {
    fs::path dir;
    Work() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string.
        std::string t = (fs::temp_directory_path() / "vantrel-video-gl-XXXXXX").string();
        dir = ::mkdtemp(t.data());
    }
    ~Work() { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    // Runs the app offscreen on a data folder of its own with a script.
    int app(const std::string& data, const std::string& script, const std::string& size) {
        // Each call overwrites the same script.txt, which lies beside the data folder and so shows
        // up in entries().
        files::writeAtomic(at("script.txt"), script);
        int status = 0;
        run("EGL_PLATFORM=surfaceless VANTREL_DATA_DIR='" + data + "' " + VANTREL_BINARY +
                " --character Tilbo --offscreen --size " + size + " --script '" + at("script.txt") + "' 2>&1",
            &status);
        return status;
    }
    // Writes 441,000 mono samples at 44,100 Hz, which is 10 s of a quiet sine: 0.06 radians a
    // sample is about 421 Hz.
    void take(const std::string& path) {
        auto clip = fw::AudioClip::create("take", 441000, 1, 44100);
        for (int k = 0; k < 441000; ++k) clip->setSample(k, 0.3f * std::sin(static_cast<float>(k) * 0.06f));
        ASSERT_TRUE(fw::wav::write(path, *clip));
    }
    // Lists the top level only, in whatever order the file system gives, so callers sort before
    // comparing.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        return out;
    }
};
const char* kOpen = "wait 30\npress InfoClose\nwait 30\n";

TEST(VideoFiles, TheEditorsQuarterVideoAndItsThumbnailShowFrame300) {
    Work w;
    const std::string data = w.at("data");
    fs::create_directories(data);
    // The take must be on disk before the app starts, since the script picks it from the
    // recordings list.
    w.take(files::join(data, "take.wav"));
    // The take is chosen before the video is created, so that there is sound to put in it, and the
    // name is typed only after the long wait that follows the answer.
    const std::string script =
        std::string(kOpen) +
        "press More\nwait 20\npress Microphone\nwait 30\npress recordingsListItems_0\nwait 5\n"
        "press Microphone\nwait 30\npress Video\nwait 30\npress CreateVideo\nwait 30\n"
        "press QuarterResolution\nwait 2\nanswer \"Create Video\"\nwait 700\n"
        "type clip1\npress VideoNameConfirm\nwait 30\n";
    ASSERT_EQ(w.app(data, script, "720x1280"), 0);
    const std::string video = files::join(data, "clip1.mov"), thumb = files::join(data, "clip1.png");
    ASSERT_TRUE(files::exists(video));
    // A quarter of 720x1280 on each side is 180x320.
    expectVideo(video, 180, 320, true);

    auto png = files::readAll(thumb);
    ASSERT_TRUE(png);
    fw::Texture2D t(2, 2);
    ASSERT_TRUE(t.loadImage({reinterpret_cast<const std::uint8_t*>(png->data()), png->size()}));
    EXPECT_EQ(t.width(), 100);
    EXPECT_EQ(t.height(), 100);
    EXPECT_EQ(t.format(), fw::TextureFormat::RGB8);
    // In a PNG, the signature, the chunk header, the width and the height fill the first 24 bytes;
    // bit depth and colour type follow.
    EXPECT_EQ(png->substr(24, 2), std::string("\x08\x02", 2)) << "8-bit RGB";
    // Frame index 300, scaled as the thumbnail is, differs from it by little in every channel.
    std::string raw = run("ffmpeg -v error -i '" + video +
                          "' -vf \"select=eq(n\\,300),scale=100:100:flags=bilinear\" -vframes 1 -f rawvideo "
                          "-pix_fmt rgb24 -");
    // Guards the indexing below. Error text is not redirected into this output, where it would mix
    // with the pixels.
    ASSERT_EQ(raw.size(), 100u * 100u * 3u);
    double diff[3] = {0, 0, 0};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            fw::Color32 c = t.getPixel32(x, 99 - y);  // texture rows run bottom to top
            // Plain char may be signed, and a channel of 200 would then read as -56.
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&raw[(y * 100 + x) * 3]);
            diff[0] += std::abs(c.r - p[0]);
            diff[1] += std::abs(c.g - p[1]);
            diff[2] += std::abs(c.b - p[2]);
        }
    // Each sum is averaged over the 10,000 pixels, so a channel may be off by 6 of 255 levels on
    // average.
    for (double d : diff) EXPECT_LE(d / 10000.0, 6.0);
}

TEST(VideoFiles, RenderCommandMakesTheVideoAndRefusesWhatItCannotUse) {
    Work w;
    // The editor gets a subfolder for its data, which keeps its own files out of the listing
    // checked at the end.
    const std::string rest = w.at("rest");
    fs::create_directories(rest);
    ASSERT_EQ(w.app(rest,
                    std::string(kOpen) +
                        "press More\nwait 20\npress SaveLoad\nwait 20\npress SaveNew\nwait 20\ntype rest\n"
                        "press SaveNameConfirm\nwait 5\n",
                    "640x480"),
              0);
    const std::string moving = w.at("moving.vtm");
    // Turns the rest pose just saved by the editor into the animation that the render commands
    // below use.
    ASSERT_EQ(std::system(("python3 '" VANTREL_TEST_SOURCE_DIR "/../bench/tools/moving_animation.py' '" +
                           files::join(rest, "rest.vtm") + "' '" + moving + "'")
                              .c_str()),
              0);
    w.take(w.at("take.wav"));
    // The JSON stops where a value is due, so it cannot be parsed.
    files::writeAtomic(w.at("damaged.vtm"), "{\"Name\":\"Tilbo\",\"Curves\":");
    files::writeAtomic(w.at("noise.wav"), "not a sound");
    const std::string bin = std::string("EGL_PLATFORM=surfaceless ") + VANTREL_BINARY + " render ";

    int status = -1;
    // The height of 291 is odd, and the check below expects 290.
    std::string said = run(bin + "'" + moving + "' --audio '" + w.at("take.wav") + "' --size 160x291 -o '" +
                               w.at("out.mp4") + "' 2>&1",
                           &status);
    ASSERT_EQ(status, 0) << said;
    expectVideo(w.at("out.mp4"), 160, 290, true);

    // Exit status 2 stands for arguments that cannot be used, including a missing output; 1 stands
    // for a file that cannot be read or written.
    struct Refusal {
        std::string args;
        int status;
    } refusals[] = {{"'" + moving + "' --size 10x10 -o '" + w.at("bad.mp4") + "'", 2},
                    {"'" + moving + "' --size 300 -o '" + w.at("bad.mp4") + "'", 2},
                    {"'" + moving + "' --character Nobody -o '" + w.at("bad.mp4") + "'", 2},
                    {"'" + moving + "'", 2},
                    {"'" + w.at("damaged.vtm") + "' -o '" + w.at("bad.mp4") + "'", 1},
                    {"'" + moving + "' --audio '" + w.at("noise.wav") + "' -o '" + w.at("bad.mp4") + "'", 1},
                    {"'" + moving + "' -o '" + w.at("missing/bad.mp4") + "'", 1}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.args);
        said = run(bin + r.args + " 2>&1", &status);
        EXPECT_EQ(status, r.status) << said;
        // The prefix shows that the command itself reported the refusal.
        EXPECT_NE(said.find("vantrel render: "), std::string::npos) << said;
        // Checked after each run, because most of the cases share this output name.
        EXPECT_FALSE(files::exists(w.at("bad.mp4")));
    }
    std::vector<std::string> left = w.entries();
    std::sort(left.begin(), left.end());
    // The exact list also catches leftovers under other names, such as a partial file or a newly
    // made "missing" folder.
    EXPECT_EQ(left, (std::vector<std::string>{"damaged.vtm", "moving.vtm", "noise.wav", "out.mp4", "rest",
                                              "script.txt", "take.wav"}));
}

}  // namespace
