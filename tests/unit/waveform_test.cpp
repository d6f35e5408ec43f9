// Waveform levels and pictures, the outline triangulation, and the WaveForm mesh component.
#include "app/audio/waveform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/audio/audio_source.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/texture.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"

using namespace fw;
using namespace vantrel;

namespace {

std::vector<int> columnFill(const Texture2D& t) {
    std::vector<int> out(static_cast<size_t>(t.width()));
    for (int x = 0; x < t.width(); ++x)
        for (int y = 0; y < t.height(); ++y) out[static_cast<size_t>(x)] += t.getPixel32(x, y).a == 255;
    return out;
}

TEST(WaveLevels, MeanMagnitudePerPackDroppingTheRemainder) {
    const std::vector<float> v = {0.5f, -0.5f, 1.0f, 0.0f, -0.25f, 0.25f, 0.9f};
    struct Case {
        int pack;
        std::vector<float> levels;
    } cases[] = {
        {2, {0.5f, 0.5f, 0.25f}}, {3, {2.0f / 3, 0.5f / 3}}, {7, {3.4f / 7}}, {8, {}}, {0, {}}, {-3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack);
        auto got = waveLevels(v, c.pack);
        ASSERT_EQ(got.size(), c.levels.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.levels[i]);
    }
    // Ten seconds at 44100 Hz: 600 bars at 60 a second, 100 at 10.
    std::vector<float> take(441000, 0.1f);
    EXPECT_EQ(waveLevels(take, 44100 / 60).size(), 600u);
    EXPECT_EQ(waveLevels(take, 44100 / 10).size(), 100u);
}

TEST(WavePicture, BarsRiseFromTheBottomRowWithTheirHalfWidth) {
    EXPECT_EQ(waveBarHalfWidth(1200, 60), 2);
    EXPECT_EQ(waveBarHalfWidth(300, 10), 3);
    EXPECT_EQ(waveBarHalfWidth(500, 60), 1) << "q = 8";
    EXPECT_EQ(waveBarHalfWidth(100, 0), 1);

    // Silence draws nothing; the picture is transparent white.
    Texture2D silent(1200, 60);
    drawWaveForm(silent, std::vector<float>(600, 0.0f), 2);
    for (int fill : columnFill(silent)) ASSERT_EQ(fill, 0);
    EXPECT_EQ(silent.getPixel32(10, 10), (Color32{255, 255, 255, 0}));

    // 600 bars over 1200 pixels: 3 pixels wide; 0.25 reaches the top row, 0.125 half way.
    std::vector<float> levels(600, 0.0f);
    levels[100] = 0.25f;
    levels[300] = 0.125f;
    levels[599] = 2.0f;  // far above the top
    Texture2D t(1200, 60);
    drawWaveForm(t, levels, 2);
    auto fill = columnFill(t);
    EXPECT_EQ(fill[199], 59) << "rows 59 down to 1; row 0 stays clear";
    EXPECT_EQ(fill[200], 59);
    EXPECT_EQ(fill[201], 59);
    EXPECT_EQ(fill[198], 0);
    EXPECT_EQ(fill[202], 0);
    EXPECT_EQ(t.getPixel32(200, 0).a, 0);
    EXPECT_EQ(t.getPixel32(200, 59).a, 255);
    EXPECT_EQ(fill[600], 30);
    EXPECT_EQ(fill[1198], 59);
    EXPECT_EQ(fill[1199], 59) << "the right half of the last bar; beyond the edge is skipped";
    int bars = 0;
    for (size_t x = 0; x < fill.size(); ++x) bars += fill[x] > 0 && (x == 0 || fill[x - 1] == 0);
    EXPECT_EQ(bars, 3);

    // A NaN or infinite level draws nothing for NaN and a full bar for infinity.
    Texture2D odd(100, 20);
    drawWaveForm(odd, {std::nanf(""), INFINITY}, 1);
    auto oddFill = columnFill(odd);
    EXPECT_EQ(oddFill[0], 0);
    EXPECT_EQ(oddFill[50], 19);
}

double area(const std::vector<vec2>& p, const std::vector<std::uint32_t>& tri) {
    double a = 0;
    for (size_t i = 0; i + 2 < tri.size() + 0; i += 3) {
        vec2 u = p[tri[i]], v = p[tri[i + 1]], w = p[tri[i + 2]];
        a += 0.5 * ((double(v.x) - u.x) * (double(w.y) - u.y) - (double(v.y) - u.y) * (double(w.x) - u.x));
    }
    return a;
}

double outlineArea(const std::vector<vec2>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        vec2 u = p[i], v = p[(i + 1) % p.size()];
        a += 0.5 * (double(u.x) * v.y - double(v.x) * u.y);
    }
    return a;
}

