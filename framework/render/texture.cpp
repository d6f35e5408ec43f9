/*
 * Keeps images in main memory and in OpenGL: Texture2D owns pixels that are edited here and
 * uploaded, RenderTarget is drawn into and read back. Edits to a Texture2D change its CPU copy;
 * apply() flags them and the next glTexture() uploads them. A RenderTarget uses GL objects, made
 * on first use, when a GPU is available, and a byte array otherwise. With multisampling it has two
 * images, the samples and the resolved one, and resolved_ and samplesStale_ record which has to be
 * copied to the other. The blit() functions choose between GPU and CPU in the same way.
 */
#include "framework/render/texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/log.h"
#include "framework/image/image.h"
#include "framework/render/gpu.h"
#include "framework/render/material.h"
#include "framework/scene/engine.h"

namespace fw {

// Clamps before scaling, so a value above 1 saturates at 255 instead of wrapping round, and rounds
// to the nearest step: 0.5 becomes 127.5 and then 128.
Color32 toColor32(vec4 c) {
    auto q = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return {q(c.x), q(c.y), q(c.z), q(c.w)};
}

vec4 toColor(Color32 c) {
    return vec4(c.r, c.g, c.b, c.a) / 255.0f;
}

// ---------------------------------------------------------------------------------------------
// Texture2D

Texture2D::Texture2D(int width, int height, TextureFormat format) : format_(format) {
    reinitialize(width, height, format);
}

Texture2D::~Texture2D() {
    // A GL name means something only in the context that made it, so the generation it was made in
    // goes along with it.
    gpu::release(gpu::Kind::Texture, gl_, glGeneration_);
}

// Drops the old contents: the new pixels are all zero, and sizes below 1 are raised to 1, so the
// accessors have at least one pixel to clamp to. Pointers taken from data() before this call may
// no longer be valid.
void Texture2D::reinitialize(int width, int height, TextureFormat format) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    format_ = format;
    pixels_.assign(static_cast<size_t>(width_) * height_ * channels(), 0);
    dirty_ = true;
    ++revision_;
}

// Coordinates outside the texture read the nearest edge pixel, and an RGB8 texture reads as
// opaque.
Color32 Texture2D::getPixel32(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const std::uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * channels()];
    return {p[0], p[1], p[2], format_ == TextureFormat::RGBA8 ? p[3] : std::uint8_t(255)};
}

// Writes outside the texture are dropped, not clamped as in getPixel32(), so a shape drawn across
// the border does not smear along it. This sets no dirty flag, so a batch of writes must end with
// apply() to reach the GPU.
void Texture2D::setPixel32(int x, int y, Color32 c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * channels()];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    if (format_ == TextureFormat::RGBA8) p[3] = c.a;
}

void Texture2D::setPixel(int x, int y, vec4 color) {
    setPixel32(x, y, toColor32(color));
}

// Pixel centres lie at half steps, hence the shift by 0.5: at width 4, u = 0.125 gives fx = 0,
// exactly pixel 0, and u = 0.5 gives fx = 1.5, an even mix of pixels 1 and 2.
vec4 Texture2D::getPixelBilinear(float u, float v) const {
    auto wrap = [this](int i, int n) {
        // The remainder of a negative number is negative in C++, so n is added before a second
        // remainder: with n = 4, -1 gives -1, then 3, the last pixel.
        if (wrapMode == WrapMode::Repeat) return ((i % n) + n) % n;
        return std::clamp(i, 0, n - 1);
    };
    float fx = u * width_ - 0.5f, fy = v * height_ - 0.5f;
    if (filterMode == FilterMode::Point) {
        // Nearest sampling takes the pixel that contains the point, so it leaves out the
        // half-pixel shift. At width 4, u = 1 gives 4, which wraps to 0 or clamps to 3.
        int x = static_cast<int>(std::floor(u * width_)), y = static_cast<int>(std::floor(v * height_));
        return getPixel(wrap(x, width_), wrap(y, height_));
    }
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    vec4 a = getPixel(wrap(x0, width_), wrap(y0, height_));
    vec4 b = getPixel(wrap(x0 + 1, width_), wrap(y0, height_));
    vec4 c = getPixel(wrap(x0, width_), wrap(y0 + 1, height_));
    vec4 d = getPixel(wrap(x0 + 1, width_), wrap(y0 + 1, height_));
    return glm::mix(glm::mix(a, b, tx), glm::mix(c, d, tx), ty);
}

