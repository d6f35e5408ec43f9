#pragma once
// Desktop keys for the editor's on-screen controls. Each key does what its control does, and
// only while that control can be pressed, no dialog is shown and no visible text field has the
// keyboard, so every lock of a panel, a mode or playback holds for the keys too:
//   Space        the play/pause button
//   Home, End    the first and the last frame (while the frame-step buttons can be used)
//   Shift+Left, Shift+Right  ten frames back or on (the +10/-10 buttons; the arrows alone step one)
//   F1           the info button
//   Ctrl+S       (while the Save button can be pressed) the open file saved over through the
//                library's overwrite confirmation, or, untitled, the naming view of a new file
//   Escape       after a dialog (the dialogs' own) and the animation naming view (the shell's):
//                closes the open panel with its own button, the menu first; else leaves
//                rotation/scale mode as OK does. Nothing while a naming view is shown.
// Undo and redo have their own keys (HistoryControls).
#include <utility>
#include <vector>

#include "framework/scene/component.h"

namespace fw {
class Button;
class Input;
enum class Key;
}  // namespace fw

namespace vantrel {

// A focused text field that can be seen takes the keys; one left focused in a panel that has
// closed (scaled to nothing) does not.
bool textFieldTakesKeys();
// Either key of a modifier held this frame, or pressed in it (a quick chord can press and let go
// of the modifier within one frame).
bool modifierHeld(const fw::Input& in, fw::Key left, fw::Key right);

class DesktopKeys : public fw::Component {
  public:
    fw::Object* animationController = nullptr;  // carries the AnimationController
    fw::Button* playButton = nullptr;
    fw::Button* plusTen = nullptr;
    fw::Button* minusTen = nullptr;
    fw::Button* plusOne = nullptr;
    fw::Button* minusOne = nullptr;
    fw::Button* infoButton = nullptr;
    fw::Button* menuButton = nullptr;
    fw::Object* menuPanel = nullptr;
    fw::Button* okButton = nullptr;
    fw::Object* uiHandler = nullptr;  // carries the UIHandler
    fw::Button* saveLoadButton = nullptr;
    fw::Button* saveNewButton = nullptr;
    fw::Object* saveLoadPanel = nullptr;
    // The other panels, each with the button that opens and closes it.
    std::vector<std::pair<fw::Object*, fw::Button*>> panels;
    // The naming views (animation, recording, video); Escape leaves them to their own rules.
    std::vector<fw::Object*> namingViews;

    void update() override;
    // Escape, after the dialogs and the shell have had it this frame.
    void lateUpdate() override;

  private:
    void save();
    bool modalSeen_ = false;
    int namingDue_ = 0;  // frames left to wait for the save/load panel before its Save New
};

}  // namespace vantrel
