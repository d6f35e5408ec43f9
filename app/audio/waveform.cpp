/*
 * Reduces sound samples to levels, then shows them as bars in a texture or as a filled mesh.
 * waveLevels feeds both: drawWaveForm paints its result, with waveBarHalfWidth offering a bar
 * size, and WaveForm::start uses it as the heights of an outline that triangulatePolygon cuts into
 * indices for a mesh. An empty level list is a normal result, which both consumers check for.
 */
#include "app/audio/waveform.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "framework/audio/audio_source.h"
#include "framework/core/log.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/texture.h"

namespace vantrel {

// Values after the last full pack are dropped: 10 values with a pack of 4 give 2 levels and leave
// 2 values out. The early return also keeps a zero pack from the division.
std::vector<float> waveLevels(std::span<const float> values, int pack) {
    if (pack <= 0) return {};
    const size_t count = values.size() / static_cast<size_t>(pack);
    std::vector<float> levels(count);
    const float* v = values.data();
    for (size_t n = 0; n < count; ++n, v += pack) {
        float sum = 0.0f;
        for (int k = 0; k < pack; ++k) sum += std::fabs(v[k]);
        levels[n] = sum / static_cast<float>(pack);
    }
    return levels;
}

int waveBarHalfWidth(int width, int resolution) {
    if (resolution == 0) return 1;
    const int q = width / resolution;
    // A tenth of q, except that a small q gives 1 instead of 0: width 1000 at resolution 10 gives
    // q = 100 and returns 10, while width 90 gives q = 9 and returns 1.
    return q >= -9 && q <= 9 ? 1 : q / 10;
}

void drawWaveForm(fw::Texture2D& texture, const std::vector<float>& levels, int halfWidth) {
    const int W = texture.width(), H = texture.height();
    texture.fill({1, 1, 1, 0});
    if (levels.empty()) return;
    const float step = 1.0f / static_cast<float>(levels.size());
    const fw::Color32 white{255, 255, 255, 255};
    for (size_t n = 0; n < levels.size(); ++n) {
        const float x = step * static_cast<float>(n);
        // A level of 0.25 already reaches full height. With H = 64, a level of 0.125 gives fy = 32
        // and fills rows 32 down to 1.
        const float y = levels[n] * 4.0f;
        const int px = static_cast<int>(x * static_cast<float>(W));
        // Rows above the top are skipped anyway; clamping first keeps huge levels (and NaN, which
        // fails the test) away from the integer conversion.
        const float fy = y * static_cast<float>(H);
        if (!(fy >= 1.0f)) continue;
        const int py = fy >= static_cast<float>(H) ? H - 1 : static_cast<int>(fy);
        for (int j = 0; j < halfWidth; ++j)
            for (int r = py; r >= 1; --r) {
                texture.setPixel32(px - j, r, white);
                texture.setPixel32(px + j, r, white);
            }
    }
}

namespace {

// Twice the signed area of abc, positive when the points turn counter-clockwise; the widening to
// double limits rounding in the subtractions.
double cross(fw::vec2 a, fw::vec2 b, fw::vec2 c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// p inside or on the edges of the counter-clockwise triangle abc.
bool inTriangle(fw::vec2 p, fw::vec2 a, fw::vec2 b, fw::vec2 c, double eps) {
    return cross(a, b, p) >= -eps && cross(b, c, p) >= -eps && cross(c, a, p) >= -eps;
}

}  // namespace

std::vector<std::uint32_t> triangulatePolygon(const std::vector<fw::vec2>& pts) {
    const size_t n = pts.size();
    if (n < 3) return {};
    double area2 = 0;
    fw::vec2 lo = pts[0], hi = pts[0];
    for (size_t i = 0; i < n; ++i) {
        const fw::vec2 a = pts[i], b = pts[(i + 1) % n];
        if (!std::isfinite(a.x) || !std::isfinite(a.y)) return {};
        area2 += double(a.x) * b.y - double(b.x) * a.y;
        lo = glm::min(lo, a);
        hi = glm::max(hi, a);
    }
    const double extent = std::max(double(hi.x) - lo.x, double(hi.y) - lo.y);
    // Cross products are areas, so the tolerance grows with the square of the outline's size: an
    // extent of 100 gives 1e-5.
    const double eps = 1e-9 * extent * extent;
    if (!(std::fabs(area2) > eps)) return {};

    std::vector<std::uint32_t> ring(n);
    std::iota(ring.begin(), ring.end(), 0u);
    // The ear test needs counter-clockwise order. Only the ring of indices is reversed, so the
    // output still refers to the caller's point order.
    if (area2 < 0) std::reverse(ring.begin(), ring.end());

    std::vector<std::uint32_t> out;
    out.reserve((n - 2) * 3);
    auto isEar = [&](size_t i) {
        const size_t m = ring.size();
        const fw::vec2 a = pts[ring[(i + m - 1) % m]], b = pts[ring[i]], c = pts[ring[(i + 1) % m]];
        if (cross(a, b, c) <= eps) return false;  // reflex, or on a line
        for (size_t k = 0; k < m; ++k) {
            if (k == i || k == (i + m - 1) % m || k == (i + 1) % m) continue;
            const fw::vec2 p = pts[ring[k]];
            if (p == a || p == b || p == c) continue;  // a repeated point of the outline
            if (inTriangle(p, a, b, c, eps)) return false;
        }
        return true;
    };
    // Every pass clips an ear or drops a point on a line, so the loop ends after at most n
    // removals; when neither is left (a self-crossing outline) it stops with what it has.
    size_t i = 0, misses = 0;
    while (ring.size() > 3) {
        const size_t m = ring.size();
        i %= m;
        if (isEar(i)) {
            out.push_back(ring[(i + m - 1) % m]);
            out.push_back(ring[i]);
            out.push_back(ring[(i + 1) % m]);
            // i is left alone, as it now names the point after the clipped one; the modulo at the
            // top wraps it when the last entry went. Misses restart because the neighbours have
            // new corners to test.
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            misses = 0;
            continue;
        }
        if (++misses < m) {
            ++i;
            continue;
        }
        // No ear anywhere: drop one point on a line between its neighbours, if any.
        bool dropped = false;
        for (size_t k = 0; k < m && !dropped; ++k) {
            const fw::vec2 a = pts[ring[(k + m - 1) % m]], b = pts[ring[k]], c = pts[ring[(k + 1) % m]];
            if (std::fabs(cross(a, b, c)) <= eps) {
                ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(k));
                dropped = true;
            }
        }
        if (!dropped) break;
        misses = 0;
    }
    // The last three points form the final triangle unless they are flat or turned the wrong way.
    // For the square (0,0), (1,0), (1,1), (0,1) the loop emits 3, 0, 1 and this step adds 1, 2, 3.
    if (ring.size() == 3 && cross(pts[ring[0]], pts[ring[1]], pts[ring[2]]) > eps)
        out.insert(out.end(), ring.begin(), ring.end());
    return out;
}

void WaveForm::start() {
    auto* source = object().getComponent<fw::AudioSource>();
    const fw::AudioClipPtr clip = source ? source->clip() : nullptr;
    if (!clip) {
        fw::logWarning("WaveForm: no clip on " + object().name());
        return;
    }
    if (resolution <= 0) {
        fw::logWarning("WaveForm: resolution must be positive");
        return;
    }
    const int pack = clip->frequency() / resolution;
    // From here the field holds samples per pack, no longer packs per second: 44100 Hz at
    // resolution 10 leaves 4410 in it.
    resolution = pack;
    samples = clip->data();
    waveForm = waveLevels(samples, pack);
    const size_t count = waveForm.size();
    if (count < 3) {
        fw::logWarning("WaveForm: the clip is too short for an outline");
        return;
    }
    vertices2D.assign(count, fw::vec2(0));
    // The loop stops one short, so the last point keeps its (0, 0) from assign and closes the
    // outline; the last level is not used as a height.
    for (size_t n = 0; n + 1 < count; ++n) vertices2D[n] = {static_cast<float>(n), waveForm[n] * 200.0f};
    indices = triangulatePolygon(vertices2D);
    vertices.clear();
    for (fw::vec2 p : vertices2D) vertices.emplace_back(p.x, p.y, 0.0f);

    msh = std::make_shared<fw::Mesh>();
    msh->name = "WaveForm";
    msh->positions = vertices;
    msh->indices = indices;
    msh->recalculateNormals();
    msh->markModified();
    auto* filter = object().getComponent<fw::MeshRenderer>();
    if (!filter) {
        auto material = fw::Material::unlit({1, 1, 1, 1});
        material->doubleSided = true;
        filter = &object().addComponent<fw::MeshRenderer>(msh, material);
    } else {
        // A renderer that is already there keeps its own material; only its mesh is replaced.
        filter->mesh = msh;
    }
}

}  // namespace vantrel
