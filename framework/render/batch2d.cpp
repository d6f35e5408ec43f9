/*
 * Gathers quads in a CPU-side vertex list and sends them to GL in indexed draws. Shapes and glyphs
 * become four vertices in quad() and go on to push(); flush() draws the list with currentTexture_
 * and transform_, so code that changes either, or the scissor, has to flush first. Drawing belongs
 * between begin(), which reads the viewport and saves GL switches, and end(), since a flush
 * outside a pass drops the list. push() also grows bounds_ and reports to the tracker found by
 * begin(), if there is one. A Recording copies pushed quads so that replay() can send them through
 * push() again.
 */
#include "framework/render/batch2d.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstddef>

#include "framework/core/log.h"
#include "framework/render/font.h"
#include "framework/render/gl_program.h"
#include "framework/render/renderer.h"

namespace fw {
namespace {

// The shape is the same at all four corners of a quad, so interpolation leaves it constant, while
// the local position runs from corner to corner and tells the fragment shader where in the box it
// is.
const char* kVertex = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aShape;
uniform mat4 uTransform;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec4 vShape;
void main() {
    gl_Position = uTransform * aPos;
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    vShape = aShape;
}
)";

// The mode in vShape.w is tested by thresholds: 0 multiplies by the texel, 1 takes its red channel
// as coverage, and 2 passes both tests, so the texel is white and alpha stays as it was. For
// rounding, take half extents (50, 10) and radius 10: the corner (50, 10) gives q = (10, 10) and d
// = 14.14 - 10 = 4.14, which is outside and ends at alpha 0 when a pixel is one unit. On the edge
// d is 0 and alpha is halved. The floor on w avoids dividing by zero where d is flat.
const char* kFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec4 vShape;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTexture, vUv);
    if (vShape.w > 1.5) t = vec4(1.0);  // a plain colour, drawn with whatever texture is bound
    vec4 c = vColor;
    if (vShape.w > 0.5) c.a *= t.r; else c *= t;
    float r = vShape.z;
    if (r > 0.0) {
        // Signed distance to the rounded box; one pixel of smoothing.
        vec2 q = abs(vLocal) - vShape.xy + vec2(r);
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        float w = max(fwidth(d), 1e-4);
        c.a *= clamp(0.5 - d / w, 0.0, 1.0);
    }
    if (c.a <= 0.0) discard;
    fragColor = c;
}
)";

// Fixes the size of both GL buffers: 4096 quads are 16384 vertices and 24576 indices. push()
// flushes before the list would pass this limit, and flush() relies on that when it writes into
// the buffer.
constexpr size_t kMaxQuads = 4096;

}  // namespace

std::unique_ptr<Batch2D> Batch2D::create() {
    // Without a current context every GL entry point is unusable.
    if (glGetString(GL_VERSION) == nullptr) {
        logError("2D batch: no current OpenGL context");
        return nullptr;
    }
    unsigned program = gl::buildProgram(kVertex, kFragment, {}, {}, "2D batch shader");
    if (!program) return nullptr;
    std::unique_ptr<Batch2D> b(new Batch2D());
    b->program_ = program;
    b->uTransform_ = glGetUniformLocation(b->program_, "uTransform");
    b->uTexture_ = glGetUniformLocation(b->program_, "uTexture");

    glGenVertexArrays(1, &b->vao_);
    glGenBuffers(1, &b->vbo_);
    glGenBuffers(1, &b->ibo_);
    glBindVertexArray(b->vao_);
    glBindBuffer(GL_ARRAY_BUFFER, b->vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kMaxQuads * 4 * sizeof(Vertex)), nullptr,
                 GL_STREAM_DRAW);
    // Locations and component counts must match the layout lines in kVertex. glVertexAttribPointer
    // captures the buffer bound to GL_ARRAY_BUFFER at that moment, so vbo_ has to be bound before
    // these calls.
    auto attrib = [](int loc, int n, size_t offset) {
        glEnableVertexAttribArray(static_cast<unsigned>(loc));
        glVertexAttribPointer(static_cast<unsigned>(loc), n, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(offset));
    };
    attrib(0, 4, offsetof(Vertex, pos));
    attrib(1, 2, offsetof(Vertex, uv));
    attrib(2, 4, offsetof(Vertex, color));
    attrib(3, 2, offsetof(Vertex, local));
    attrib(4, 4, offsetof(Vertex, shape));
    std::vector<uint32_t> idx;
    idx.reserve(kMaxQuads * 6);
    // The index pattern is the same for any content, so it is built once. Quad 1 gets 4, 5, 6, 4,
    // 6, 7: two triangles sharing the diagonal from its first to its third corner.
    for (uint32_t q = 0; q < kMaxQuads; ++q) {
        uint32_t v = q * 4;
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(v + k);
    }
    // The element buffer binding is stored in the vertex array, so it is made while vao_ is bound;
    // flush() then gets it back by binding the vertex array alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);

    // Bound for plain colours when no other texture has been used in the pass yet.
    glGenTextures(1, &b->white_);
    glBindTexture(GL_TEXTURE_2D, b->white_);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps; with a single level the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    b->vertices_.reserve(kMaxQuads * 4);
    return b;
}

