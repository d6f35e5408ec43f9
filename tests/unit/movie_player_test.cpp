/*
 * Records short films with the MP4 recorder, then checks that the decoder and the player give them
 * back correctly. The grey level of a picture tells which frame it is, so a single pixel is enough
 * to check timing and seeking against levelAt(). The fixture encodes one film with a tone and one
 * without for the whole suite, and the tests put further files of their own in the same folder.
 * Player tests move time by stepping the engine, so an expected position follows from the number
 * of steps.
 */
#include "framework/media/movie_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "framework/audio/audio_mixer.h"
#include "framework/core/files.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/factory.h"
#include "framework/media/movie_decoder.h"
#include "framework/media/mp4_recorder.h"
#include "framework/scene/engine.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

namespace {

namespace fs = std::filesystem;

// Frame k (0-based) of the test movie is grey level 4k; one second at 60 fps with a tone.
int levelAt(double t) {
    // The 1e-9 keeps a product that lands a rounding error below a whole number from falling back
    // to the previous frame. For example 0.51 * 60 = 30.6 gives frame 30 and level 120; times past
    // the end stay on frame 59, level 236.
    return 4 * std::min(59, int(std::floor(t * 60 + 1e-9)));
}

// Returns what the completion callback reported: empty on success, a message on failure, and still
// "pending" if the callback did not run. Comparing the result with "" therefore catches a missing
// callback as well as an error.
std::string makeMovie(fw::Engine& engine, const std::string& path, bool withAudio, int width = 64,
                      int height = 48, int frames = 60) {
    fw::Mp4Recorder::Settings s;
    s.width = width;
    s.height = height;
    s.audioRate = withAudio ? 44100 : 0;
    s.audioChannels = withAudio ? 1 : 0;
    s.videoBitRate = 4000000;
    s.keyFrameInterval = 1;
    s.path = path;
    std::string error = "pending";
    auto rec =
        fw::Mp4Recorder::create(engine, s, [&](const std::string&, const std::string& e) { error = e; });
    // One frame's worth of mono sound: 44100 / 60 = 735 samples.
    std::vector<float> chunk(735);
    for (int k = 0; k < frames; ++k) {
        fw::VideoFrame* f = rec->acquireFrame();
        for (std::size_t i = 0; i < f->pixels.size(); i += 4)
            f->pixels[i] = f->pixels[i + 1] = f->pixels[i + 2] = std::uint8_t(4 * k), f->pixels[i + 3] = 255;
        // The sample index runs on across frames (k * 735 + m), so the tone has no jump where two
        // chunks meet.
        for (int m = 0; m < 735; ++m) chunk[m] = 0.5f * std::sin(float(k * 735 + m) * 0.05f);
        if (withAudio) rec->commitSamples(chunk, 16666666LL * (k + 1));
        rec->commitFrame(*f, 16666666LL * (k + 1));
    }
    rec->finish();
    // The encoding ends in the background, but the callback is delivered by an engine step.
    // Without the step after the wait, error would still read "pending".
    fw::Mp4Recorder::waitForAll(engine, 60.0);
    engine.step(1.0f / 60);
    return error;
}

// Encoding is done once per suite and the paths are shared through static members. The process id
// in the folder name keeps test processes that run at the same time out of each other's files.
struct MovieFixture : ::testing::Test {
    static inline fs::path dir;
    static inline std::string movie, silent;
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("vantrel_movie_" + std::to_string(getpid()));
        fs::create_directories(dir);
        fw::Engine engine;
        movie = (dir / "movie.mp4").string();
        silent = (dir / "silent.mp4").string();
        ASSERT_EQ(makeMovie(engine, movie, true), "");
        ASSERT_EQ(makeMovie(engine, silent, false), "");
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // Reads the red byte of the pixel at column 32, row 24, the middle of a 64x48 picture, so it
    // fits only films of that width. It gives -1, which is no valid level, while the decoder holds
    // no picture.
    static int grey(fw::MovieDecoder& d) {
        const auto& px = d.rgba();
        return px.empty() ? -1 : px[(24 * 64 + 32) * 4];
    }
};

TEST_F(MovieFixture, DecoderShowsTheFrameAtEachTimeForwardAndAfterSeeks) {
    std::string error;
    auto d = fw::MovieDecoder::open(movie, &error);
    ASSERT_NE(d, nullptr) << error;
    EXPECT_EQ(d->width(), 64);
    EXPECT_EQ(d->height(), 48);
    EXPECT_NEAR(d->duration(), 1.0, 0.02);
    // 0.0 and 0.01 lie in the same frame, as do 0.5 and 0.51, so staying on a picture is tested
    // along with moving on. The tolerance of 3 is below the step of 4 between neighbouring frames.
    for (double t : {0.0, 0.01, 0.1, 0.5, 0.51, 0.99}) {
        ASSERT_TRUE(d->advanceTo(t));
        EXPECT_NEAR(grey(*d), levelAt(t), 3) << t;
    }
    // The order jumps back, to the start, forward and back again, so a seek cannot pass by
    // decoding onwards only.
    for (double t : {0.25, 0.0, 0.75, 0.3}) {
        ASSERT_TRUE(d->seek(t));
        EXPECT_NEAR(grey(*d), levelAt(t), 3) << "seek " << t;
    }
    auto clip = d->decodeAudio();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 44100);
    // 60 chunks of 735 samples make 44100. The margin leaves room for about one AAC frame of 1024
    // samples of padding.
    EXPECT_NEAR(clip->samples(), 44100, 1100);
    float peak = 0;
    for (float s : clip->data()) peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, 0.5f, 0.1f);

    auto quiet = fw::MovieDecoder::open(silent);
    ASSERT_NE(quiet, nullptr);
    EXPECT_FALSE(quiet->hasAudio());
    EXPECT_EQ(quiet->decodeAudio(), nullptr);
}

