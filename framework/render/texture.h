#pragma once
// Textures: 2D textures with a CPU copy, and render targets that cameras draw into.
//
// Pixel rows run bottom to top (y = 0 is the bottom row), like screen coordinates; PNG files
// run top to bottom and are flipped on encode and decode.
//
// GPU storage is made lazily on the main thread when a texture is first drawn or read, so
// textures can be created on a scene-building worker thread. Without a graphics device (the
// headless mode) a render target is a CPU image of its size, and copies between textures are
// done on the CPU, so video and thumbnail code paths run the same way in tests.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/core/math.h"
#include "framework/render/camera.h"

namespace fw {

class Material;

enum class TextureFormat { RGBA8, RGB8 };
enum class FilterMode { Point, Bilinear };
enum class WrapMode { Clamp, Repeat };

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color32&) const = default;
};
Color32 toColor32(vec4 c);
vec4 toColor(Color32 c);

class Texture {
  public:
    virtual ~Texture() = default;
    int width() const { return width_; }
    int height() const { return height_; }
    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Clamp;
    std::string name;

    // The GL texture to sample (uploaded or resolved on demand); 0 without a graphics device.
    // Main thread only.
    virtual unsigned glTexture() = 0;
    // A pixel of the CPU-side image (clamped to the edges); a GPU-only target reads back.
    virtual Color32 cpuPixel(int x, int y) const = 0;
    // Counts the changes of a 2D texture's image (each apply() or new size); a render target's
    // image changes with every draw into it, which this does not count.
    std::uint64_t revision() const { return revision_; }

  protected:
    int width_ = 0;
    int height_ = 0;
    std::uint64_t revision_ = 0;
};

class RenderTarget;

class Texture2D : public Texture {
  public:
    // Starts transparent black (sizes below 1 become 1).
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA8);
    ~Texture2D() override;

    TextureFormat format() const { return format_; }
    int channels() const { return format_ == TextureFormat::RGBA8 ? 4 : 3; }

    // The CPU copy: rows bottom to top, `channels()` bytes per pixel. Call apply() after changes.
    const std::vector<std::uint8_t>& data() const { return pixels_; }
    std::vector<std::uint8_t>& data() { return pixels_; }

    Color32 getPixel32(int x, int y) const;  // clamped to the edges
    vec4 getPixel(int x, int y) const { return toColor(getPixel32(x, y)); }
    // Sample at normalized (u, v) with this texture's filter and wrap modes.
    vec4 getPixelBilinear(float u, float v) const;
    void setPixel(int x, int y, vec4 color);  // outside the texture: ignored
    void setPixel32(int x, int y, Color32 color);
    std::vector<Color32> getPixels32() const;
    // A full image, width*height values, rows bottom to top; a wrong count is refused (false).
    bool setPixels(const std::vector<vec4>& colors);
    bool setPixels32(const std::vector<Color32>& colors);
    void fill(vec4 color);
    // Marks the CPU copy for upload at the next draw.
    void apply();

    // New size and format, content cleared to transparent black.
    void reinitialize(int width, int height, TextureFormat format);
    void reinitialize(int width, int height) { reinitialize(width, height, format_); }
    // Rescales the content in place with bilinear sampling (an image scaler).
    void resizeBilinear(int width, int height);
    // Reads `area` of a render target into this texture with its lower left at (dstX, dstY);
    // parts outside either are skipped. Call apply() to upload.
    bool readPixels(RenderTarget& source, PixelRect area, int dstX, int dstY);

    // PNG of the CPU copy (RGB or RGBA, 8 bits per channel).
    std::vector<std::uint8_t> encodeToPNG() const;
    // Decodes a PNG, taking its size and format (RGBA8 if it has alpha, else RGB8). On failure
    // the texture is unchanged and `error` says why.
    bool loadImage(std::span<const std::uint8_t> png, std::string* error = nullptr);

    unsigned glTexture() override;
    Color32 cpuPixel(int x, int y) const override { return getPixel32(x, y); }

  private:
    TextureFormat format_;
    std::vector<std::uint8_t> pixels_;
    bool dirty_ = true;
    unsigned gl_ = 0;
    unsigned glGeneration_ = 0;
    int glWidth_ = 0, glHeight_ = 0;
    TextureFormat glFormat_ = TextureFormat::RGBA8;
};