Batch2D::~Batch2D() = default;  // GL names go with the context (see Font)

void Batch2D::begin(vec2 screen) {
    int vp[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, vp);
    viewportRect_ = vec4(vp[0], vp[1], vp[2], vp[3]);
    viewport_ = vec2(vp[2], vp[3]);
    // At least 1 on each axis, because setScissor() divides by it and the projection has no
    // meaning for a zero size.
    screen_ = vec2(std::max(screen.x, 1.0f), std::max(screen.y, 1.0f));
    blendWasOn_ = glIsEnabled(GL_BLEND);
    depthWasOn_ = glIsEnabled(GL_DEPTH_TEST);
    cullWasOn_ = glIsEnabled(GL_CULL_FACE);
    scissorWasOn_ = glIsEnabled(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up in the target: alpha 0.5 over an empty
    // pixel leaves 0.5, where GL_SRC_ALPHA would leave 0.5 * 0.5 = 0.25.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    GLint fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    screenTracker_ = screenDrawingTracker(static_cast<unsigned>(fbo));
    drawCalls_ = 0;
    // An x1 below x0 marks the box as empty, and the first point then replaces it instead of being
    // joined to the corner (1, 1).
    bounds_ = vec4(1, 1, 0, 0);
    currentTexture_ = 0;  // a texture of the last pass may be gone
    inPass_ = true;
    // Comes after screen_ is set, since the projection is built from it.
    setScreenTransform();
}

void Batch2D::end() {
    // Has to run first, while the pass's blending and scissor are still in force and inPass_ is
    // still true.
    flush();
    if (!blendWasOn_) glDisable(GL_BLEND);
    if (depthWasOn_) glEnable(GL_DEPTH_TEST);
    if (cullWasOn_) glEnable(GL_CULL_FACE);
    // Set both ways, because setScissor() may have left the test on or off. begin() moves the
    // other switches in one direction only, so a single check is enough for them.
    if (scissorWasOn_)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
    inPass_ = false;
}

void Batch2D::setTransform(const mat4& worldToClip) {
    // The matrix is one uniform for a whole draw, so queued quads must go out under the old one.
    // Setting an equal matrix returns early and keeps the batch together.
    if (worldToClip == transform_) return;
    flush();
    transform_ = worldToClip;
}

void Batch2D::setScreenTransform() {
    // Puts (0, 0) at the lower left with y up: on a screen 800 wide, x = 400 lands at clip 0.
    setTransform(glm::ortho(0.0f, screen_.x, 0.0f, screen_.y, -1.0f, 1.0f));
}

void Batch2D::setScissor(std::optional<vec4> r) {
    // GL applies the scissor at draw time, so what is queued must be drawn under the old
    // rectangle.
    flush();
    if (!r) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // Scale from UI units to viewport pixels: a viewport 1600 wide over a screen of 800 gives k.x
    // = 2, so x = 100 becomes pixel 200 plus the viewport's own offset. Negative sizes are raised
    // to 0 below, because glScissor reports an error for them.
    vec2 k = viewport_ / screen_;
    int x = static_cast<int>(std::floor(viewportRect_.x + r->x * k.x));
    int y = static_cast<int>(std::floor(viewportRect_.y + r->y * k.y));
    int w = static_cast<int>(std::ceil(r->z * k.x));
    int h = static_cast<int>(std::ceil(r->w * k.y));
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, std::max(w, 0), std::max(h, 0));
}

