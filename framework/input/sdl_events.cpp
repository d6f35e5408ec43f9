/*
 * Drains SDL's event queue once per call and translates the events it knows into calls on Input or
 * Platform. Pointer positions are turned from SDL's top-left origin to a bottom-left one on the
 * way, using a window size kept up to date as resize events pass. Input only queues the pointer,
 * key and text events it is given, so they do not show in its queries until its next beginFrame().
 * startSdlEvents() has to come first, since it sets how SDL reports touches and switches text
 * events on.
 */
#include "framework/input/sdl_events.h"

#include <SDL.h>

namespace fw {
namespace {

Key translateKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_LEFT:
            return Key::LeftArrow;
        case SDLK_RIGHT:
            return Key::RightArrow;
        case SDLK_UP:
            return Key::UpArrow;
        case SDLK_DOWN:
            return Key::DownArrow;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Return;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftControl;
        case SDLK_RCTRL:
            return Key::RightControl;
        case SDLK_F1:
            return Key::F1;
        default:
            break;
    }
    // Works because SDL's letter and digit codes and the Key enumerators both run without gaps: c
    // is 2 past a, and A + 2 is Key::C. Reordering those enumerators would break it.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
    return Key::Unknown;
}

int translateButton(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return kLeftButton;
        case SDL_BUTTON_RIGHT:
            return kRightButton;
        case SDL_BUTTON_MIDDLE:
            return kMiddleButton;
        default:
            return -1;
    }
}

}  // namespace

bool pumpSdlEvents(Input& in, Platform& platform) {
    bool quit = false;
    // Lives for one call: a quit counts as a window close only when the close event was polled
    // earlier in the same pump.
    bool windowClosed = false;
    // Phones send SDL_APP_LOWMEMORY; on desktops the available memory is looked at every two
    // seconds instead.
    if (Uint32 slot = SDL_GetTicks() / 2000; slot != platform.memoryCheckSlot) {
        // The slot number changes every 2000 ms (3999 gives 1, 4000 gives 2), so at most one check
        // falls in each.
        platform.memoryCheckSlot = slot;
        platform.noteAvailableMemory(availableMemoryShare());
    }
    int h = platform.screenHeight();
    int w = platform.screenWidth();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Whatever the window system says (shown, uncovered, focus) may need the picture again.
        if (e.type != SDL_MOUSEMOTION && e.type != SDL_MOUSEBUTTONDOWN && e.type != SDL_MOUSEBUTTONUP &&
            e.type != SDL_MOUSEWHEEL && e.type != SDL_FINGERDOWN && e.type != SDL_FINGERMOTION &&
            e.type != SDL_FINGERUP && e.type != SDL_KEYDOWN && e.type != SDL_KEYUP && e.type != SDL_TEXTINPUT)
            in.noteWindowEvent();
        switch (e.type) {
            case SDL_QUIT:
                // Closing the window may be held up by the app (it asks about unsaved work); a
                // quit without a window close is a signal (SIGTERM, SIGINT) and ends the app.
                if (windowClosed ? platform.requestQuit() : (platform.raiseQuit(), true)) quit = true;
                windowClosed = false;
                break;
            case SDL_APP_LOWMEMORY:
                platform.raiseLowMemory();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) windowClosed = true;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    platform.setScreenSize(e.window.data1, e.window.data2);
                    // Later events of this same loop already need the new size for their
                    // coordinates.
                    w = e.window.data1;
                    h = e.window.data2;
                }
                break;
            case SDL_MOUSEMOTION:
                // Mouse events synthesized from touches are ignored: one input path per run.
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                // The last row becomes 0: with h 600, y 599 gives 0 and y 0 gives 599.
                in.injectMouseMove({static_cast<float>(e.motion.x), static_cast<float>(h - 1 - e.motion.y)});
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                int b = translateButton(e.button.button);
                // The move goes first so that the press is applied at the point clicked; an extra
                // button, -1 here, still moves the pointer.
                in.injectMouseMove({static_cast<float>(e.button.x), static_cast<float>(h - 1 - e.button.y)});
                if (b >= 0) in.injectMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
                break;
            }
            case SDL_MOUSEWHEEL:
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                in.injectScroll({static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)});
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                   : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                            : TouchPhase::Moved;
                // Finger positions come as fractions of the window: y 0.25 of 800 pixels gives 600
                // from the bottom.
                vec2 p{e.tfinger.x * static_cast<float>(w), (1.0f - e.tfinger.y) * static_cast<float>(h)};
                in.injectTouch(static_cast<int>(e.tfinger.fingerId), phase, p);
                break;
            }
            case SDL_KEYDOWN:
                // A repeat in the same frame as its press would count as a second change in
                // beginFrame() and hold up the queue.
                if (!e.key.repeat) in.injectKey(translateKey(e.key.keysym.sym), true);
                break;
            case SDL_KEYUP:
                in.injectKey(translateKey(e.key.keysym.sym), false);
                break;
            case SDL_TEXTINPUT:
                // Copied into a string, as the next poll overwrites e.
                in.injectText(e.text.text);
                break;
            default:
                break;
        }
    }
    return quit;
}

void startSdlEvents() {
    // With both hints off, SDL makes no mouse events from touches and no touches from the mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_StartTextInput();
}

}  // namespace fw