class RenderTarget : public Texture {
  public:
    // Colour is RGBA 8 bits per channel; depthBits 0 (none), 16 or 24; msaaSamples 1 or 4.
    RenderTarget(int width, int height, int depthBits = 24, int msaaSamples = 1);
    ~RenderTarget() override;

    int depthBits() const { return depthBits_; }
    int msaaSamples() const { return msaaSamples_; }

    // Storage exists (it is made on first use, or now with create()).
    bool created() const { return created_; }
    void create();
    // Frees the storage (GPU and CPU); the next use makes it again, cleared.
    void release();
    // What release() and the next use give (transparent black, depth far), keeping the storage:
    // for a target emptied every frame, which should not be made anew every frame.
    void clear();
    // The same within `area` only (clipped to the target).
    void clear(PixelRect area);
    // Where drawing may have changed the colour since the storage was made or last cleared:
    // outside it the target is transparent black. The renderer and the UI mark what they draw.
    PixelRect drawnArea() const { return drawn_; }

    // The whole image, RGBA8, rows bottom to top.
    std::vector<std::uint8_t> readPixels();
    // A rectangle of it (clipped to the target); false when nothing is left.
    bool readPixels(PixelRect area, std::vector<std::uint8_t>& rgba, PixelRect* clipped = nullptr);

    // Without a graphics device: the CPU image (RGBA8, rows bottom to top).
    std::vector<std::uint8_t>& cpuPixels();
    bool onDevice() const;

    unsigned glTexture() override;  // resolved colour
    Color32 cpuPixel(int x, int y) const override;

    // --- used by the renderer (main thread) ---
    // Framebuffer to draw into (the multisampled one with MSAA); makes storage. 0 headless.
    unsigned glFramebuffer();
    // The single-sampled framebuffer holding the resolved colour texture.
    unsigned glResolveFramebuffer();
    // Drawing happened: the resolved copy is stale.
    void markDrawn() {
        resolved_ = false;
        drawn_ = {0, 0, width_, height_};
    }
    // Drawing happened within `area`.
    void markDrawn(PixelRect area);
    // The next draw clears every sample: the resolved image need not be copied into them first.
    void discardSamples() { samplesStale_ = false; }
    // Drawing into glResolveFramebuffer() happened: it is the image now, the samples are stale.
    // For passes that cover whole pixels (full-screen copies, post-processing's last pass),
    // which multisampling would only store four times and resolve again.
    void markResolvedDrawn();
    void resolve();

  private:
    void ensureCpu();
    bool ensureGpu();
    bool ensureSamples();
    void freeGpu();
    void clearImages();
    int depthBits_;
    int msaaSamples_;
    bool created_ = false;
    bool resolved_ = true;
    bool samplesStale_ = false;  // the resolved image is newer than the multisampled one
    PixelRect drawn_;
    std::vector<std::uint8_t> cpu_;
    unsigned generation_ = 0;
    unsigned fbo_ = 0, colorTex_ = 0, depthRb_ = 0;       // single-sampled
    unsigned msFbo_ = 0, msColorRb_ = 0, msDepthRb_ = 0;  // multisampled
    FilterMode glFilter_ = FilterMode::Bilinear;
};

// Copies `source` into `dest`, scaled to fill it, replacing its colour.
void blit(Texture& source, RenderTarget& dest);
// Draws `source` over `dest` through `material`: colour times the material's colour, blended by
// alpha (a logo layer over a frame). With `area`, only there (pixels of `dest`): a layer that is
// transparent elsewhere is laid over a frame at the cost of the part it covers.
void blit(Texture& source, RenderTarget& dest, const Material& material);
void blit(Texture& source, RenderTarget& dest, const Material& material, PixelRect area);

}  // namespace fw
