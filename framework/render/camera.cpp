/*
 * Turns a camera's settings into a pixel viewport, matrices and conversions between world,
 * viewport and screen points, and lists the scene's cameras by depth. pixelRect() is the base:
 * aspect(), and through it the projection, as well as the screen conversions are derived from it,
 * so they agree on where the image lies. Nothing is cached, so a changed field counts from the
 * next call. The picking function installed by awake() looks the cameras up again each time it
 * runs.
 */
#include "framework/render/camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "framework/anim/animation.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw {

namespace {

// The right and top edges are left out, so viewports side by side do not share a pixel: with 0 to
// 400 and 400 to 800, x = 400 belongs to the second alone.
bool contains(const PixelRect& r, vec2 p) {
    return p.x >= float(r.x) && p.y >= float(r.y) && p.x < float(r.x + r.width) &&
           p.y < float(r.y + r.height);
}

// Top of the stack first: the highest depth draws last, and among equal depths the later one.
// Cameras drawing into a texture show nothing on screen to press.
void pickRays(vec2 screenPoint, std::vector<Input::PickRay>& out) {
    std::vector<Camera*> cameras = Camera::allEnabled();
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
        const Camera& camera = **it;
        if (camera.targetTexture || !contains(camera.pixelRect(), screenPoint)) continue;
        // Rays are appended in picking order, and what `out` already holds is kept.
        out.push_back(
            {camera.screenPointToRay(screenPoint), camera.farClip - camera.nearClip, camera.cullingMask});
    }
}

// The field is a template argument, so the two functions need no captures. Both return false when
// the object has no Camera and then leave the field or `v` untouched.
template <float Camera::*Field>
void addCameraWriter(PropertyWriters& writers, const char* property) {
    writers.add(
        "Camera", property,
        [](Object& o, float v) {
            auto* c = o.getComponent<Camera>();
            if (c) c->*Field = v;
            return c != nullptr;
        },
        [](const Object& o, float& v) {
            auto* c = o.getComponent<Camera>();
            if (c) v = c->*Field;
            return c != nullptr;
        });
}

// Clips animate the field of view and the orthographic size.
[[maybe_unused]] const bool kCameraWriters = addStandardPropertyWriters([](PropertyWriters& writers) {
    addCameraWriter<&Camera::fieldOfView>(writers, "field of view");
    addCameraWriter<&Camera::orthographicSize>(writers, "orthographic size");
});

}  // namespace

void Camera::awake() {
    // Every camera installs the same function, which is not tied to one of them, so the order in
    // which cameras awake does not matter.
    engine().input().setPickRays(&pickRays);
}

Camera* Camera::main() {
    if (!Engine::exists()) return nullptr;
    Scene* scene = Engine::current().scene();
    if (!scene) return nullptr;
    for (Camera* c : scene->findComponents<Camera>())
        if (c->isMain || c->object().tag == "MainCamera") return c;
    return nullptr;
}

