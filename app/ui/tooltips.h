#pragma once
// Tooltips on the mouse path: the pointer resting kRestSeconds over a control that carries a
// Tooltip shows its one-line label beside the pointer. The UI's hover is empty on the touch
// path, over the 3D view (nothing of the UI under the pointer), under a dialog and from a press
// on, so the label never shows there and goes as soon as the pointer moves off or presses.
#include <string>

#include "framework/scene/component.h"

namespace fw {
class Text;
}

namespace vantrel {

// The label of the control on the same object.
class Tooltip : public fw::Component {
  public:
    std::string text;
};

class Tooltips : public fw::Component {
  public:
    static constexpr float kRestSeconds = 0.6f;

    fw::Object* label = nullptr;  // the label's panel, inactive while hidden, on an overlay canvas
    fw::Text* text = nullptr;     // its text

    void update() override;
    // The control whose label is shown now (null while hidden).
    const Tooltip* shown() const { return shown_; }

  private:
    void show(const Tooltip& tip);
    void hide();
    const Tooltip* shown_ = nullptr;
};

}  // namespace vantrel
