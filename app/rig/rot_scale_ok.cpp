// The editor shell's side of rotation/scale mode.
#include "app/rig/click_controller.h"
#include "app/ui/ui_handler.h"

namespace vantrel {

void UIHandler::RotScaleOK() {
    // Only the active camera's controller is in the mode; the inactive one has nothing held.
    for (fw::Object* cam : {freeMoveCam, mainCamera})
        if (cam && cam->activeInHierarchy())
            if (auto* click = cam->getComponent<ClickController>()) click->OK();
}

}  // namespace vantrel