TEST(Triangulation, EarClippingCoversSimpleOutlinesAndStopsOnBadOnes) {
    // A waveform outline: the levels along the top, closed back to the origin under them.
    std::vector<vec2> wave;
    for (int n = 0; n < 98; ++n) wave.push_back({float(n), 60.0f + 40.0f * std::sin(n * 0.4f)});
    wave.push_back({98, 10});
    wave.push_back({0, 0});
    // A concave L, clockwise.
    std::vector<vec2> l = {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}};
    for (const auto* outline : {&wave, &l}) {
        auto tri = triangulatePolygon(*outline);
        ASSERT_EQ(tri.size(), (outline->size() - 2) * 3);
        EXPECT_NEAR(area(*outline, tri), std::fabs(outlineArea(*outline)),
                    1e-6 * std::fabs(outlineArea(*outline)));
        for (size_t i = 0; i < tri.size(); i += 3)
            EXPECT_GT(area(*outline, {tri[i], tri[i + 1], tri[i + 2]}), 0) << "counter-clockwise";
    }
    // Degenerate: too few points, all on a line (silence), repeated points.
    EXPECT_TRUE(triangulatePolygon({{0, 0}, {1, 1}}).empty());
    std::vector<vec2> silence;
    for (int n = 0; n < 50; ++n) silence.push_back({float(n), 0});
    silence.push_back({0, 0});
    EXPECT_TRUE(triangulatePolygon(silence).empty());
    EXPECT_TRUE(triangulatePolygon({{1, 1}, {1, 1}, {1, 1}, {1, 1}}).empty());
    // Self-crossing: the closing edge cuts the outline (a bow tie, and a waveform dipping under
    // the line from its end back to the origin). It ends, with triangles inside the points' hull.
    for (const std::vector<vec2>& bad :
         {std::vector<vec2>{{0, 0}, {2, 2}, {2, 0}, {0, 2}},
          std::vector<vec2>{{0, 1}, {1, 0.1f}, {2, 5}, {3, 0.2f}, {4, 9}, {0, 0}}}) {
        auto tri = triangulatePolygon(bad);
        EXPECT_LE(tri.size(), (bad.size() - 2) * 3);
        for (std::uint32_t i : tri) EXPECT_LT(i, bad.size());
    }
}

TEST(WaveFormMesh, BuildsTheOutlineMeshFromItsSourcesClipOnTheFirstFrame) {
    HeadlessRunner runner;
    AudioClipPtr clip = AudioClip::create("voice", 8000, 2, 8000);  // one second, stereo
    // Fading out, so the outline stays above its closing edge.
    for (size_t k = 0; k < clip->sampleCount(); ++k) clip->setSample(k, 0.3f - 0.2f * float(k) / 16000.0f);
    WaveForm* wave = nullptr;
    WaveForm* silent = nullptr;
    runner.registerScene("W", [&](Scene& s) {
        Object& o = s.createObject("Wave");
        o.addComponent<AudioSource>().setClip(clip);
        wave = &o.addComponent<WaveForm>();
        Object& q = s.createObject("Quiet");
        q.addComponent<AudioSource>().setClip(AudioClip::create("quiet", 8000, 1, 8000));
        silent = &q.addComponent<WaveForm>();
        s.createObject("Empty").addComponent<WaveForm>();
    });
    runner.load("W");
    runner.step();
    EXPECT_EQ(wave->resolution, 800) << "the pack size is stored back";
    EXPECT_EQ(wave->samples.size(), 16000u) << "interleaved values";
    ASSERT_EQ(wave->waveForm.size(), 20u);
    ASSERT_EQ(wave->vertices2D.size(), 20u);
    EXPECT_EQ(wave->vertices2D.back(), vec2(0));
    EXPECT_FLOAT_EQ(wave->vertices2D[3].x, 3);
    EXPECT_FLOAT_EQ(wave->vertices2D[3].y, wave->waveForm[3] * 200);
    ASSERT_TRUE(wave->msh);
    EXPECT_EQ(wave->msh->triangleCount(), 18);
    EXPECT_NEAR(area(wave->vertices2D, wave->indices), std::fabs(outlineArea(wave->vertices2D)), 1e-3);
    EXPECT_EQ(wave->msh->normals.size(), wave->msh->positions.size());
    EXPECT_EQ(wave->object().getComponent<MeshRenderer>()->mesh, wave->msh);
    Bounds b = wave->msh->bounds();
    EXPECT_FLOAT_EQ(b.max.x, 18);
    EXPECT_EQ(silent->msh ? silent->msh->triangleCount() : 0, 0) << "silence fills nothing";
}

}  // namespace
