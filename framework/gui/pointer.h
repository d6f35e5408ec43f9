#pragma once
// Pointer events of the UI: what a component under the pointer is told.
//
// The UI system (gui.h) delivers, in the PointerEvents phase of each frame, for the mouse's left
// button and, in touch mode, for every touch:
//   down       the pointer went down over the object (or a child that does not handle it);
//   up         the pointer that went down over it came up (wherever it is now);
//   click      up over the same handler that got the down, with no drag in between;
//   beginDrag  the pointer moved past the drag threshold while held; then drag every frame it
//              moves, and endDrag when it comes up.
// Each kind bubbles on its own: it goes to the nearest object, from the topmost element under
// the pointer up through its parents, that has a component handling that kind. So a row inside
// a scroll area can take down/up while the scroll area takes the drag.
#include <optional>

#include "framework/core/math.h"

namespace fw {

class Object;
class Canvas;

// How a camera that draws a canvas maps world space to the screen. The camera (renderer) or a
// test fills it; gui needs nothing else of cameras.
struct CanvasView {
    mat4 worldToClip{1.0f};     // projection * view, OpenGL clip space
    vec4 viewport{0, 0, 1, 1};  // pixels: x, y, width, height (origin bottom left)
};

struct PointerEvent {
    int pointerId = -1;     // -1: the mouse; otherwise the touch's finger id
    int button = 0;         // mouse button (0 left); 0 for touches
    vec2 position{0};       // screen pixels, origin bottom left
    vec2 delta{0};          // movement since the last event of this pointer
    vec2 pressPosition{0};  // where the pointer went down
    bool dragging = false;
    Object* hitObject = nullptr;    // the topmost element under the pointer now
    Object* pressObject = nullptr;  // the topmost element under the pointer when it went down
    // The camera of the canvas the press happened on; empty for screen-overlay canvases.
    std::optional<CanvasView> pressCamera;
    const CanvasView* camera() const { return pressCamera ? &*pressCamera : nullptr; }
};

// Components inherit the kinds they handle.
class PointerDownHandler {
  public:
    virtual ~PointerDownHandler() = default;
    virtual void onPointerDown(const PointerEvent& e) = 0;
};
class PointerUpHandler {
  public:
    virtual ~PointerUpHandler() = default;
    virtual void onPointerUp(const PointerEvent& e) = 0;
};
class PointerClickHandler {
  public:
    virtual ~PointerClickHandler() = default;
    virtual void onPointerClick(const PointerEvent& e) = 0;
};
class BeginDragHandler {
  public:
    virtual ~BeginDragHandler() = default;
    virtual void onBeginDrag(const PointerEvent& e) = 0;
};
class DragHandler {
  public:
    virtual ~DragHandler() = default;
    virtual void onDrag(const PointerEvent& e) = 0;
};
class EndDragHandler {
  public:
    virtual ~EndDragHandler() = default;
    virtual void onEndDrag(const PointerEvent& e) = 0;
};

// All six at once, with empty defaults: inherit this and override what is needed. Note that an
// object with a PointerHandler handles every kind, so drags no longer bubble past it.
class PointerHandler : public PointerDownHandler,
                       public PointerUpHandler,
                       public PointerClickHandler,
                       public BeginDragHandler,
                       public DragHandler,
                       public EndDragHandler {
  public:
    void onPointerDown(const PointerEvent&) override {}
    void onPointerUp(const PointerEvent&) override {}
    void onPointerClick(const PointerEvent&) override {}
    void onBeginDrag(const PointerEvent&) override {}
    void onDrag(const PointerEvent&) override {}
    void onEndDrag(const PointerEvent&) override {}
};

}  // namespace fw