void Batch2D::beginRecording(Recording& r) {
    r.vertices_.clear();
    r.textures_.clear();
    r.usable_ = true;
    // Only the address is kept, so `r` must stay alive and in place until endRecording().
    recording_ = &r;
}

void Batch2D::endRecording() {
    recording_ = nullptr;
}

void Batch2D::replay(const Recording& r) {
    if (!r.boxKnown_ || r.boxTransform_ != transform_ || r.boxViewport_ != viewportRect_) {
        // The box of its own points, as push() grows the pass's bounds by them: min and max do
        // not depend on the order, so it joins the bounds as its points one by one would.
        const vec4 saved = bounds_;
        bounds_ = vec4(1, 1, 0, 0);
        // Cleared so that it speaks for these quads alone when boxExact_ is decided.
        sawBehind_ = false;
        for (std::size_t q = 0; q < r.textures_.size(); ++q) addBounds(&r.vertices_[q * 4]);
        r.box_ = bounds_;
        bounds_ = saved;
        r.boxTransform_ = transform_;
        r.boxViewport_ = viewportRect_;
        r.boxKnown_ = true;
        // A point behind the camera widens the bounds to the whole viewport, which later points
        // may then pass: that order matters, and such drawings go quad by quad.
        r.boxExact_ = !sawBehind_ && std::isfinite(r.box_.x) && std::isfinite(r.box_.y) &&
                      std::isfinite(r.box_.z) && std::isfinite(r.box_.w);
    }
    if (!r.boxExact_) {
        // Here push() measures and reports each quad, as in the first drawing.
        for (std::size_t q = 0; q < r.textures_.size(); ++q) push(&r.vertices_[q * 4], r.textures_[q]);
        return;
    }
    // The box is already known, so the quads skip their projection on the CPU, and the tracker is
    // told once about the whole box instead of once per quad.
    for (std::size_t q = 0; q < r.textures_.size(); ++q) push(&r.vertices_[q * 4], r.textures_[q], false);
    if (r.box_.z < r.box_.x) return;  // nothing drawn
    if (screenTracker_) tell(r.box_);
    if (bounds_.z < bounds_.x)
        bounds_ = r.box_;
    else
        bounds_ = vec4(glm::min(vec2(bounds_), vec2(r.box_)),
                       glm::max(vec2(bounds_.z, bounds_.w), vec2(r.box_.z, r.box_.w)));
}

void Batch2D::push(const Vertex v[4], unsigned texture, bool bounds) {
    // Copied before a texture of 0 is replaced below, so that a replay chooses again by what is
    // bound at that time.
    if (recording_) {
        recording_->vertices_.insert(recording_->vertices_.end(), v, v + 4);
        recording_->textures_.push_back(texture);
    }
    // Plain colours ignore the texture, so they join the batch of whatever texture is bound:
    // every switch is a draw call, and the software rasterizer keeps a copy of the shader's
    // whole texture state for each one until the frame is drawn.
    if (texture == 0) texture = currentTexture_ ? currentTexture_ : white_;
    // flush() draws with currentTexture_, so it has to run before the new texture is stored. The
    // list may hold exactly 4096 quads; the next one starts a new batch.
    if (texture != currentTexture_ || vertices_.size() + 4 > kMaxQuads * 4) flush();
    currentTexture_ = texture;
    vertices_.insert(vertices_.end(), v, v + 4);
    if (bounds) addBounds(v);
    if (bounds && screenTracker_) {
        // The quad's own box: the pass's bounds span far more than what is drawn.
        const vec4 saved = bounds_;
        const bool behind = sawBehind_;
        bounds_ = vec4(1, 1, 0, 0);
        addBounds(v);
        tell(bounds_);
        bounds_ = saved;
        sawBehind_ = behind || sawBehind_;
    }
}