std::vector<Color32> Texture2D::getPixels32() const {
    std::vector<Color32> out(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) out[static_cast<size_t>(y) * width_ + x] = getPixel32(x, y);
    return out;
}

bool Texture2D::setPixels32(const std::vector<Color32>& colors) {
    // A wrong count is refused before anything is written, so the texture stays as it was. Colours
    // are expected row by row, starting with the bottom row.
    if (colors.size() != static_cast<size_t>(width_) * height_) {
        logError("Texture2D::setPixels: the pixel count does not match the texture size");
        return false;
    }
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) setPixel32(x, y, colors[static_cast<size_t>(y) * width_ + x]);
    return true;
}

bool Texture2D::setPixels(const std::vector<vec4>& colors) {
    if (colors.size() != static_cast<size_t>(width_) * height_) {
        logError("Texture2D::setPixels: the pixel count does not match the texture size");
        return false;
    }
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) setPixel(x, y, colors[static_cast<size_t>(y) * width_ + x]);
    return true;
}

void Texture2D::fill(vec4 color) {
    Color32 c = toColor32(color);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) setPixel32(x, y, c);
}

// The upload itself waits for the next glTexture(), so several calls before it cost one upload.
void Texture2D::apply() {
    dirty_ = true;
    ++revision_;
    if (Engine::exists()) Engine::current().requestRedraw();  // new pixels are a change to show
}

// Converts between the texture's bottom-up rows and an image's top-down rows.
static Bitmap toImage(const Texture2D& t) {
    Bitmap img;
    img.width = t.width();
    img.height = t.height();
    img.channels = t.channels();
    size_t row = static_cast<size_t>(img.width) * img.channels;
    img.pixels.resize(row * img.height);
    // Row y lands in row height - 1 - y: in an image three rows high, row 0 becomes row 2. Whole
    // rows can be copied at once because neither side pads them.
    for (int y = 0; y < img.height; ++y)
        std::memcpy(&img.pixels[(img.height - 1 - y) * row], &t.data()[y * row], row);
    return img;
}

static void fromImage(Texture2D& t, const Bitmap& img) {
    size_t row = static_cast<size_t>(img.width) * img.channels;
    // This must come before the copy, as it gives the texture's buffer the image's size and
    // channel count. Anything but 4 channels is taken as 3, which is why loadImage() turns other
    // layouts away first.
    t.reinitialize(img.width, img.height, img.channels == 4 ? TextureFormat::RGBA8 : TextureFormat::RGB8);
    for (int y = 0; y < img.height; ++y)
        std::memcpy(&t.data()[y * row], &img.pixels[(img.height - 1 - y) * row], row);
    t.apply();
}

void Texture2D::resizeBilinear(int width, int height) {
    Bitmap scaled = image::resizeBilinear(toImage(*this), std::max(1, width), std::max(1, height));
    fromImage(*this, scaled);
}

std::vector<std::uint8_t> Texture2D::encodeToPNG() const {
    std::vector<std::uint8_t> out;
    std::string error;
    if (!image::encodePng(toImage(*this), out, &error)) logError("PNG encoding failed: " + error);
    return out;
}

// The texture takes on the size and format of the decoded image. Decoding goes into a local
// bitmap, so on failure the texture keeps its old pixels; error may be null.
bool Texture2D::loadImage(std::span<const std::uint8_t> png, std::string* error) {
    Bitmap img;
    std::string why;
    if (!image::decodePng(png, img, &why)) {
        if (error) *error = why;
        return false;
    }
    if (img.channels != 3 && img.channels != 4) {
        if (error) *error = "unsupported pixel layout";
        return false;
    }
    fromImage(*this, img);
    return true;
}

