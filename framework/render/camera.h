#pragma once
// Cameras: a view into the scene, drawn each frame by the renderer in depth order.
//
// A camera looks along its transform's +Z (left-handed space, +Y up). Its view is the
// normalized `rect` of its target: the `targetTexture` when set, else the screen. Screen points
// are pixels of that target with the origin at the bottom left and y up; their z is the
// distance in front of the camera along its forward axis.
//
// Everything here is plain math and works without a graphics device.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/math.h"
#include "framework/scene/component.h"

namespace fw {

class RenderTarget;

enum class CameraClearFlags {
    SolidColor,  // clear colour (backgroundColor) and depth
    DepthOnly,   // keep what is below, clear depth: a camera stacked on another
    Nothing,     // keep colour and depth
};

// Normalized rectangle: x, y of the bottom-left corner and size, as fractions of the target.
struct ViewRect {
    float x = 0, y = 0, width = 1, height = 1;
};

// A pixel rectangle (origin bottom left).
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class Camera : public Component {
  public:
    float fieldOfView = 60.0f;  // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half of the view's height in world units
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float depth = 0.0f;               // draw order: lower first
    std::uint32_t cullingMask = ~0u;  // bit n set: objects on layer n are drawn
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    ViewRect rect;
    // Draw into this render target instead of the screen (shared: whoever made it may drop it).
    std::shared_ptr<RenderTarget> targetTexture;
    // The main camera is the first enabled camera with this flag (or with the tag "MainCamera").
    bool isMain = false;

    // Soft halo around the bright parts of emissive surfaces in this camera's image.
    bool glow = false;
    float glowIntensity = 1.0f;
    float glowThreshold = 0.75f;  // luminance above which an emissive surface glows
    float glowRadius = 1.0f;      // spread, relative to the default

    // Drawn through the engine's post-processing stack (its shared profile) and lens flares.
    bool postProcessing = false;

    // --- over the current scene ---
    static Camera* main();
    // Every enabled camera on an active object, by depth (creation order among equals).
    static std::vector<Camera*> allEnabled();
    // Tells input how a screen point picks through the cameras (for collider pointer events).
    void awake() override;

    // --- pixel geometry ---
    // Size of the target (the render target, else the screen).
    int pixelWidth() const;
    int pixelHeight() const;
    // The camera's viewport in target pixels.
    PixelRect pixelRect() const;
    float aspect() const;

    // --- matrices ---
    mat4 viewMatrix() const;        // world to camera space (camera looks along +Z)
    mat4 projectionMatrix() const;  // camera space to clip space (GL depth range -1..1)
    mat4 viewProjectionMatrix() const { return projectionMatrix() * viewMatrix(); }

    // --- conversions ---
    // World point to screen pixels; z = distance along the camera's forward.
    vec3 worldToScreenPoint(vec3 world) const;
    // Screen pixels with z = distance along the camera's forward, to a world point.
    vec3 screenToWorldPoint(vec3 screenWithDepth) const;
    // The ray from the near plane through a screen point, into the scene.
    Ray screenPointToRay(vec2 screen) const;
    // Viewport coordinates: 0..1 across the camera's rect.
    vec3 worldToViewportPoint(vec3 world) const;
    Ray viewportPointToRay(vec2 viewport) const;
};

}  // namespace fw
