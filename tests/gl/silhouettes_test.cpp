// The fifteen must read apart by their outline alone: each rest pose drawn black on white from
// one camera that fits the tallest of them, no light and no shadow, and every pair compared by
// the overlap of their silhouettes (intersection over union).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "content/characters/characters.h"
#include "framework/render/camera.h"
#include "framework/render/material.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/renderer.h"
#include "framework/scene/headless.h"
#include "framework/scene/scene.h"
#include "gl/offscreen_test.h"

namespace {

using namespace vantrel::chars;

// Measures the built characters once for a common extent, then draws each named one alone in a
// scene of its own and turns the frame into a mask of 200 by 400 booleans. The extent has to come
// first, because it sets the camera distance that the masks share; a distance fitted to each
// figure would take size out of the comparison. The test checks each mask, compares the masks pair
// by pair and prints the table before it judges the overlaps.
constexpr int kW = 200, kH = 400;

// The most any two characters' silhouettes may share.
constexpr float kMaxIoU = 0.75f;

struct Extent {
    float height = 0, halfWidth = 0;
};

class Silhouettes : public vantrel::testing::OffscreenTest {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startOffscreen(kW, kH)); }

    // Height and half-width of the tallest and widest character as built (hats included).
    Extent largestExtent() {
        Extent e;
        // The builder writes through a reference to the local e, so it has to run before this
        // function returns, and the scene must not be built again later.
        runner->registerScene("Measure", [&e](fw::Scene& s) {
            for (const CharacterParts& p : buildAllCharacters(s))
                for (fw::vec3 v : p.bodyMesh->positions) {
                    // Both maxima start at zero, so height is measured up from y = 0 and vertices
                    // below that do not count.
                    e.height = std::max(e.height, v.y);
                    e.halfWidth = std::max(e.halfWidth, std::abs(v.x));
                }
        });
        EXPECT_TRUE(runner->load("Measure"));
        return e;
    }

    // The character's silhouette: true where it covers the pixel.
    std::vector<bool> silhouette(std::string_view name, const Extent& frame) {
        std::string keep(name);
        std::string sceneName = "Silhouette " + keep;
        // Name and extent are captured by value, so the builder does not lean on the caller's
        // string_view or frame.
        runner->registerScene(sceneName, [keep, frame](fw::Scene& s) {
            CharacterParts parts = buildCharacter(s, keep);
            auto black = fw::Material::unlit({0, 0, 0, 1});
            for (auto* r : parts.root->getComponentsInChildren<fw::SkinnedMeshRenderer>())
                r->material = black;
            for (auto* r : parts.root->getComponentsInChildren<fw::MeshRenderer>()) {
                r->material = black;
                r->castShadows = false;
            }
            // One camera for all: straight from the front, framing the largest figure.
            const float fov = 30;
            float h = frame.height;
            // With fov as the vertical angle, half the visible height at the figure equals the
            // larger term. 0.56 of the height leaves a margin over the half needed; the picture is
            // half as wide as it is high, so 2.2 half-widths leave 1.1 on each side. A height of 2
            // and a half-width of 0.4 give max(1.12, 0.88) / tan(15 degrees), about 4.18.
            float dist =
                std::max(h * 0.56f, frame.halfWidth * 2.2f) / std::tan(fov * 0.5f * 3.14159265f / 180);
            fw::vec3 look{0, h * 0.5f, 0};
            fw::vec3 eye = look + parts.root->transform().forward() * dist;
            fw::Object& camObj = s.createObject("Camera");
            camObj.transform().setPosition(eye);
            camObj.transform().setRotation(fw::lookRotation(look - eye));
            auto& cam = camObj.addComponent<fw::Camera>();
            cam.fieldOfView = fov;
            cam.nearClip = 0.05f;
            cam.farClip = 50;
            cam.backgroundColor = {1, 1, 1, 1};
            // Clears a single bit of the mask, so objects on kControllerLayer add nothing to the
            // outline.
            cam.cullingMask = ~(1u << kControllerLayer);
            cam.isMain = true;
        });
        EXPECT_TRUE(runner->load(sceneName));
        runner->step();
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(renderer->readScreenPixels(rgba, w, h));
        std::vector<bool> out(size_t(kW) * kH, false);
        // The loop below relies on the expected size; any other yields an empty mask, which then
        // fails the filled-pixel check.
        if (w != kW || h != kH) return out;
        // A pixel counts when its channels average below 128: a grey edge of 127 sums to 381 and
        // is in, one of 128 sums to 384 and is out.
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = rgba[i * 4] + rgba[i * 4 + 1] + rgba[i * 4 + 2] < 3 * 128;
        return out;
    }
};