std::vector<Camera*> Camera::allEnabled() {
    if (!Engine::exists()) return {};
    Scene* scene = Engine::current().scene();
    if (!scene) return {};
    std::vector<Camera*> cams = scene->findComponents<Camera>();
    // Has to be stable: pickRays() walks the result backwards and counts on equal depths keeping
    // their order.
    std::stable_sort(cams.begin(), cams.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return cams;
}

int Camera::pixelWidth() const {
    if (targetTexture) return targetTexture->width();
    // Without an engine the size is 1, so the geometry still has a target to work with.
    return Engine::exists() ? Engine::current().platform().screenWidth() : 1;
}

int Camera::pixelHeight() const {
    if (targetTexture) return targetTexture->height();
    return Engine::exists() ? Engine::current().platform().screenHeight() : 1;
}

PixelRect Camera::pixelRect() const {
    // Clamp the normalized rect to the target, as a viewport cannot leave it.
    float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
    float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
    int w = pixelWidth(), h = pixelHeight();
    PixelRect r;
    // Edges are rounded, not sizes, so neighbouring rects meet without a gap. On a target 101
    // wide, halves meet at lround(50.5) = 51, giving widths of 51 and 50.
    r.x = static_cast<int>(std::lround(x0 * w));
    r.y = static_cast<int>(std::lround(y0 * h));
    r.width = std::max(0, static_cast<int>(std::lround(x1 * w)) - r.x);
    r.height = std::max(0, static_cast<int>(std::lround(y1 * h)) - r.y);
    return r;
}

float Camera::aspect() const {
    PixelRect r = pixelRect();
    // An empty viewport has no ratio; 1 keeps the projection free of a division by zero.
    if (r.width <= 0 || r.height <= 0) return 1.0f;
    return static_cast<float>(r.width) / static_cast<float>(r.height);
}

mat4 Camera::viewMatrix() const {
    // Scale of the camera's object does not distort the view.
    const Transform& t = transform();
    mat4 world = glm::translate(mat4(1.0f), t.position()) * glm::mat4_cast(glm::normalize(t.rotation()));
    return glm::inverse(world);
}

mat4 Camera::projectionMatrix() const {
    // Keeps the depth range from collapsing: near and far both at 0 become 0.00001 and 0.00011.
    float n = std::max(nearClip, 1e-5f);
    float f = std::max(farClip, n + 1e-4f);
    float a = aspect();
    if (orthographic) {
        // Half the height, widened by the aspect: size 5 at aspect 2 shows 20 by 10 units.
        float h = orthographicSize;
        return glm::orthoLH_NO(-h * a, h * a, -h, h, n, f);
    }
    // At 0 or 180 degrees the tangent of the half angle is zero or unbounded, and the matrix would
    // be unusable.
    float fov = std::clamp(fieldOfView, 1e-3f, 179.0f);
    return glm::perspectiveLH_NO(glm::radians(fov), a, n, f);
}

vec3 Camera::worldToViewportPoint(vec3 world) const {
    vec4 view = viewMatrix() * vec4(world, 1.0f);
    vec4 clip = projectionMatrix() * view;
    // Behind the camera w is negative; dividing still gives a mirrored point, as is usual.
    float w = std::abs(clip.w) < 1e-12f ? 1e-12f : clip.w;
    vec2 ndc = vec2(clip.x, clip.y) / w;
    // The z is the view-space distance, not the clip depth, so the result of worldToScreenPoint()
    // can go straight into screenToWorldPoint().
    return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, view.z};
}

vec3 Camera::worldToScreenPoint(vec3 world) const {
    vec3 v = worldToViewportPoint(world);
    PixelRect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

// Unprojects the same viewport point on the near and far planes and joins the two. This serves
// both projections: perspective rays spread out, orthographic ones come out parallel. The origin
// lies on the near plane, not at the camera.
Ray Camera::viewportPointToRay(vec2 viewport) const {
    vec2 ndc = viewport * 2.0f - 1.0f;
    mat4 invProj = glm::inverse(projectionMatrix());
    mat4 camToWorld = glm::inverse(viewMatrix());
    // Points on the near and far planes under the pixel, in camera space.
    vec4 nearP = invProj * vec4(ndc, -1.0f, 1.0f);
    vec4 farP = invProj * vec4(ndc, 1.0f, 1.0f);
    vec3 a = vec3(camToWorld * (nearP / nearP.w));
    vec3 b = vec3(camToWorld * (farP / farP.w));
    Ray ray;
    ray.origin = a;
    vec3 d = b - a;
    float len = glm::length(d);
    ray.direction = len > 0 ? d / len : transform().forward();
    return ray;
}

Ray Camera::screenPointToRay(vec2 screen) const {
    PixelRect r = pixelRect();
    // The divisor is at least 1 for an empty viewport. A point outside the rect gives values
    // beyond 0 to 1, and the ray simply continues outwards.
    vec2 v((screen.x - r.x) / std::max(1, r.width), (screen.y - r.y) / std::max(1, r.height));
    return viewportPointToRay(v);
}

vec3 Camera::screenToWorldPoint(vec3 s) const {
    PixelRect r = pixelRect();
    vec2 ndc((s.x - r.x) / std::max(1, r.width) * 2.0f - 1.0f,
             (s.y - r.y) / std::max(1, r.height) * 2.0f - 1.0f);
    // Camera-space point at view depth z under the pixel.
    vec3 cam;
    // Works from the view's half extents instead of the inverse projection, so the depth need not
    // lie between the clip planes.
    if (orthographic) {
        float h = orthographicSize;
        cam = {ndc.x * h * aspect(), ndc.y * h, s.z};
    } else {
        // Half the view's height at distance 1, with the field of view limited as in
        // projectionMatrix() so that both agree. With t = 1 and aspect 1, ndc.x = 0.5 at depth 10
        // gives x = 5.
        float t = 0.5f * frustumHeightAt(std::clamp(fieldOfView, 1e-3f, 179.0f), 1.0f);
        cam = {ndc.x * t * aspect() * s.z, ndc.y * t * s.z, s.z};
    }
    return vec3(glm::inverse(viewMatrix()) * vec4(cam, 1.0f));
}

}  // namespace fw
