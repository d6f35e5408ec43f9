// The graphics devices: the desktop window and the EGL surfaceless offscreen context.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>

#include "framework/core/log.h"
#include "framework/render/gpu.h"
#include "framework/render/renderer.h"
#include "framework/render/texture.h"
#include "framework/render/window.h"

namespace fw {
namespace {

// The window's frames are drawn into a framebuffer of the drawable's size and copied to the
// window at present: the screen's last image can then be read back at any time (after the swap
// the window's own back buffer is undefined).
class WindowDevice : public GraphicsDevice {
  public:
    // Takes ownership of the window. forWindow turns a null one away, so the methods below use
    // window_ without a check.
    explicit WindowDevice(std::unique_ptr<Window> w) : window_(std::move(w)) {}
    // The screen's GL names belong to the window's context, so they are released while window_ is
    // still alive.
    ~WindowDevice() override { screen_.reset(); }
    DeviceKind kind() const override { return DeviceKind::Window; }
    void makeCurrent() override { window_->makeCurrent(); }
    // The target is made on first use and made anew whenever the drawable's size changes. The
    // returned name and the image behind it therefore last only until the next resize: ask again
    // for each frame instead of keeping the name.
    unsigned screenFramebuffer() override {
        int w = screenWidth(), h = screenHeight();
        if (!screen_ || screen_->width() != w || screen_->height() != h)
            screen_ = std::make_unique<RenderTarget>(w, h, 24, 1);
        return screen_->glFramebuffer();
    }
    // A drawable of 0 by 0 is reported as 1 by 1, so the target never gets an empty size and
    // callers can divide by it.
    int screenWidth() const override { return std::max(1, window_->drawableWidth()); }
    int screenHeight() const override { return std::max(1, window_->drawableHeight()); }
    void present() override {
        // Until screenFramebuffer has been called there is no image to copy, and only the swap
        // runs.
        if (screen_) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, screen_->glFramebuffer());
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            // The scissor test clips blits too: a rectangle left on by earlier drawing would let
            // only that part of the image reach the window.
            glDisable(GL_SCISSOR_TEST);
            int w = screen_->width(), h = screen_->height();
            // The size is the target's, not the drawable's, which may have changed since the frame
            // was drawn. Equal rectangles copy pixel for pixel without scaling.
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        window_->swap();
    }
    Window* window() override { return window_.get(); }

  private:
    std::unique_ptr<Window> window_;
    std::unique_ptr<RenderTarget> screen_;
};

// One EGL display for the process: Mesa keeps per-display caches, and initializing it for every
// test engine would only repeat that work.
EGLDisplay surfacelessDisplay() {
    // The static runs this once, even with several threads calling. A failure is kept as well:
    // after one failed attempt each later call returns EGL_NO_DISPLAY without trying again.
    static EGLDisplay display = [] {
        EGLDisplay d = EGL_NO_DISPLAY;
        // Asked without a display, this looks at the client extensions, the only ones that can be
        // queried before a display exists.
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // Reached with no display when the surfaceless platform is absent or refused; the default
        // display is then the second choice.
        if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
            logError("EGL: no display could be initialized");
            return EGL_NO_DISPLAY;
        }
        return d;
    }();
    return display;
}

