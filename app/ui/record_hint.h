#pragma once
// A gentle hint, once per editor: the first time a controller is let go with the record toggle
// off, a notice says the pose was not keyed. It fades in and out and blocks nothing.
#include "framework/scene/component.h"

namespace vantrel {

class RecordHint : public fw::Component {
  public:
    static constexpr const char* kText = "Rec is off: this pose is not keyed";

    fw::Object* notice = nullptr;  // the notice, with its show and fade transitions

    // A controller was released without a key; shows the notice the first time only.
    void controllerReleasedUnkeyed();
    bool shown() const { return shown_; }

  private:
    bool shown_ = false;
};

}  // namespace vantrel