// Copies a part of the target into this texture's CPU pixels; apply() is left to the caller. If
// area.x is -10 and dstX is 0, ten columns are cut off, got.x is 0 and the first surviving pixel
// lands at x = 10, where it would have been without clipping. Pixels that fall outside this
// texture are dropped by setPixel32().
bool Texture2D::readPixels(RenderTarget& source, PixelRect area, int dstX, int dstY) {
    std::vector<std::uint8_t> rgba;
    PixelRect got;
    if (!source.readPixels(area, rgba, &got)) return false;
    // Keep the destination offset relative to what survived clipping of the source rect.
    dstX += got.x - area.x;
    dstY += got.y - area.y;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            const std::uint8_t* p = &rgba[(static_cast<size_t>(y) * got.width + x) * 4];
            setPixel32(dstX + x, dstY + y, {p[0], p[1], p[2], p[3]});
        }
    return true;
}

// Leaves the texture bound to the active texture unit, and returns 0 when there is no GPU.
unsigned Texture2D::glTexture() {
    if (!gpu::available()) return 0;
    if (gl_ && glGeneration_ != gpu::generation()) gl_ = 0;  // made in a context that is gone
    bool fresh = false;
    if (!gl_) {
        glGenTextures(1, &gl_);
        glGeneration_ = gpu::generation();
        fresh = true;
    }
    glBindTexture(GL_TEXTURE_2D, gl_);
    if (fresh || dirty_) {
        GLenum fmt = format_ == TextureFormat::RGBA8 ? GL_RGBA : GL_RGB;
        GLenum internal = format_ == TextureFormat::RGBA8 ? GL_RGBA8 : GL_RGB8;
        // Rows are packed without padding, while GL by default expects each to start on a multiple
        // of 4 bytes: an RGB8 row of 5 pixels has 15 bytes, and GL would step 16, skewing the
        // image.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Storage is allocated anew when its size or format changes; otherwise the existing
        // storage is overwritten in place.
        if (fresh || glWidth_ != width_ || glHeight_ != height_ || glFormat_ != format_)
            glTexImage2D(GL_TEXTURE_2D, 0, internal, width_, height_, 0, fmt, GL_UNSIGNED_BYTE,
                         pixels_.data());
        else
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, fmt, GL_UNSIGNED_BYTE, pixels_.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glWidth_ = width_;
        glHeight_ = height_;
        glFormat_ = format_;
        dirty_ = false;
    }
    // The filter and wrap modes can change without the dirty flag being set, so they are applied
    // on each call. The minifying filter must be one without mipmaps, as none are uploaded and
    // GL's default filter would leave the texture incomplete.
    GLint filter = filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    GLint wrap = wrapMode == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return gl_;
}

// ---------------------------------------------------------------------------------------------
// RenderTarget

namespace {
// Making or resolving storage must not disturb the framebuffers a caller has bound (a camera
// may sample a render target while drawing into another).
struct KeepFramebuffers {
    // Both bindings are saved because binding GL_FRAMEBUFFER replaces the draw and the read
    // framebuffer together.
    GLint draw = 0, read = 0;
    KeepFramebuffers() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    }
    ~KeepFramebuffers() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    }
};
}  // namespace

// Requests are rounded to what the storage code handles: a depth of 1 to 16 bits becomes 16 and
// anything larger 24, and any sample count above 1 becomes 4. No GL call is made here, so a target
// can be built before there is a context.
RenderTarget::RenderTarget(int width, int height, int depthBits, int msaaSamples)
    : depthBits_(depthBits <= 0 ? 0 : (depthBits <= 16 ? 16 : 24)), msaaSamples_(msaaSamples > 1 ? 4 : 1) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
}

