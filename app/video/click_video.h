#pragma once
// Click_Video: on every row of the My Videos list. A tap on the row (not a drag of the list)
// tells the shell which row it was: its sibling index, which is the index of its file in the
// last listing.
#include "framework/gui/pointer.h"
#include "framework/scene/component.h"

namespace vantrel {

class Click_Video : public fw::Component, public fw::PointerDownHandler, public fw::PointerClickHandler {
  public:
    fw::Object* UIHandler = nullptr;  // the object that holds the shell

    void onPointerDown(const fw::PointerEvent&) override {}
    void onPointerClick(const fw::PointerEvent& e) override;
};

}  // namespace vantrel
