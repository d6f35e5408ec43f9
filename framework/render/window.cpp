/*
 * Opens an SDL window with an OpenGL context and ties it to the engine's frame loop. Opening
 * checks for a display, sets the context attributes, creates window and context, then registers a
 * hook that pumps events at the start of a frame and a waiter that sleeps until input arrives. The
 * window object owns both SDL handles; the hook keeps its own copy of the window handle.
 */
#include "framework/render/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

#include "framework/core/log.h"
#include "framework/input/sdl_events.h"
#include "framework/render/redraw_watch.h"
#include "framework/scene/engine.h"

namespace fw {

bool displayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset, so SDL video is not started without a display named in
    // the environment.
    if ((!x || !*x) && (!wl || !*wl)) return false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

std::unique_ptr<Window> Window::open(Engine& engine, const std::string& title) {
    if (!displayAvailable()) {
        logError("no display: the window cannot open");
        return nullptr;
    }
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    // Owned from here on, so each early return below runs the destructor, which frees whatever was
    // already made.
    std::unique_ptr<Window> w(new Window());
    w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  engine.platform().screenWidth(), engine.platform().screenHeight(),
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!w->window_) {
        logf(LogLevel::Error, "cannot create the window: %s", SDL_GetError());
        return nullptr;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) {
        logf(LogLevel::Error, "no OpenGL 3.3 core context: %s", SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->window_, w->context_);
    SDL_GL_SetSwapInterval(0);  // the engine paces frames itself
    startSdlEvents();
    Engine* e = &engine;
    SDL_Window* handle = w->window_;
    engine.addHook(
        Phase::BeginFrame,
        [e, handle, resizable = true]() mutable {
            if (pumpSdlEvents(e->input(), e->platform())) e->quit();
            // Restricting the rotation to one orientation pins the window's shape too.
            const Platform& p = e->platform();
            // Adds up the allowed orientations: portrait alone gives 1 and locks the size,
            // portrait plus one landscape gives 2 and keeps it resizable. The hook remembers the
            // last state, so SDL is called only on a change.
            const int allowed = p.autorotateToPortrait + p.autorotateToPortraitUpsideDown +
                                p.autorotateToLandscapeLeft + p.autorotateToLandscapeRight;
            if (const bool want = allowed != 1; want != resizable) {
                resizable = want;
                SDL_SetWindowResizable(handle, want ? SDL_TRUE : SDL_FALSE);
            }
        },
        -100);
    // Seconds become whole milliseconds, rounded down: 0.0165 waits up to 16 ms. The null event
    // pointer leaves the arriving event queued for the next pump.
    engine.setEventWaiter([](double seconds) { SDL_WaitEventTimeout(nullptr, int(seconds * 1000.0)); });
    watchDrawnState(engine);
    return w;
}

Window::~Window() {
    // The context goes before its window; either can be null after a failed open.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
}

int Window::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int Window::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

void Window::makeCurrent() {
    SDL_GL_MakeCurrent(window_, context_);
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

}  // namespace fw
