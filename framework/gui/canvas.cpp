#include "framework/gui/canvas.h"

#include "framework/gui/gui.h"
#include "framework/gui/rect_transform.h"
#include "framework/render/camera.h"
#include "framework/render/texture.h"
#include "framework/scene/object.h"

namespace fw {

RectTransform& Canvas::rectTransform() const {
    auto* rt = object().getComponent<RectTransform>();
    if (!rt) rt = &object().addComponent<RectTransform>();
    return *rt;
}

void Canvas::awake() {
    gui::system();
    fit(gui::system().screenSize());
}

std::optional<CanvasView> Canvas::view() const {
    if (isOverlay()) return std::nullopt;
    if (worldCamera) {
        PixelRect r = worldCamera->pixelRect();
        return CanvasView{worldCamera->viewProjectionMatrix(), vec4(r.x, r.y, r.width, r.height)};
    }
    return camera();
}

RenderTarget* Canvas::target() const {
    return !isOverlay() && worldCamera ? worldCamera->targetTexture.get() : nullptr;
}

bool Canvas::cameraDraws() const {
    return isOverlay() || !worldCamera || worldCamera->isActiveAndEnabled();
}

mat4 Canvas::worldToClip(vec2 screen) const {
    if (auto v = view()) {
        // Clip space of the camera's viewport, remapped to the whole screen the batch draws on.
        vec4 vp = v->viewport;
        mat4 remap(1.0f);
        remap[0][0] = vp.z / screen.x;
        remap[1][1] = vp.w / screen.y;
        remap[3][0] = (2 * vp.x + vp.z) / screen.x - 1;
        remap[3][1] = (2 * vp.y + vp.w) / screen.y - 1;
        return remap * v->worldToClip;
    }
    return glm::ortho(0.0f, screen.x, 0.0f, screen.y, -1e6f, 1e6f);
}

namespace {
// The point on the screen ray at `clipZ` (-1 near, 1 far), in world space.
vec3 unproject(const mat4& inv, vec2 ndc, float clipZ) {
    vec4 p = inv * vec4(ndc, clipZ, 1);
    return vec3(p) / p.w;
}
}  // namespace

void Canvas::fit(vec2 screen) {
    RectTransform& rt = rectTransform();
    float s = scaleFactor > 0 ? scaleFactor : 1.0f;
    vec2 size = screen / s;
    Transform& t = transform();
    if (auto v = view()) {
        // Put the canvas on the plane `planeDistance` in front of the camera, its corners on the
        // viewport's corners, so one canvas unit is one pixel (over scaleFactor) on that plane.
        // The plane shows the camera's viewport, in its own pixels.
        size = vec2(v->viewport.z, v->viewport.w) / s;
        mat4 inv = glm::inverse(v->worldToClip);
        vec3 nearC = unproject(inv, vec2(0), -1), farC = unproject(inv, vec2(0), 1);
        vec3 fwd = glm::normalize(farC - nearC);
        vec3 nearL = unproject(inv, vec2(-1, 0), -1), farL = unproject(inv, vec2(-1, 0), 1);
        vec3 nearR = unproject(inv, vec2(1, 0), -1), farR = unproject(inv, vec2(1, 0), 1);
        vec3 nearT = unproject(inv, vec2(0, 1), -1);
        // Perspective rays meet at the eye; orthographic ones are parallel.
        vec3 eye = nearC;
        vec3 dirL = glm::normalize(farL - nearL), dirR = glm::normalize(farR - nearR);
        bool ortho = glm::length(glm::cross(dirL, dirR)) < 1e-6f;
        if (!ortho) {
            // Eye: where the left and right rays cross (closest approach).
            vec3 w0 = nearL - nearR;
            float b = glm::dot(dirL, dirR), d = glm::dot(dirL, w0), e = glm::dot(dirR, w0);
            float tl = (b * e - d) / (1 - b * b);
            eye = nearL + dirL * tl;
        }
        vec3 center = (ortho ? nearC : eye) + fwd * planeDistance;
        auto onPlane = [&](vec3 a, vec3 b) {
            vec3 dir = glm::normalize(b - a);
            float t = glm::dot(center - a, fwd) / glm::dot(dir, fwd);
            return a + dir * t;
        };
        vec3 left = onPlane(nearL, farL), right = onPlane(nearR, farR);
        vec3 up = glm::normalize(nearT - nearC);
        float unit = glm::length(right - left) / size.x;
        quat rot = lookRotation(fwd, up);
        // Mirror when the camera's screen right is not the rotation's +X.
        float sx = glm::dot(rot * kRight, right - left) < 0 ? -unit : unit;
        t.setPosition(center);
        t.setRotation(rot);
        t.setLocalScale(vec3(sx, unit, unit));
    } else {
        t.setLocalPosition(vec3(screen * rt.pivot(), 0));
        t.setLocalRotation(identityQuat());
        t.setLocalScale(vec3(s));
    }
    if (rt.anchorMin() != vec2(0) || rt.anchorMax() != vec2(0) || rt.sizeDelta() != size) {
        rt.anchorMin_ = vec2(0);
        rt.anchorMax_ = vec2(0);
        rt.sizeDelta_ = size;
    }
    rt.layout();
}

}  // namespace fw