// Frame sizes whose rows are not a whole number of the converter's wide stores (portrait Half
// videos of a 720x1280 window are 360x640): the picture is converted inside its own buffer.
TEST_F(MovieFixture, OddWidthsAreConvertedWithinTheFrame) {
    for (auto [w, h] : {std::pair{360, 640}, std::pair{90, 60}, std::pair{202, 36}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        fw::Engine engine;
        const std::string path = (dir / ("narrow_" + std::to_string(w) + ".mp4")).string();
        ASSERT_EQ(makeMovie(engine, path, false, w, h, 3), "");
        std::string error;
        auto d = fw::MovieDecoder::open(path, &error);
        ASSERT_NE(d, nullptr) << error;
        // 0.02 * 60 = 1.2, so the second frame is due, whose level is 4.
        ASSERT_TRUE(d->advanceTo(0.02));
        const auto& px = d->rgba();
        ASSERT_EQ(px.size(), std::size_t(w) * std::size_t(h) * 4);
        EXPECT_NEAR(px[(std::size_t(h - 1) * w + (w - 1)) * 4], 4, 3) << "the last pixel is the frame's";
        EXPECT_EQ(px[(std::size_t(h - 1) * w + (w - 1)) * 4 + 3], 255);
    }
}

TEST_F(MovieFixture, UnplayableFilesAreRefusedWithAReason) {
    std::string garbage = (dir / "garbage.mp4").string();
    fw::files::writeAtomic(garbage, std::string(4096, '\x17'));
    auto bytes = fw::files::readAll(movie);
    std::string cut = (dir / "cut.mp4").string();
    fw::files::writeAtomic(cut, bytes->substr(0, 300));  // inside the index
    std::string wav = (dir / "sound.wav").string();
    // The length is passed explicitly because the header contains zero bytes; a string built from
    // the bare literal would end at the first one, after five characters.
    fw::files::writeAtomic(
        wav,
        std::string(
            "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\0\0\0\0",
            44));
    for (const std::string& bad : {std::string("/nonexistent/movie.mp4"), garbage, cut, wav}) {
        std::string error;
        EXPECT_EQ(fw::MovieDecoder::open(bad, &error), nullptr) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }

    // A file cut after its index plays what it holds and then ends.
    std::string partial = (dir / "partial.mp4").string();
    fw::files::writeAtomic(partial, bytes->substr(0, bytes->size() / 3));
    auto d = fw::MovieDecoder::open(partial);
    ASSERT_NE(d, nullptr);
    // Asking for a time beyond the data still succeeds and leaves the last picture that could be
    // read; the end is reported by ended().
    EXPECT_TRUE(d->advanceTo(2.0));
    EXPECT_TRUE(d->ended());
    EXPECT_LT(d->frameTime(), 0.9);
}

TEST_F(MovieFixture, PlayerFollowsTheFrameClockAndEndsOnce) {
    fw::Engine engine;
    auto& player = fw::MoviePlayer::of(engine);
    int calls = 0;
    std::string result = "unset";
    ASSERT_TRUE(player.play(movie, fw::vec4(0, 0, 0, 1), fw::MovieControls::None, [&](const std::string& e) {
        ++calls;
        result = e;
    }));
    // Its sound goes to the output mixer (rendered here as the device callback would).
    auto loudness = [&] {
        // Two floats per output frame, since the mixer writes interleaved stereo.
        std::vector<float> out(2 * 2048);
        fw::AudioMixer::of(engine).render(out.data(), 2048);
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::abs(v));
        return peak;
    };
    EXPECT_GT(loudness(), 0.2f);
    // 30 steps of 1/60 s make 0.5 s, which is frame 30 with level 120. Rendering sound above has
    // not moved the position: the steps are the clock.
    for (int i = 0; i < 30; ++i) engine.step(1.0f / 60);
    EXPECT_NEAR(player.time(), 0.5, 1e-4);
    EXPECT_NEAR(grey(*player.decoder()), levelAt(0.5), 3);
    player.setPaused(true);
    EXPECT_EQ(loudness(), 0.0f);
    for (int i = 0; i < 10; ++i) engine.step(1.0f / 60);
    EXPECT_NEAR(player.time(), 0.5, 1e-4);
    player.setPaused(false);
    // The new picture must be there as soon as seek() returns, without a step: 0.9 s is frame 54,
    // level 216.
    player.seek(0.9);
    EXPECT_NEAR(grey(*player.decoder()), levelAt(0.9), 3);
    // Five steps lead from 0.9 to about 0.983 s, just short of the end; the next ten cross it.
    for (int i = 0; i < 5; ++i) engine.step(1.0f / 60);
    EXPECT_TRUE(player.isShowing());
    for (int i = 0; i < 10; ++i) engine.step(1.0f / 60);
    EXPECT_FALSE(player.isShowing());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, "");
    // More frames after the end must not deliver the completion a second time.
    for (int i = 0; i < 10; ++i) engine.step(1.0f / 60);
    EXPECT_EQ(calls, 1);
}

