#pragma once
// Canvas: the root of a UI tree. Screen-overlay canvases cover the screen in pixels (origin
// bottom left, y up) and draw over every camera; camera canvases sit on a plane in front of a
// camera, `planeDistance` away, and are drawn with it (so depth and perspective apply).
//
// The canvas keeps its object's RectTransform the size of the screen (divided by
// `scaleFactor`) and, in camera mode, places its Transform on the camera's plane. A camera that
// draws into a render target gets its canvases drawn into that target (a logo layer for a
// video); such canvases are not on the screen and take no pointer input.
#include <functional>

#include "framework/gui/pointer.h"
#include "framework/scene/component.h"

namespace fw {

class RectTransform;
class Camera;
class RenderTarget;

enum class CanvasRenderMode { ScreenOverlay, Camera };

class Canvas final : public Component {
  public:
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenOverlay;
    // Camera mode: the camera that draws the canvas (non-owning, a scene object's camera).
    Camera* worldCamera = nullptr;
    // Camera mode without a Camera component: how some view sees the world, asked each frame.
    std::function<CanvasView()> camera;
    float planeDistance = 100.0f;
    // UI units per screen pixel divisor: 2 draws everything twice as large.
    float scaleFactor = 1.0f;
    // Canvases draw in increasing order (camera canvases before overlays); the last drawn is on
    // top and gets the pointer first.
    int sortingOrder = 0;

    // Without a camera a camera-mode canvas behaves as a screen overlay.
    bool isOverlay() const {
        return renderMode == CanvasRenderMode::ScreenOverlay || (!worldCamera && !camera);
    }
    // The render target its camera draws into, or null (the screen).
    RenderTarget* target() const;
    // Its camera draws this frame (overlays: always).
    bool cameraDraws() const;
    // The camera view when in camera mode; empty for overlays.
    std::optional<CanvasView> view() const;
    // World to clip space used to draw this canvas on a screen of the given size.
    mat4 worldToClip(vec2 screenSize) const;

    // Fits the canvas to the screen (and, in camera mode, onto the camera's plane) and lays out
    // its tree. The UI system calls it every frame.
    void fit(vec2 screenSize);

    RectTransform& rectTransform() const;

    void awake() override;
};

}  // namespace fw