// A box from 10.3 to 20.6 is reported as 8 to 23, a width of 15.
void Batch2D::tell(vec4 box) {
    // Two pixels around it, for the edges' smoothing.
    const int x0 = static_cast<int>(std::floor(box.x)) - 2, y0 = static_cast<int>(std::floor(box.y)) - 2;
    const int x1 = static_cast<int>(std::ceil(box.z)) + 2, y1 = static_cast<int>(std::ceil(box.w)) + 2;
    screenTracker_->screenDrawn({x0, y0, x1 - x0, y1 - y0});
}

void Batch2D::addBounds(const Vertex v[4]) {
    const vec4 all(viewportRect_.x, viewportRect_.y, viewportRect_.x + viewportRect_.z,
                   viewportRect_.y + viewportRect_.w);
    for (int i = 0; i < 4; ++i) {
        const vec4 clip = transform_ * v[i].pos;
        if (clip.w <= 1e-6f) {
            sawBehind_ = true;
            bounds_ = all;  // behind a camera: no bounds worth keeping
            return;
        }
        // From clip space to pixels: in a viewport 800 wide starting at x = 100, clip x = 0.5 with
        // w = 1 lands at 100 + 0.75 * 800 = 700. The point is not cut to the viewport, so a quad
        // partly off screen gives a box that reaches beyond it.
        const vec2 p =
            vec2(all.x, all.y) + (vec2(clip) / clip.w * 0.5f + 0.5f) * vec2(viewportRect_.z, viewportRect_.w);
        if (bounds_.z < bounds_.x) {
            bounds_ = vec4(p, p);
        } else {
            bounds_ = vec4(glm::min(vec2(bounds_), p), glm::max(vec2(bounds_.z, bounds_.w), p));
        }
    }
}

void Batch2D::quad(const vec3 c[4], vec4 color, unsigned texture, vec4 uv, vec2 size, float radius,
                   bool alphaTexture) {
    vec2 half = size * 0.5f;
    // A radius beyond half the shorter side would break the distance formula: a 100 by 20 box with
    // radius 15 gets 10. The default size of 0 forces the radius to 0, which turns rounding off in
    // the shader.
    float r = std::min(radius, std::min(half.x, half.y));
    // Texture 0 decides the mode before alphaTexture is looked at.
    vec4 shape(half, r > 0 ? r : 0.0f, texture == 0 ? 2.0f : alphaTexture ? 1.0f : 0.0f);
    Vertex v[4] = {
        {vec4(c[0], 1), vec2(uv.x, uv.y), color, vec2(-half.x, -half.y), shape},
        {vec4(c[1], 1), vec2(uv.x, uv.w), color, vec2(-half.x, half.y), shape},
        {vec4(c[2], 1), vec2(uv.z, uv.w), color, vec2(half.x, half.y), shape},
        {vec4(c[3], 1), vec2(uv.z, uv.y), color, vec2(half.x, -half.y), shape},
    };
    push(v, texture);
}

void Batch2D::rect(vec2 min, vec2 size, vec4 color, float radius) {
    vec3 c[4] = {vec3(min, 0), vec3(min.x, min.y + size.y, 0), vec3(min + size, 0),
                 vec3(min.x + size.x, min.y, 0)};
    quad(c, color, 0, vec4(0, 0, 1, 1), size, radius);
}

