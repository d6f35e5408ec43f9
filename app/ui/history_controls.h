#pragma once
// The Undo and Redo buttons of the top bar and their desktop keys (Ctrl+Z; Ctrl+Shift+Z and
// Ctrl+Y). They can be used exactly while the frame-step buttons can (so every lock of a panel,
// a mode or playback holds for them too) and there is a step to take.
#include "framework/scene/component.h"

namespace fw {
class Button;
class Selectable;
}  // namespace fw

namespace vantrel {

class AnimationController;

class HistoryControls : public fw::Component {
  public:
    fw::Object* animationController = nullptr;  // carries the AnimationController
    fw::Button* undoButton = nullptr;
    fw::Button* redoButton = nullptr;
    fw::Selectable* frameStep = nullptr;  // a frame-step button: its lock is the history's
    fw::Object* Sounds = nullptr;

    // The buttons' actions; each does nothing while its button could not be pressed.
    void undo();
    void redo();
    bool undoUsable() const;
    bool redoUsable() const;

    // Keys, then the buttons' states for this frame.
    void update() override;
    // After everything else this frame (locks, this frame's step), the buttons show their state.
    void lateUpdate() override { refresh(); }
    void refresh();

  private:
    AnimationController* animation() const;
    bool stepUsable() const;
};

}  // namespace vantrel
