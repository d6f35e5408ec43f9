#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context. Creating it installs the
// SDL event pump; the renderer (GraphicsDevice::forWindow) draws into it and swaps at Present.
#include <memory>
#include <string>

struct SDL_Window;

namespace fw {

class Engine;

class Window {
  public:
    // Opens the window on the engine's screen size. Null (and a log line) when there is no
    // display or no OpenGL 3.3 core context.
    static std::unique_ptr<Window> open(Engine& engine, const std::string& title);
    ~Window();

    SDL_Window* handle() const { return window_; }
    void* glContext() const { return context_; }
    int drawableWidth() const;
    int drawableHeight() const;
    void makeCurrent();
    void swap();

  private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
};

// True when a display is reachable (DISPLAY or WAYLAND_DISPLAY set and SDL video starts).
bool displayAvailable();

}  // namespace fw
