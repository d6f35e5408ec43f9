#pragma once
// Waveforms of voice takes: the mean loudness per pack of samples, drawn as white bars on a
// clear picture (the recordings rows, the slider under the timeline), and the WaveForm mesh
// component that fills a take's outline with triangles.
//
//   levels = waveLevels(values, rate / resolution)   // values.size() / pack levels
//   drawWaveForm(texture, levels, resolution)       // bars over a transparent white picture
//   triangulatePolygon(points)                      // ear clipping; indices, 3 per triangle
//
// A pack size of 0 or less (a take whose rate is below the resolution) gives no levels, and no
// levels draw no bars, so any decodable file gives a picture, possibly an empty one.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/audio/audio_clip.h"
#include "framework/core/math.h"
#include "framework/scene/component.h"

namespace fw {
class Mesh;
class Texture2D;
}  // namespace fw

namespace vantrel {

// level[n] = (sum of |values[n * pack + k]|, k < pack) / pack, for n < values.size() / pack.
std::vector<float> waveLevels(std::span<const float> values, int pack);

// The bar half-width for a picture `width` pixels wide at `resolution` bars a second.
int waveBarHalfWidth(int width, int resolution);

// Every pixel transparent white, then for each level n a bar at x = (1/N) n W, as high as
// 4 level H, `halfWidth` pixels either side of its centre (row 0, the bottom, never drawn).
void drawWaveForm(fw::Texture2D& texture, const std::vector<float>& levels, int halfWidth);

// Triangles (indices into `points`, three per triangle, counter-clockwise) filling the outline
// `points` by ear clipping. Fewer than three points, a zero-area outline and points on one line
// give nothing; a self-crossing outline gives what can be clipped from it, never loops forever.
std::vector<std::uint32_t> triangulatePolygon(const std::vector<fw::vec2>& points);

// WaveForm: on its object's first frame, builds a mesh from the clip of the AudioSource on the
// same object: P = rate / resolution packs, levels of the interleaved samples, the outline
// (n, 200 level[n]) for n < N - 1 closed at (0, 0), triangulated and drawn with `material`
// (or the default one). No clip, or too few packs for an outline, builds no mesh.
class WaveForm : public fw::Component {
  public:
    int resolution = 10;
    std::vector<float> samples;
    std::vector<float> waveForm;
    std::vector<fw::vec2> vertices2D;
    std::vector<std::uint32_t> indices;
    std::vector<fw::vec3> vertices;
    std::shared_ptr<fw::Mesh> msh;

    void start() override;
};

}  // namespace vantrel
