// The movie player drawn on the real GL driver: the picture upright and fitted, the background
// colour around it.
#include "framework/media/movie_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/media/mp4_recorder.h"
#include "framework/render/renderer.h"
#include "framework/scene/headless.h"

namespace {

namespace fs = std::filesystem;

TEST(MoviePlayerGl, DrawsThePictureUprightOnTheBackground) {
    fs::path dir = fs::temp_directory_path() / ("vantrel_movie_gl_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "m.mp4").string();

    fw::EngineOptions o;
    o.mode = fw::RunMode::Offscreen;
    o.width = 200;
    o.height = 300;
    fw::HeadlessRunner runner(o);
    fw::Renderer& renderer = fw::installRenderer(runner.engine());
    ASSERT_TRUE(renderer.hasDevice()) << "no offscreen GL device";

    // Top half red, bottom half blue, for half a second.
    fw::Mp4Recorder::Settings s;
    s.width = 64;
    s.height = 48;
    s.path = path;
    s.videoBitRate = 2000000;
    std::string error = "pending";
    auto rec = fw::Mp4Recorder::create(runner.engine(), s,
                                       [&](const std::string&, const std::string& e) { error = e; });
    ASSERT_NE(rec, nullptr);
    for (int k = 0; k < 30; ++k) {
        fw::VideoFrame* f = rec->acquireFrame();
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                std::uint8_t* p = f->row(y) + 4 * x;
                bool top = y < 24;
                p[0] = top ? 255 : 0, p[1] = 0, p[2] = top ? 0 : 255, p[3] = 255;
            }
        rec->commitFrame(*f, 16666666LL * k);
    }
    rec->finish();
    ASSERT_TRUE(fw::Mp4Recorder::waitForAll(runner.engine(), 60));
    runner.step();
    ASSERT_EQ(error, "");

    auto& player = fw::MoviePlayer::of(runner.engine());
    ASSERT_TRUE(player.play(path, fw::vec4(0, 1, 0, 1), fw::MovieControls::None));
    runner.step(2);
    std::vector<std::uint8_t> screen;
    int w = 0, h = 0;
    ASSERT_TRUE(renderer.readScreenPixels(screen, w, h));
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 300);
    auto at = [&](int x, int y) { return &screen[(std::size_t(y) * 200 + x) * 4]; };  // y = 0 at the bottom
    // The 4:3 picture fills the width: 150 pixels high, centred (y 75..225).
    EXPECT_LT(at(100, 30)[0], 30);
    EXPECT_GT(at(100, 30)[1], 220);   // background below
    EXPECT_GT(at(100, 270)[1], 220);  // and above
    EXPECT_GT(at(100, 200)[0], 200);  // upper half of the picture: red
    EXPECT_LT(at(100, 200)[2], 60);
    EXPECT_GT(at(100, 100)[2], 200);  // lower half: blue
    EXPECT_LT(at(100, 100)[0], 60);
    player.close();
    fs::remove_all(dir);
}

}  // namespace