class OffscreenDevice : public GraphicsDevice {
  public:
    // Returns null after logging the reason if any step fails. On success the new context is left
    // current on the calling thread, with no surface bound.
    static std::unique_ptr<OffscreenDevice> make(int width, int height) {
        EGLDisplay d = surfacelessDisplay();
        if (d == EGL_NO_DISPLAY) return nullptr;
        if (!epoxy_has_egl_extension(d, "EGL_KHR_surfaceless_context")) {
            logError("EGL: surfaceless contexts are not supported");
            return nullptr;
        }
        // EGL starts each thread with OpenGL ES as its bound API, so desktop GL has to be chosen
        // before eglCreateContext or the profile request below would not apply.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            logError("EGL: desktop OpenGL is not available");
            return nullptr;
        }
        // With the no-config extension the context needs no config at all; otherwise one that can
        // render desktop OpenGL is looked up.
        EGLConfig config = EGL_NO_CONFIG_KHR;
        if (!epoxy_has_egl_extension(d, "EGL_KHR_no_config_context")) {
            EGLint attrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
            EGLint n = 0;
            // eglChooseConfig also succeeds when nothing matches and then reports n = 0, so both
            // the result and the count are tested.
            if (!eglChooseConfig(d, attrs, &config, 1, &n) || n < 1) {
                logError("EGL: no config for OpenGL");
                return nullptr;
            }
        }
        // Version 3.3 core is what the "#version 330 core" line put before each shader by
        // buildProgram needs.
        const EGLint ctxAttrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                   3,
                                   EGL_CONTEXT_MINOR_VERSION,
                                   3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                   EGL_NONE};
        EGLContext ctx = eglCreateContext(d, config, EGL_NO_CONTEXT, ctxAttrs);
        if (ctx == EGL_NO_CONTEXT) {
            logf(LogLevel::Error, "EGL: no OpenGL 3.3 core context (0x%x)", eglGetError());
            return nullptr;
        }
        if (!eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
            eglDestroyContext(d, ctx);
            logError("EGL: cannot make the context current");
            return nullptr;
        }
        std::unique_ptr<OffscreenDevice> dev(new OffscreenDevice());
        dev->display_ = d;
        dev->context_ = ctx;
        dev->width_ = std::max(1, width);
        dev->height_ = std::max(1, height);
        return dev;
    }
    ~OffscreenDevice() override {
        // The renderer has stopped the device by now; the screen's names die with the context.
        screen_.reset();
        // Deleting the fence is a GL call, so it comes before the context is unbound. Unbinding in
        // turn comes before the destroy, because EGL puts off destroying a context that is still
        // current.
        if (inFlight_) glDeleteSync(inFlight_);
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    DeviceKind kind() const override { return DeviceKind::Offscreen; }
    void makeCurrent() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_); }
    unsigned screenFramebuffer() override {
        if (!screen_ || screen_->width() != width_ || screen_->height() != height_)
            screen_ = std::make_unique<RenderTarget>(width_, height_, 24, 1);
        return screen_->glFramebuffer();
    }
    int screenWidth() const override { return width_; }
    int screenHeight() const override { return height_; }
    // Only the numbers change here. The target keeps its old size until the next screenFramebuffer
    // call sees the difference and replaces it.
    void syncSize(Engine& engine) override {
        width_ = std::max(1, engine.platform().screenWidth());
        height_ = std::max(1, engine.platform().screenHeight());
    }
    // Nothing throttles an offscreen context as a window's swap does: the software rasterizer
    // would queue frame after frame (hundreds of megabytes). At most one frame stays in flight.
    void present() override {
        if (inFlight_) {
            // The timeout is in nanoseconds: 10 * 1000000000 is ten seconds, a product too large
            // for 32 bits, hence the GLuint64. The wait is for the previous present's fence, so
            // the frame just recorded can still run while the caller goes on.
            glClientWaitSync(inFlight_, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(10) * 1000000000);
            glDeleteSync(inFlight_);
        }
        inFlight_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // Sends the frame and its fence to the driver now; otherwise they could sit in the command
        // queue until something else flushes it.
        glFlush();
    }

  private:
    OffscreenDevice() = default;
    GLsync inFlight_ = nullptr;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    int width_ = 1, height_ = 1;
    std::unique_ptr<RenderTarget> screen_;
};

}  // namespace

std::unique_ptr<GraphicsDevice> GraphicsDevice::createOffscreen(int width, int height) {
    return OffscreenDevice::make(width, height);
}

// A null window, such as one that could not be opened, becomes a null device.
std::unique_ptr<GraphicsDevice> GraphicsDevice::forWindow(std::unique_ptr<Window> window) {
    if (!window) return nullptr;
    return std::make_unique<WindowDevice>(std::move(window));
}

// Null is the normal answer for Headless but also the result of a failed device in the other
// modes, so a caller has to look at the mode to tell them apart.
std::unique_ptr<GraphicsDevice> GraphicsDevice::create(Engine& engine, RunMode mode,
                                                       const std::string& title) {
    switch (mode) {
        case RunMode::Headless:
            return nullptr;
        case RunMode::Offscreen:
            return createOffscreen(engine.platform().screenWidth(), engine.platform().screenHeight());
        case RunMode::Windowed:
            return forWindow(Window::open(engine, title));
    }
    return nullptr;
}

}  // namespace fw
