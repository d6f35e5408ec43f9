#pragma once
// PressTrigger: tells its listeners when a pointer goes down on its object, whether or not the
// object's own control is interactable. The editor binds it on locked controls that explain
// themselves when touched (the face button in free-move mode, the camera record toggle in orbit
// mode).
#include "framework/gui/pointer.h"
#include "framework/gui/signal.h"
#include "framework/scene/component.h"

namespace vantrel {

class PressTrigger : public fw::Component, public fw::PointerDownHandler {
  public:
    fw::Signal<> onPress;
    void onPointerDown(const fw::PointerEvent&) override { onPress.invoke(); }
};

}  // namespace vantrel