TEST_F(MovieFixture, FullControlsRespondToThePointerAndKeys) {
    fw::EngineOptions o;
    o.width = 400;
    o.height = 300;
    fw::Engine engine(o);
    auto& player = fw::MoviePlayer::of(engine);
    int calls = 0;
    ASSERT_TRUE(player.play(silent, fw::vec4(0.2f, 0.2f, 0.2f, 1), fw::MovieControls::Full,
                            [&](const std::string&) { ++calls; }));
    // The size must equal the window size set above, or the clicks would miss the controls.
    auto L = player.layout(fw::vec2(400, 300));
    EXPECT_NEAR(L.video.width / L.video.height, 64.0 / 48.0, 1e-3);
    // Press and release each get their own step, so the player sees them in separate frames.
    auto click = [&](fw::vec2 p) {
        engine.input().injectMouseMove(p);
        engine.input().injectMouseButton(fw::kLeftButton, true);
        engine.step(1.0f / 60);
        engine.input().injectMouseButton(fw::kLeftButton, false);
        engine.step(1.0f / 60);
    };
    click(L.playPause.center());
    EXPECT_TRUE(player.paused());
    double at = player.time();
    // The movie is paused here, so the two steps inside click() do not add to the position being
    // checked.
    click(fw::vec2(L.seekTrack.x + L.seekTrack.width * 0.75f, L.seekTrack.center().y));
    EXPECT_NEAR(player.time(), 0.75 * player.duration(), 0.01);
    EXPECT_NE(player.time(), at);
    engine.input().injectKeyPress(fw::Key::Space);
    engine.step(1.0f / 60);
    EXPECT_FALSE(player.paused());
    // Playback resumed near 0.75 s and only a few frames pass, so the film cannot have ended by
    // itself: it is the button that closes it.
    click(L.done.center());
    EXPECT_FALSE(player.isShowing());
    EXPECT_EQ(calls, 1);

    // Escape closes a movie without controls too.
    ASSERT_TRUE(
        player.play(silent, fw::vec4(0), fw::MovieControls::None, [&](const std::string&) { ++calls; }));
    engine.input().injectKeyPress(fw::Key::Escape);
    engine.step(1.0f / 60);
    EXPECT_FALSE(player.isShowing());
    EXPECT_EQ(calls, 2);
}

TEST_F(MovieFixture, AFileThatCannotPlayShowsAnErrorAndReturns) {
    fw::Engine engine;
    auto& player = fw::MoviePlayer::of(engine);
    std::string result;
    // The callback has already run when play() returns false; no engine step is needed to receive
    // the error.
    EXPECT_FALSE(player.play((dir / "missing.mp4").string(), fw::vec4(0), fw::MovieControls::Full,
                             [&](const std::string& e) { result = e; }));
    EXPECT_FALSE(result.empty());
    EXPECT_FALSE(player.isShowing());
    ASSERT_NE(fw::dialogs().top(), nullptr);
    EXPECT_EQ(fw::dialogs().top()->title(), "Cannot play the video");
}

}  // namespace

TEST_F(MovieFixture, AShowingMovieTakesThePressesFromTheUIUnderIt) {
    fw::HeadlessRunner runner;
    int clicks = 0;
    runner.registerScene("S", [&](fw::Scene& s) {
        fw::Canvas& canvas = fw::gui::makeCanvas(s, "Canvas");
        fw::gui::makeButton(canvas.object(), "Under", "Under", {0, 0}, {400, 300}).onClick.addListener([&] {
            ++clicks;
        });
    });
    runner.load("S");
    auto click = [&] {
        runner.input().injectMouseMove({640, 360});
        runner.input().injectMouseButton(fw::kLeftButton, true);
        runner.step();
        runner.input().injectMouseButton(fw::kLeftButton, false);
        runner.step();
    };
    auto& player = fw::MoviePlayer::of(runner.engine());
    ASSERT_TRUE(player.play(silent, fw::vec4(0), fw::MovieControls::None));
    // The closing click at the same point does reach the button, which shows that this one was
    // held back by the movie and did not simply miss.
    click();
    EXPECT_EQ(clicks, 0) << "the button under the movie heard nothing";
    EXPECT_TRUE(fw::gui::pointerOverUI()) << "3D picking leaves the press alone too";
    player.close();
    click();
    EXPECT_EQ(clicks, 1);
}
