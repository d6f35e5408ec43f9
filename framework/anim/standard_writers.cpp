// Writers for the framework components that clips animate besides transforms: the camera's
// field of view and orthographic size, and the colliders' on/off switch. Kept apart from the player so the
// player itself depends on no other module.
#include "framework/anim/animation.h"
#include "framework/physics/collider.h"
#include "framework/render/camera.h"

namespace fw {

namespace {

template <class C>
void addEnabled(PropertyWriters& writers, const char* type) {
    writers.add(
        type, "enabled",
        [](Object& o, float v) {
            auto* c = o.getComponent<C>();
            if (!c) return false;
            bool on = v >= 0.5f;  // a flag curve is 0 or 1; in between snaps to the nearer
            if (c->enabled() != on) c->setEnabled(on);
            return true;
        },
        [](const Object& o, float& v) {
            auto* c = o.getComponent<C>();
            if (c) v = c->enabled() ? 1.0f : 0.0f;
            return c != nullptr;
        });
}

template <float Camera::*Field>
void addCamera(PropertyWriters& writers, const char* property) {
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

}  // namespace

void registerStandardPropertyWriters(PropertyWriters& writers) {
    addCamera<&Camera::fieldOfView>(writers, "field of view");
    addCamera<&Camera::orthographicSize>(writers, "orthographic size");
    addEnabled<SphereCollider>(writers, "SphereCollider");
    addEnabled<CapsuleCollider>(writers, "CapsuleCollider");
    addEnabled<BoxCollider>(writers, "BoxCollider");
}

}  // namespace fw