void Batch2D::rotatedRect(vec2 center, vec2 size, float radians, vec4 color, float radius) {
    // `ax` and `ay` are the turned unit axes, counter-clockwise with y up. A quarter turn of a 4
    // by 2 box gives hx = (0, 2) and hy = (-1, 0), so its first corner lies at center + (1, -2).
    vec2 ax(std::cos(radians), std::sin(radians));
    vec2 ay(-ax.y, ax.x);
    vec2 hx = ax * size.x * 0.5f, hy = ay * size.y * 0.5f;
    vec3 c[4] = {vec3(center - hx - hy, 0), vec3(center - hx + hy, 0), vec3(center + hx + hy, 0),
                 vec3(center + hx - hy, 0)};
    quad(c, color, 0, vec4(0, 0, 1, 1), size, radius);
}

float Batch2D::text(Font& font, std::string_view s, vec2 pen, float px, vec4 color) {
    float start = pen.x;
    // Glyphs are rasterised at whole pixel sizes: 13.6 uses the 14 pixel raster, and textLocal()
    // scales its quads by 13.6 / 14.
    textLocal(font, s, pen, px, static_cast<int>(std::lround(px)), mat4(1.0f), color);
    return font.measure(s, px) + (pen.x - start);
}

void Batch2D::textLocal(Font& font, std::string_view s, vec2 pen, float px, int rasterPx, const mat4& toWorld,
                        vec4 color) {
    if (rasterPx < 1) rasterPx = 1;
    // With px = 0.5 and a 32 pixel raster, k is 1/64, so a glyph 16 pixels wide covers 0.25 units.
    // Advances and kerning use px directly, so the spacing does not depend on the raster size.
    float k = px / static_cast<float>(rasterPx);  // local units per raster pixel
    uint32_t prev = 0;
    int gen = font.generation();
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = nextCodepoint(s, i);
        if (cp == '\n') break;
        if (prev) pen.x += font.kerning(prev, cp, px);
        // Has to come before glTexture() below, since it may add to the atlas or clear it, and
        // glTexture() uploads the change.
        const Font::Glyph* g = &font.glyph(cp, rasterPx);
        // The GL texture keeps the old atlas until glTexture() uploads the new one, so a flush at
        // this point still finds the pixels the queued quads were laid out on. The glyph just
        // returned already belongs to the new atlas.
        if (font.generation() != gen) {
            // The atlas was cleared: what is queued refers to the old contents.
            flush();
            if (recording_) recording_->usable_ = false;
            gen = font.generation();
        }
        if (!g->empty) {
            vec2 p0 = pen + g->offset * k;
            vec2 p1 = p0 + g->size * k;
            vec3 c[4] = {vec3(toWorld * vec4(p0.x, p0.y, 0, 1)), vec3(toWorld * vec4(p0.x, p1.y, 0, 1)),
                         vec3(toWorld * vec4(p1.x, p1.y, 0, 1)), vec3(toWorld * vec4(p1.x, p0.y, 0, 1))};
            quad(c, color, font.glTexture(), g->uv, vec2(0), 0, true);
        }
        pen.x += font.advance(cp, px);
        prev = cp;
    }
}

void Batch2D::flush() {
    if (vertices_.empty() || !inPass_) {
        vertices_.clear();
        return;
    }
    glUseProgram(program_);
    glUniformMatrix4fv(uTransform_, 1, GL_FALSE, &transform_[0][0]);
    glUniform1i(uTexture_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, currentTexture_);
    glBindVertexArray(vao_);
    // The GL_ARRAY_BUFFER binding is not part of the vertex array, so the upload needs it bound
    // explicitly.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                    vertices_.data());
    // Six indices for every four vertices: 10 queued quads are 40 vertices and 60 indices.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(vertices_.size() / 4 * 6), GL_UNSIGNED_INT, nullptr);
    ++drawCalls_;
    // currentTexture_ stays as it is, so plain colours that follow can still share a batch with
    // that texture.
    vertices_.clear();
}

}  // namespace fw
