// The effects panel's toggle. Its buttons are the EffectsController's; this opens and closes it,
// with the panel's lock sets, the face-panel check and the joystick lock.
#include "app/cameras/orbit_follow_cam.h"
#include "app/ui/ui_handler.h"
#include "framework/scene/object.h"

namespace vantrel {

void UIHandler::effectsFunction() {
    if (!effectsPanel) return;
    // Only the scale's x tells: 0 closed, 1 open (in between: a transition runs).
    const float x = effectsPanel->transform().localScale().x;
    if (x == 0.0f) {
        playSound(1);
        effectsPanelOpened = true;
        if (OrbitFollowCam* o = orbitOf(cameraRig)) o->setAllowed(false, false);
        playTransition(effectsPanel);
        facePanelCheck();
        joystickLock();
        lockFor(Locker::Effects);
    } else if (x == 1.0f) {
        playSound(2);
        effectsPanelOpened = false;
        restoreInput(Locker::Effects);
        playTransition(effectsPanel);
        facePanelCheck();
        unlockFor(Locker::Effects);
    }
}

}  // namespace vantrel
