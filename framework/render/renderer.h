#pragma once
// The renderer service and the graphics device it draws with.
//
// Devices: a window (SDL2 + OpenGL 3.3 core), offscreen (EGL surfaceless, drawing into a
// framebuffer of the screen size), or none (headless: cameras draw nothing; render targets are
// CPU images). The renderer keeps to what OpenGL ES 3.0 also offers.
//
// Each frame, at Render order 0, every enabled camera is drawn by depth into its target or the
// screen. Afterwards the SCREEN framebuffer is bound with the full-screen viewport, so a hook at
// a later Render order (the screen-space UI at 100) draws on top. At Present the window swaps.
#include <memory>
#include <string>
#include <vector>

#include "framework/render/camera.h"
#include "framework/scene/engine.h"

namespace fw {

class Window;
class Texture;
class RenderTarget;
class Material;

enum class DeviceKind { None, Window, Offscreen };

class GraphicsDevice {
  public:
    virtual ~GraphicsDevice() = default;
    virtual DeviceKind kind() const = 0;
    virtual void makeCurrent() = 0;
    // The framework's screen: framebuffer name and size in pixels.
    virtual unsigned screenFramebuffer() = 0;
    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;
    virtual void present() {}
    virtual Window* window() { return nullptr; }
    // Follows a change of the platform's screen size (offscreen) or of the window.
    virtual void syncSize(Engine&) {}

    // A device for the engine's run mode: a window (Windowed), EGL surfaceless (Offscreen), none
    // (Headless). Null when the device cannot be made (logged).
    static std::unique_ptr<GraphicsDevice> create(Engine& engine, RunMode mode,
                                                  const std::string& title = "Vantrel");
    static std::unique_ptr<GraphicsDevice> createOffscreen(int width, int height);
    // Wraps an open window.
    static std::unique_ptr<GraphicsDevice> forWindow(std::unique_ptr<Window> window);
};

struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;
    int triangles = 0;
    int shadowCasters = 0;
    int passes = 0;            // full-screen passes (glow, post-processing, flares)
    long long viewPixels = 0;  // pixels of camera views cleared and drawn into
};

class Renderer {
  public:
    Renderer(Engine& engine, std::unique_ptr<GraphicsDevice> device);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool hasDevice() const { return device_ != nullptr; }
    GraphicsDevice* device() const { return device_.get(); }
    Window* window() const { return device_ ? device_->window() : nullptr; }

    // The Render hook: every enabled camera by depth, then the screen bound for the UI.
    void renderFrame();
    // Draws one camera now into its target (or the screen).
    void renderCamera(Camera& camera);
    // Draws `source` over all of `dest`: replacing it, or alpha-blended through `material`.
    // With `area`, only within it (pixels of dest).
    void drawTexture(Texture& source, RenderTarget& dest, const Material* material = nullptr,
                     const PixelRect* area = nullptr);
    // Binds the screen framebuffer with the full-screen viewport.
    void bindScreen();
    // The screen's current image (during a frame: what is drawn so far; between frames: the last
    // frame), RGBA8 rows bottom to top. False headless.
    bool readScreenPixels(std::vector<std::uint8_t>& rgba, int& width, int& height);

    const RenderStats& stats() const { return stats_; }

    // While the user moves something continuously (a controller dragged), the 3D view may be drawn
    // at a lower scale and upscaled, the UI over it still sharp. Asked for every frame it should
    // hold, it holds for that frame only: the frame after the last one that asked is drawn at full
    // scale (and drawn even when nothing else changed). Only cameras drawing to the screen are
    // reduced, never one with a target texture (a rendered video, a picture).
    void reduceViewThisFrame() { reduceRequested_ = true; }
    // Off: every frame is drawn at full scale, whatever is asked (for a movie made of the
    // screen's frames). On by default.
    void setReducedViewAllowed(bool allowed) { reduceAllowed_ = allowed; }
    // On by default: a reduced frame after a reduced one redraws only the part of the 3D view
    // where something changed, keeping the rest. Off: each is drawn whole (to compare the two).
    void setPartialRedrawAllowed(bool allowed);
    // The scale the last frame's 3D view was drawn at (1: full).
    float lastViewScale() const { return lastViewScale_; }
    static constexpr float kReducedViewScale = 0.5f;
    // The scale a reduced view is drawn at on a screen of this size: kReducedViewScale, or less
    // on a screen with more pixels than 1280x720, so that the reduced view has no more pixels
    // than half of that one (a third of 1080x1920), and never below a quarter.
    static float reducedViewScale(int width, int height);
    // While the screen keeps a reduced view's stretch from frame to frame, whatever draws on the
    // screen besides the renderer's cameras tells it where (the 2D batch does), so that the
    // next frame stretches the view there again.
    bool tracksScreenDrawing(unsigned framebuffer) const;
    void screenDrawn(const PixelRect& area);
    // Size of the shadow map (square).
    static constexpr int kShadowMapSize = 2048;

    struct Impl;

  private:
    bool reducible(const std::vector<Camera*>& cams, size_t i) const;
    Engine& engine_;
    std::unique_ptr<GraphicsDevice> device_;
    std::unique_ptr<Impl> impl_;
    RenderStats stats_;
    bool reduceRequested_ = false;
    bool reduceAllowed_ = true;
    float lastViewScale_ = 1.0f;
    int renderHook_ = 0, presentHook_ = 0, endFrameHook_ = 0;
};

// Installs the renderer service with a device for the engine's run mode (none when Headless, or
// when the device cannot be made: the renderer then draws nothing). Returns it.
Renderer& installRenderer(Engine& engine, const std::string& title = "Vantrel");
Renderer& installRenderer(Engine& engine, std::unique_ptr<GraphicsDevice> device);
// The engine's renderer, or null.
Renderer* renderer(Engine& engine);
// Something on screen moved this frame: the engine's renderer, if any, may draw the 3D view
// reduced (see Renderer::reduceViewThisFrame).
void reduceViewThisFrame(Engine& engine);
// The renderer that wants to know what is drawn into this framebuffer (its screen, while it
// keeps a reduced view's stretch there), or null.
Renderer* screenDrawingTracker(unsigned framebuffer);
// A graphics device is current on this thread (the main thread of an engine with a device).
bool graphicsAvailable();

}  // namespace fw
