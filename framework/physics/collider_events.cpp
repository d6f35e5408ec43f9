// Collider pointer events: press, drag and release for the components of the object whose
// collider is under the pointer.
#include <vector>

#include "framework/physics/physics.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw {
namespace {

enum class ColliderEvent { Press, Drag, Release };

void deliver(Object& object, ColliderEvent event) {
    // By index: a handler may add components to its object while we walk them.
    const auto& components = object.components();
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        auto* handler = dynamic_cast<ColliderPointerHandler*>(c);
        if (!handler || !c->isActiveAndEnabled()) continue;
        switch (event) {
            case ColliderEvent::Press:
                handler->onColliderPress();
                break;
            case ColliderEvent::Drag:
                handler->onColliderDrag();
                break;
            case ColliderEvent::Release:
                handler->onColliderRelease();
                break;
        }
    }
}

}  // namespace

Collider* Physics::colliderUnderPointer(vec2 screenPoint) {
    // The views' rays come top of the stack first: the first that hits wins.
    std::vector<Input::PickRay> rays;
    engine_.input().pickRays(screenPoint, rays);
    for (const Input::PickRay& r : rays) {
        if (!(r.reach > 0)) continue;
        if (auto hit = raycast(r.ray, r.reach, r.layerMask & kDefaultRaycastLayers)) return hit->collider;
    }
    return nullptr;
}

void Physics::pointerEvents() {
    Scene* scene = engine_.scene();
    if (!scene) return;
    Input& input = engine_.input();
    if (pressed_ && pressed_->object().destroyed()) {
        // Its object goes away at the end of the frame: it hears nothing more.
        pressed_ = nullptr;
        pressedFinger_ = -1;
    }

    bool down = false, up = false;
    vec2 position{0};
    int pointerId = -1;  // the UI's id of the mouse
    if (input.touchMode()) {
        if (pressed_) {
            // Follow the finger that pressed, even when an earlier finger lifts.
            up = true;
            for (const Touch& t : input.touches()) {
                if (t.fingerId != pressedFinger_) continue;
                up = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
                break;
            }
        } else if (input.touchCount() > 0 && input.touch(0).phase == TouchPhase::Began) {
            down = true;
            position = input.touch(0).position;
            pointerId = input.touch(0).fingerId;
        }
    } else {
        down = input.mouseButtonDown(kLeftButton) && !pressed_;
        up = pressed_ && !input.mouseButton(kLeftButton);
        position = input.mousePosition();
    }

    if (pressed_) {
        Object& object = pressed_->object();
        if (up) {
            pressed_ = nullptr;
            pressedFinger_ = -1;
            deliver(object, ColliderEvent::Release);
        } else {
            deliver(object, ColliderEvent::Drag);
        }
        return;
    }
    if (!down) return;
    if (input.pointerClaimed(pointerId)) return;
    Collider* hit = colliderUnderPointer(position);
    if (!hit) return;
    pressed_ = hit;
    pressedFinger_ = pointerId;
    deliver(hit->object(), ColliderEvent::Press);
}

}  // namespace fw
