/*
 * Turns the Ctrl shortcuts and the two buttons into undo and redo steps on the
 * AnimationController. Both routes end in undo() and redo(), which test usability again, play a
 * sound, take the step and refresh the buttons. No history is kept here: whether a step exists is
 * asked afresh each time.
 */
#include "app/ui/history_controls.h"

#include "app/animation/animation_controller.h"
#include "app/ui/desktop_keys.h"
#include "app/ui/ui_handler.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/input/input.h"
#include "framework/scene/engine.h"

namespace vantrel {

AnimationController* HistoryControls::animation() const {
    return animationController ? animationController->getComponent<AnimationController>() : nullptr;
}

bool HistoryControls::stepUsable() const {
    return frameStep && frameStep->interactable();
}

bool HistoryControls::undoUsable() const {
    AnimationController* a = animation();
    return a && stepUsable() && a->canUndo();
}

bool HistoryControls::redoUsable() const {
    AnimationController* a = animation();
    return a && stepUsable() && a->canRedo();
}

void HistoryControls::undo() {
    // The shortcut can arrive while the button is greyed out, so the test is repeated here;
    // passing it also proves that animation() is not null for the call below.
    if (!undoUsable()) return;
    playUISound(Sounds, 3);
    animation()->undo();
    refresh();
}

void HistoryControls::redo() {
    if (!redoUsable()) return;
    playUISound(Sounds, 3);
    animation()->redo();
    refresh();
}

void HistoryControls::update() {
    fw::Input& in = engine().input();
    // Typing goes to the text field, and a dialog takes every key it shows over.
    if (textFieldTakesKeys() || fw::dialogs().top()) return;
    const bool ctrl = modifierHeld(in, fw::Key::LeftControl, fw::Key::RightControl);
    if (!ctrl) return;
    const bool shift = modifierHeld(in, fw::Key::LeftShift, fw::Key::RightShift);
    if (in.keyDown(fw::Key::Z)) {
        if (shift)
            redo();
        else
            undo();
    } else if (in.keyDown(fw::Key::Y)) {
        // Shift is not tested on this branch, so Ctrl+Shift+Y redoes as well.
        redo();
    }
}

void HistoryControls::refresh() {
    if (undoButton) undoButton->setInteractable(undoUsable());
    if (redoButton) redoButton->setInteractable(redoUsable());
}

}  // namespace vantrel
