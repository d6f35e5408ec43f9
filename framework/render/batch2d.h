#pragma once
// The 2D batch: textured and coloured quads, rounded rectangles and text, drawn in as few GL
// calls as possible into whatever framebuffer is bound. Positions are world (or screen) points
// mapped by the current transform; rounded corners are cut in the fragment shader, so a rounded
// panel is one quad. Needs a current OpenGL 3.3 core context (window or offscreen device).
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/core/math.h"

namespace fw {

class Font;

enum class TextAlign { Left, Center, Right };

class Renderer;

class Batch2D {
  private:
    struct Vertex {
        vec4 pos;
        vec2 uv;
        vec4 color;
        vec2 local;  // position inside the quad, from its centre, in `shape` units
        vec4 shape;  // half width, half height, radius, mode (0 colour/rgba, 1 coverage)
    };

  public:
    // The quads pushed between beginRecording() and endRecording(), kept so that a drawing
    // that did not change can be pushed again as it was, without being laid out again.
    class Recording {
      public:
        // False when the drawing could not be kept whole (the font atlas was cleared on the way:
        // its first glyphs point into the old atlas).
        bool usable() const { return usable_; }
        std::size_t quadCount() const { return textures_.size(); }

      private:
        friend class Batch2D;
        std::vector<Vertex> vertices_;
        std::vector<unsigned> textures_;  // per quad, as asked (0: plain colour)
        bool usable_ = false;
        // The pixels its quads reach under the transform and viewport it was last pushed with.
        mutable bool boxKnown_ = false, boxExact_ = false;
        mutable vec4 box_{0};
        mutable mat4 boxTransform_{0.0f};
        mutable vec4 boxViewport_{0};
    };
    // Records what is pushed from now on into `r` (emptied first) while drawing it as usual.
    void beginRecording(Recording& r);
    void endRecording();
    // Pushes the recorded quads again, as the calls that recorded them did.
    void replay(const Recording& r);

    // Null (and a log line) when the shaders cannot be built (no context).
    static std::unique_ptr<Batch2D> create();
    ~Batch2D();

    // Starts a pass: reads the bound viewport, sets blending, no depth test. `screen` is the
    // size of the UI coordinate space that maps onto that viewport.
    void begin(vec2 screen);
    // Restores the GL state the pass changed.
    void end();
    vec2 viewportSize() const { return viewport_; }

    // World (or UI) space to clip space for what follows; default: pixels of `screen`.
    void setTransform(const mat4& worldToClip);
    void setScreenTransform();
    // Clips to a rectangle in screen pixels of `screen` (empty: no clip).
    void setScissor(std::optional<vec4> xywh);

    // A quad by its corners: lower-left, upper-left, upper-right, lower-right. `uv` is u0, v0,
    // u1, v1 (v0 at the lower edge). `size` and `radius` (in the same units as `size`) round its
    // corners. texture 0: plain colour. alphaTexture: the texture's red channel is coverage.
    void quad(const vec3 corners[4], vec4 color, unsigned texture = 0, vec4 uv = vec4(0, 0, 1, 1),
              vec2 size = vec2(0), float radius = 0, bool alphaTexture = false);
    // Screen-space helpers (z = 0).
    void rect(vec2 min, vec2 size, vec4 color, float radius = 0);
    // A rectangle of `size` centred at `center`, turned by `radians`.
    void rotatedRect(vec2 center, vec2 size, float radians, vec4 color, float radius = 0);
    // One line of text with its baseline starting at `pen` (screen pixels); returns the width.
    float text(Font& font, std::string_view utf8, vec2 pen, float px, vec4 color);
    // Glyph quads of one line in a local frame mapped by `toWorld` (UI text), at raster size
    // `rasterPx` for a font size of `px` local units.
    void textLocal(Font& font, std::string_view utf8, vec2 pen, float px, int rasterPx, const mat4& toWorld,
                   vec4 color);

    void flush();
    int drawCalls() const { return drawCalls_; }
    // The pixels of the bound viewport that this pass's quads reach, as x0, y0, x1, y1 (x1 < x0
    // when nothing was drawn); from begin() on.
    vec4 drawnBounds() const { return bounds_; }

  private:
    Batch2D() = default;
    void push(const Vertex v[4], unsigned texture, bool bounds = true);
    void addBounds(const Vertex v[4]);
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, white_ = 0;
    int uTransform_ = -1, uTexture_ = -1;
    std::vector<Vertex> vertices_;
    unsigned currentTexture_ = 0;
    mat4 transform_{1.0f};
    vec2 screen_{1, 1};
    vec2 viewport_{1, 1};
    vec4 viewportRect_{0};
    int drawCalls_ = 0;
    vec4 bounds_{1, 1, 0, 0};
    size_t iboQuads_ = 0;
    bool inPass_ = false;
    Recording* recording_ = nullptr;
    bool sawBehind_ = false;
    Renderer* screenTracker_ = nullptr;  // wants the pixels the quads may cover
    void tell(vec4 box);
    bool scissorWasOn_ = false;
    bool blendWasOn_ = false, depthWasOn_ = false, cullWasOn_ = false;
};

}  // namespace fw