TEST_F(Silhouettes, EveryPairOfCharactersReadsApart) {
    const Extent frame = largestExtent();
    std::vector<std::vector<bool>> shapes;
    for (std::string_view name : kCharacterNames) {
        shapes.push_back(silhouette(name, frame));
        // The bound is 80,000 / 40 = 2,000 pixels, so a blank mask fails here.
        long filled = std::count(shapes.back().begin(), shapes.back().end(), true);
        // Drawn at all, and whole: nothing touches the picture's border.
        EXPECT_GT(filled, kW * kH / 40) << name;
        // Rows run bottom to top, so row 399 is the top one.
        for (int x = 0; x < kW; ++x)
            EXPECT_FALSE(shapes.back()[size_t(kH - 1) * kW + x]) << name << " top cut";
        for (int y = 0; y < kH; ++y) {
            EXPECT_FALSE(shapes.back()[size_t(y) * kW]) << name << " side cut";
            EXPECT_FALSE(shapes.back()[size_t(y) * kW + kW - 1]) << name << " side cut";
        }
    }
    const size_t n = shapes.size();
    std::vector<std::vector<float>> iou(n, std::vector<float>(n, 1));
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            long both = 0, either = 0;
            for (size_t i = 0; i < shapes[a].size(); ++i) {
                both += shapes[a][i] && shapes[b][i];
                either += shapes[a][i] || shapes[b][i];
            }
            // Two empty masks count as identical, which avoids dividing by zero and fails the
            // limit. 3,000 shared pixels out of 4,000 covered give 0.75, which still passes.
            iou[a][b] = iou[b][a] = either ? float(both) / float(either) : 1;
        }
    // The whole table, for whoever tunes the proportions.
    std::string table = "         ";
    // Each heading takes six characters, the width of a cell below: a three-letter name gets three
    // spaces, a longer one is cut to five letters and gets one.
    for (size_t b = 0; b < n; ++b)
        table += std::string(kCharacterNames[b].substr(0, 5)) +
                 std::string(6 - std::min<size_t>(5, kCharacterNames[b].size()), ' ');
    table += "\n";
    for (size_t a = 0; a < n; ++a) {
        char row[16];
        std::snprintf(row, sizeof row, "%-9s", std::string(kCharacterNames[a]).c_str());
        table += row;
        for (size_t b = 0; b < n; ++b) {
            char cell[16];
            std::snprintf(cell, sizeof cell, a == b ? "  -   " : "%.3f ", double(iou[a][b]));
            table += cell;
        }
        table += "\n";
    }
    std::vector<std::pair<float, std::string>> pairs;
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            pairs.push_back(
                {iou[a][b], std::string(kCharacterNames[a]) + "/" + std::string(kCharacterNames[b])});
    // Sorting through reverse iterators puts the largest overlap first.
    std::sort(pairs.rbegin(), pairs.rend());
    table += "closest:";
    // Reads five pairs without checking the count, so the name list must hold at least four
    // characters, which make six pairs.
    for (size_t k = 0; k < 5; ++k) {
        char cell[64];
        std::snprintf(cell, sizeof cell, " %s %.3f", pairs[k].second.c_str(), double(pairs[k].first));
        table += cell;
    }
    std::printf("silhouette intersection over union\n%s\n", table.c_str());
    for (const auto& [value, names] : pairs) EXPECT_LE(value, kMaxIoU) << names;
}

}  // namespace
