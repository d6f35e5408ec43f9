#include "app/rig/rot_scale_followers.h"

#include <algorithm>
#include <cmath>

#include "app/rig/click_controller.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"

namespace vantrel {

int Rotate::controllerFor(int scriptNumber) {
    static constexpr int kControllers[] = {kHips, kHead, kRightHand, kLeftHand, kRightFoot, kLeftFoot};
    return scriptNumber >= 0 && scriptNumber < 6 ? kControllers[scriptNumber] : -1;
}

void Rotate::update() {
    const int served = controllerFor(scriptNumber);
    if (served < 0 || !globe) return;
    bool inMode = false;
    for (fw::Object* holder : {mainCamera_1, mainCamera_2})
        if (auto* click = holder ? holder->getComponent<ClickController>() : nullptr)
            inMode = inMode || click->allowForRotScale == served;
    const bool cameraActive =
        (orbitCam && orbitCam->activeInHierarchy()) || (freeCam && freeCam->activeInHierarchy());
    if (inMode && cameraActive) transform().setRotation(globe->transform().rotation());
}

SimpleTouchController* PlayerMoveController_Scale::joystick() const {
    return scaleController ? scaleController->getComponent<SimpleTouchController>() : nullptr;
}

void PlayerMoveController_Scale::awake() {
    // The bone reads the joystick's vector each frame; the events are subscribed only to follow
    // the joystick's listener contract, so the handlers do nothing.
    if (SimpleTouchController* j = joystick())
        subscription_.subscribe(
            j, [](fw::vec2) {}, [](bool) {});
}

void PlayerMoveController_Scale::update() {
    SimpleTouchController* j = joystick();
    if (!j) return;
    const float step = j->GetTouchPosition().y * engine().clock().deltaTime * speedScale;
    if (!(step != 0) || !std::isfinite(step)) return;
    // A step never carries an axis past a bound; an axis already outside (a loaded key) is not
    // pulled in, only kept from going further out.
    fw::vec3 s = transform().localScale();
    for (int i = 0; i < 3; ++i)
        s[i] = step > 0 ? std::min(s[i] + step, std::max(s[i], maxScale))
                        : std::max(s[i] + step, std::min(s[i], minScale));
    const bool changed = s != transform().localScale();
    transform().setLocalScale(s);
    // The bone grows or shrinks on screen: the 3D view may be drawn coarser while it does.
    if (changed) fw::reduceViewThisFrame(engine());
}

}  // namespace vantrel