RenderTarget::~RenderTarget() {
    freeGpu();
}

// Generation 0 marks a target without GL storage. A number that differs from the current one means
// that the storage belonged to a context that is gone, so its names must not be used.
bool RenderTarget::onDevice() const {
    return generation_ != 0 && generation_ == gpu::generation();
}

void RenderTarget::create() {
    if (gpu::available())
        ensureGpu();
    else
        ensureCpu();
}

void RenderTarget::ensureCpu() {
    // An array that already has the right size is kept, so a repeated call does not wipe the
    // picture.
    if (cpu_.size() != static_cast<size_t>(width_) * height_ * 4)
        cpu_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
    created_ = true;
}

std::vector<std::uint8_t>& RenderTarget::cpuPixels() {
    ensureCpu();
    return cpu_;
}

// Clamps to the edge, which cpuBlit() relies on when it asks for neighbours just outside the
// image. A target without CPU pixels reads as transparent black.
Color32 RenderTarget::cpuPixel(int x, int y) const {
    if (cpu_.empty()) return {0, 0, 0, 0};
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const std::uint8_t* p = &cpu_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void RenderTarget::freeGpu() {
    auto g = generation_;
    gpu::release(gpu::Kind::Framebuffer, fbo_, g);
    gpu::release(gpu::Kind::Framebuffer, msFbo_, g);
    gpu::release(gpu::Kind::Texture, colorTex_, g);
    gpu::release(gpu::Kind::Renderbuffer, depthRb_, g);
    gpu::release(gpu::Kind::Renderbuffer, msColorRb_, g);
    gpu::release(gpu::Kind::Renderbuffer, msDepthRb_, g);
    fbo_ = msFbo_ = colorTex_ = depthRb_ = msColorRb_ = msDepthRb_ = 0;
    // Generation 0 makes onDevice() false, so the next ensureGpu() builds new storage.
    generation_ = 0;
    samplesStale_ = false;
}

void RenderTarget::release() {
    freeGpu();
    cpu_.clear();
    cpu_.shrink_to_fit();
    created_ = false;
    resolved_ = true;
    drawn_ = {};
}

namespace {

PixelRect clipTo(PixelRect r, int width, int height) {
    const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    const int x1 = std::min(width, r.x + r.width), y1 = std::min(height, r.y + r.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// An empty inner rectangle counts as covered.
bool covers(PixelRect outer, PixelRect inner) {
    return inner.width <= 0 || inner.height <= 0 ||
           (outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.width >= inner.x + inner.width &&
            outer.y + outer.height >= inner.y + inner.height);
}

// What is left of `d` once `a` is cut away, as one rectangle: smaller only where `a` takes a
// whole band off one of its sides.
PixelRect without(PixelRect d, PixelRect a) {
    if (covers(a, d)) return {};
    // Cutting {0, 0, 30, 50} from {0, 0, 100, 50} takes off the left band and leaves {30, 0, 70,
    // 50}. Cutting a piece out of the middle changes nothing, so the result may be larger than
    // what is truly left but does not miss any of it.
    int x0 = d.x, y0 = d.y, x1 = d.x + d.width, y1 = d.y + d.height;
    const int ax1 = a.x + a.width, ay1 = a.y + a.height;
    if (a.y <= y0 && ay1 >= y1) {
        if (a.x <= x0 && ax1 > x0) x0 = ax1;
        if (a.x < x1 && ax1 >= x1) x1 = a.x;
    } else if (a.x <= x0 && ax1 >= x1) {
        if (a.y <= y0 && ay1 > y0) y0 = ay1;
        if (a.y < y1 && ay1 >= y1) y1 = a.y;
    }
    return x1 > x0 && y1 > y0 ? PixelRect{x0, y0, x1 - x0, y1 - y0} : PixelRect{};
}

}  // namespace

// Must follow drawing into glFramebuffer(): it is what makes resolve() copy the samples later. The
// drawn area is kept as one bounding box, so {0, 0, 10, 10} and {90, 0, 10, 10} become {0, 0, 100,
// 10}, with the gap included.
void RenderTarget::markDrawn(PixelRect area) {
    resolved_ = false;
    const PixelRect a = clipTo(area, width_, height_);
    if (a.width <= 0) return;
    if (drawn_.width <= 0) {
        drawn_ = a;
        return;
    }
    const int x0 = std::min(drawn_.x, a.x), y0 = std::min(drawn_.y, a.y);
    const int x1 = std::max(drawn_.x + drawn_.width, a.x + a.width);
    const int y1 = std::max(drawn_.y + drawn_.height, a.y + a.height);
    drawn_ = {x0, y0, x1 - x0, y1 - y0};
}

// Clears colour and depth of the samples and of the resolved image, within the scissor the caller set.
void RenderTarget::clearImages() {
    // glClear obeys the write masks, so one left off by earlier drawing would keep old values in
    // place. The masks and clear values stay as set here, and fbo_ stays bound; the callers
    // restore the framebuffers.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    if (msFbo_) {
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
        glClear(GL_COLOR_BUFFER_BIT | (msDepthRb_ ? GL_DEPTH_BUFFER_BIT : 0));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glClear(GL_COLOR_BUFFER_BIT | (depthRb_ ? GL_DEPTH_BUFFER_BIT : 0));
}

void RenderTarget::clear(PixelRect area) {
    const PixelRect a = clipTo(area, width_, height_);
    if (a.width <= 0 || !created_) return;
    if (covers(a, {0, 0, width_, height_})) return clear();
    // A partial clear leaves resolved_ and samplesStale_ alone: both images lose the same pixels,
    // so whichever was newer elsewhere still is.
    drawn_ = without(drawn_, a);
    if (!onDevice()) {
        for (int y = a.y; y < a.y + a.height; ++y)
            std::fill_n(cpu_.begin() + (static_cast<std::ptrdiff_t>(y) * width_ + a.x) * 4, a.width * 4,
                        std::uint8_t{0});
        return;
    }
    KeepFramebuffers keep;
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(a.x, a.y, a.width, a.height);
    clearImages();
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissor) glDisable(GL_SCISSOR_TEST);
}

void RenderTarget::clear() {
    drawn_ = {};
    if (!created_) return;  // made cleared on first use
    if (!onDevice()) {
        std::fill(cpu_.begin(), cpu_.end(), std::uint8_t{0});
        return;
    }
    KeepFramebuffers keep;
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    clearImages();
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // The samples and the resolved image now hold the same cleared picture, so neither needs
    // copying to the other.
    resolved_ = true;
    samplesStale_ = false;
}

bool RenderTarget::ensureGpu() {
    if (!gpu::available()) return false;
    if (onDevice()) return true;
    KeepFramebuffers keep;
    // Forgets names from an earlier context before new ones are stored over them.
    freeGpu();
    generation_ = gpu::generation();
    GLenum depthFormat = depthBits_ == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;

    glGenTextures(1, &colorTex_);
    glBindTexture(GL_TEXTURE_2D, colorTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFilter_ = filterMode;
    GLint filter = filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex_, 0);
    // With multisampling the depth test runs on the samples, so the depth buffer is made in
    // ensureSamples() and depthRb_ stays 0 here.
    if (depthBits_ > 0 && msaaSamples_ == 1) {
        glGenRenderbuffers(1, &depthRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    }
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) logError("render target framebuffer is incomplete");
    // New storage starts cleared, as a CPU image does (it has no samples yet).
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    clearImages();
    if (scissor) glEnable(GL_SCISSOR_TEST);
    resolved_ = true;
    samplesStale_ = false;
    created_ = true;
    return ok;
}

// The multisampled colour and depth are made on the first draw that wants them: a target whose
// every draw covers whole pixels (a camera with post-processing, which antialiases in its own
// buffers) never needs them, and at 1080x1920 they are 66 MB.
bool RenderTarget::ensureSamples() {
    if (msFbo_) return true;
    KeepFramebuffers keep;
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The driver may allow fewer samples than asked for. Colour and depth must use the same count,
    // or the framebuffer is incomplete.
    int samples = std::min(msaaSamples_, static_cast<int>(maxSamples));
    GLenum depthFormat = depthBits_ == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
    glGenRenderbuffers(1, &msColorRb_);
    glBindRenderbuffer(GL_RENDERBUFFER, msColorRb_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width_, height_);
    glGenFramebuffers(1, &msFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColorRb_);
    if (depthBits_ > 0) {
        glGenRenderbuffers(1, &msDepthRb_);
        glBindRenderbuffer(GL_RENDERBUFFER, msDepthRb_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, width_, height_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepthRb_);
    }
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!ok) logError("render target framebuffer is incomplete");
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    // Depth alone is cleared, as glFramebuffer() fills the colour from the resolved image before
    // handing the samples out.
    glClear(GL_DEPTH_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // The samples start as the resolved image (cleared, or what was drawn into it).
    samplesStale_ = true;
    return ok;
}

// Gives the framebuffer to draw into: the samples for a multisampled target, otherwise the one
// that holds the texture. The caller reports what it drew with markDrawn().
unsigned RenderTarget::glFramebuffer() {
    if (!ensureGpu()) return 0;
    if (msaaSamples_ <= 1 || !ensureSamples()) return fbo_;
    if (samplesStale_) {
        // Each sample takes its pixel's colour.
        KeepFramebuffers keep;
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, msFbo_);
        // A blit obeys the scissor test, so a scissor left on by the caller would refresh just
        // part of the samples.
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        if (scissor) glEnable(GL_SCISSOR_TEST);
        samplesStale_ = false;
    }
    return msFbo_;
}

// For drawing that went straight into the resolved image. Samples that exist are now out of date
// and are refilled by the next glFramebuffer(); if there are none, ensureSamples() marks them
// stale when it makes them.
void RenderTarget::markResolvedDrawn() {
    resolved_ = true;
    drawn_ = {0, 0, width_, height_};
    samplesStale_ = msFbo_ != 0;
}

unsigned RenderTarget::glResolveFramebuffer() {
    if (!ensureGpu()) return 0;
    resolve();
    return fbo_;
}

void RenderTarget::resolve() {
    if (!onDevice() || resolved_) return;
    // Without samples the drawing went into fbo_ itself, and with stale samples fbo_ is the newer
    // image, which a copy would overwrite. In both cases setting the flag is enough.
    if (msFbo_ && !samplesStale_) {
        KeepFramebuffers keep;
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    resolved_ = true;
}

unsigned RenderTarget::glTexture() {
    if (!ensureGpu()) return 0;
    // Sampling reads colorTex_, so the samples must be resolved into it first.
    resolve();
    glBindTexture(GL_TEXTURE_2D, colorTex_);
    if (glFilter_ != filterMode) {
        GLint filter = filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glFilter_ = filterMode;
    }
    return colorTex_;
}

// Gives tightly packed RGBA rows, bottom row first, for the part of the area inside the target. On
// a 100x50 target, {90, 40, 20, 20} is clipped to {90, 40, 10, 10} and yields 400 bytes. An area
// wholly outside returns false and leaves both outputs untouched. On the GPU path the read
// framebuffer is 0 afterwards, not the caller's.
bool RenderTarget::readPixels(PixelRect area, std::vector<std::uint8_t>& rgba, PixelRect* clipped) {
    int x0 = std::max(0, area.x), y0 = std::max(0, area.y);
    int x1 = std::min(width_, area.x + area.width), y1 = std::min(height_, area.y + area.height);
    if (x1 <= x0 || y1 <= y0) return false;
    PixelRect r{x0, y0, x1 - x0, y1 - y0};
    if (clipped) *clipped = r;
    rgba.resize(static_cast<size_t>(r.width) * r.height * 4);
    if (gpu::available()) {
        unsigned fb = glResolveFramebuffer();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return true;
    }
    ensureCpu();
    for (int y = 0; y < r.height; ++y)
        std::memcpy(&rgba[static_cast<size_t>(y) * r.width * 4],
                    &cpu_[((static_cast<size_t>(r.y + y)) * width_ + r.x) * 4],
                    static_cast<size_t>(r.width) * 4);
    return true;
}

std::vector<std::uint8_t> RenderTarget::readPixels() {
    std::vector<std::uint8_t> out;
    readPixels({0, 0, width_, height_}, out);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Copies

static void cpuBlit(Texture& source, RenderTarget& dest, const Material* material) {
    dest.markDrawn();
    std::vector<std::uint8_t>& dst = dest.cpuPixels();
    int w = dest.width(), h = dest.height();
    int sw = source.width(), sh = source.height();
    bool point = source.filterMode == FilterMode::Point;
    vec4 tint = material ? material->color : vec4(1.0f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Sample the source at the destination pixel's centre.
            float u = (x + 0.5f) / w * sw - 0.5f, v = (y + 0.5f) / h * sh - 0.5f;
            vec4 s;
            // At equal sizes each destination centre falls on a source centre, so filtering would
            // change nothing and one lookup is enough.
            if (point || (sw == w && sh == h)) {
                s = toColor(source.cpuPixel(static_cast<int>(std::floor((x + 0.5f) / w * sw)),
                                            static_cast<int>(std::floor((y + 0.5f) / h * sh))));
            } else {
                // Enlarging 2 pixels to 4, x = 0 gives u = -0.25, so x0 = -1 and tx = 0.75: the
                // source is asked for pixels one step beyond its edge and has to accept that.
                int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
                float tx = u - x0, ty = v - y0;
                vec4 a = toColor(source.cpuPixel(x0, y0)), b = toColor(source.cpuPixel(x0 + 1, y0));
                vec4 c = toColor(source.cpuPixel(x0, y0 + 1)), d = toColor(source.cpuPixel(x0 + 1, y0 + 1));
                s = glm::mix(glm::mix(a, b, tx), glm::mix(c, d, tx), ty);
            }
            std::uint8_t* p = &dst[(static_cast<size_t>(y) * w + x) * 4];
            // With a material the tinted source is blended over what is there, weighted by its
            // alpha: (1, 0, 0, 0.5) over opaque blue gives (0.5, 0, 0.5, 1). Without one the
            // source replaces the destination, alpha included.
            if (material) {
                s *= tint;
                vec4 d = toColor({p[0], p[1], p[2], p[3]});
                vec4 o;
                o.x = s.x * s.w + d.x * (1 - s.w);
                o.y = s.y * s.w + d.y * (1 - s.w);
                o.z = s.z * s.w + d.z * (1 - s.w);
                o.w = s.w + d.w * (1 - s.w);
                s = o;
            }
            Color32 c = toColor32(s);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
}

void blit(Texture& source, RenderTarget& dest) {
    if (gpu::available())
        gpu::drawTextureInto(source, dest, nullptr);
    else
        cpuBlit(source, dest, nullptr);
}

void blit(Texture& source, RenderTarget& dest, const Material& material) {
    if (gpu::available())
        gpu::drawTextureInto(source, dest, &material);
    else
        cpuBlit(source, dest, &material);
}

// The area limits drawing on the GPU path; the CPU path draws the whole destination. An area that
// misses the destination draws nothing on either.
void blit(Texture& source, RenderTarget& dest, const Material& material, PixelRect area) {
    const PixelRect a = clipTo(area, dest.width(), dest.height());
    if (a.width <= 0) return;
    if (!gpu::available() || covers(a, {0, 0, dest.width(), dest.height()}))
        return blit(source, dest, material);
    gpu::drawTextureInto(source, dest, &material, &a);
}

}  // namespace fw
