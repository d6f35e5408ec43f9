#pragma once
// The UI system: canvases, layout, pointer event dispatch, keyboard focus, drawing.
//
// It attaches to the engine on first use (a Canvas waking up, or gui::system()):
//   PointerEvents hook (order -100, before collider events): lays out every canvas, routes the
//     pointer to the top dialog when one is shown, else delivers pointer events to the topmost
//     element under the mouse (left button) or each touch (touch mode), the wheel to the scroll
//     area under the pointer, and typed text to the focused InputField;
//   Render hook (order 100, after the cameras): draws camera canvases, then overlays, through
//     the 2D batch into whatever framebuffer is bound; dialogs draw at 110, the activity
//     indicator at 120. Without a graphics device nothing is drawn; state works the same.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "framework/core/math.h"
#include "framework/gui/activity_indicator.h"
#include "framework/gui/canvas.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/graphic.h"
#include "framework/gui/pointer.h"
#include "framework/gui/rect_transform.h"
#include "framework/gui/transition.h"

namespace fw {

class Engine;
class Scene;
class Batch2D;
class Font;

class GuiSystem {
  public:
    explicit GuiSystem(Engine& engine);
    ~GuiSystem();
    GuiSystem(const GuiSystem&) = delete;
    GuiSystem& operator=(const GuiSystem&) = delete;

    // Pixels a pointer must travel while held before it drags.
    float dragThreshold = 10.0f;
    // False where no one sees the screen (a rendering from the command line): canvases drawn
    // into a camera's target are still drawn, the screen's are not.
    bool drawScreen = true;

    // A graphic to draw, with its inherited clip and dimming.
    struct DrawItem {
        Graphic* graphic;
        std::optional<vec4> clip;  // screen rectangle x, y, w, h
        bool dim;
        // The control of the nearest object up the tree (the graphic's own first) that has one:
        // its pressed tint applies when the graphic is its target.
        Selectable* control = nullptr;
    };

    struct Hit {
        Graphic* graphic = nullptr;
        Canvas* canvas = nullptr;
        bool underDisabledControl = false;  // inside a non-interactable control
        explicit operator bool() const { return graphic != nullptr; }
    };
    // The topmost graphic that catches the pointer at a screen point (clipped by masks).
    Hit raycast(vec2 screenPoint) const;
    // Root canvases of the current scene in draw order (bottom first).
    std::vector<Canvas*> canvases() const;

    // Is the mouse (pointerId -1) or the touch with this finger id over an interactable UI
    // element now? Always true while a dialog is shown.
    bool pointerOverUI(int pointerId = -1) const;
    // Something modal covers the screen: a dialog, or a source added here (the movie player).
    // While it does, every press belongs to it and nothing under it hears the pointer.
    bool modalShown() const;
    // Returns an id for removeModalSource.
    int addModalSource(std::function<bool()> shown);
    void removeModalSource(int id);
    // Did the press that this pointer is holding (or released this frame) begin on UI?
    bool pressBeganOnUI(int pointerId = -1) const;

    // The mouse at rest over the UI (the mouse path only): the topmost graphic under it, and the
    // frame time it has stayed still there with no button held. Empty on the touch path, while
    // something modal is shown, over nothing, and from a press until the mouse moves again.
    struct Hover {
        Graphic* graphic = nullptr;
        float restSeconds = 0;
        explicit operator bool() const { return graphic != nullptr; }
    };
    Hover hover() const { return hover_; }

    InputField* focusedInput() const { return focused_; }
    void setFocus(InputField* field);

    void layoutAll();
    void dispatch();
    void draw();
    // Graphics the last draw laid out afresh; the others' quads were kept from an earlier frame,
    // as nothing they are made of had changed.
    int graphicsBuiltLastDraw() const { return builtLastDraw_; }

    // Fonts for text drawing and measuring (loaded on first use; null when none was found).
    Font* font(bool bold);
    // The 2D batch, made on first use when the engine has a graphics device (null headless).
    Batch2D* batch();
    vec2 screenSize() const;

  private:
    std::vector<std::pair<int, std::function<bool()>>> modalSources_;
    int nextModalId_ = 0;
    struct PointerState {
        bool held = false;
        bool dragging = false;
        bool eligibleForClick = false;
        bool beganOnUI = false;
        bool releasedThisFrame = false;
        bool modal = false;  // pressed while a dialog was shown: the dialog's, no handlers
        vec2 pressPosition{0};
        vec2 lastPosition{0};
        Object* pressObject = nullptr;
        Object* downHandler = nullptr;  // got the down (and will get up / click)
        Object* dragHandler = nullptr;  // would take the drag
        std::optional<CanvasView> pressCamera;
    };
    struct BuiltKey;
    struct Built;
    void pruneBuilt();
    void drawAll();
    void drawCanvas(Canvas& canvas, vec2 surface);
    void drawItems(Canvas& canvas, vec2 surface, const std::vector<DrawItem>& items, std::size_t from);
    void handlePointer(int id, bool down, bool held, bool up, vec2 pos);
    void cancelPointer(PointerState& s);
    void trackHover(bool blocked);
    bool alive(Object* o) const;
    void refreshAlive();
    PointerEvent makeEvent(int id, const PointerState& s, vec2 pos, Object* hit) const;

    Engine& engine_;
    std::unordered_map<int, PointerState> pointers_;
    std::vector<Object*> aliveObjects_;  // sorted, refreshed each dispatch
    InputField* focused_ = nullptr;
    Hover hover_;
    vec2 hoverPosition_{-1};
    bool pressedSinceMove_ = false;
    Scene* lastScene_ = nullptr;
    std::unique_ptr<Batch2D> batch_;
    std::unique_ptr<Font> fonts_[2];
    bool fontTried_[2] = {false, false};
    bool batchFailed_ = false;
    int pointerHook_ = 0, renderHook_ = 0, sizeListener_ = 0, redrawCheck_ = 0;
    // Each graphic's quads as last built, pushed again while nothing they are made from changed.
    std::unordered_map<const Graphic*, std::unique_ptr<Built>> built_;
    std::uint64_t drawNumber_ = 0;
    bool anyFieldFocused_ = false;
    int builtLastDraw_ = 0;
    friend class InputField;
};

namespace gui {

// The UI system of the current engine (attached on first use).
GuiSystem& system();

bool pointerOverUI();
bool pointerOverUI(int fingerId);
bool pressBeganOnUI();
bool pressBeganOnUI(int fingerId);

// Screen point (pixels, origin bottom left) to a point in the rectangle's local space (origin at
// its pivot), for an overlay canvas (camera null) or a camera canvas. False when the screen ray
// misses the rectangle's plane (parallel, or behind the camera).
bool screenPointToLocalPointInRectangle(const RectTransform& rect, vec2 screenPoint, const CanvasView* camera,
                                        vec2& localPoint);
// World point to screen pixels (camera null: overlay, world x/y are pixels).
vec2 worldToScreenPoint(const CanvasView* camera, vec3 world);
// The camera view of the canvas this rectangle belongs to (empty for overlays).
std::optional<CanvasView> cameraOf(const RectTransform& rect);
// Screen pixel position of a point of the rectangle given in fractions of it ((0.5, 0.5) is the
// centre): where to press a control in tests and scripts.
vec2 screenPointOf(const RectTransform& rect, vec2 fraction = vec2(0.5f));

}  // namespace gui
}  // namespace fw
