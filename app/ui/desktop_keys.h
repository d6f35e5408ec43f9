#pragma once
// Desktop keys for the editor's on-screen controls. Each key does what its control does, and
// only while that control can be pressed, no dialog is shown and no visible text field has the
// keyboard, so every lock of a panel, a mode or playback holds for the keys too:
//   Space        the play/pause button
//   Home, End    the first and the last frame (while the frame-step buttons can be used)
//   Shift+Left, Shift+Right  ten frames back or on (the +10/-10 buttons; the arrows alone step one)
//   F1           the info button
// Undo and redo have their own keys (HistoryControls).
#include "framework/scene/component.h"

namespace fw {
class Button;
}  // namespace fw

namespace vantrel {

// A focused text field that can be seen takes the keys; one left focused in a panel that has
// closed (scaled to nothing) does not.
bool textFieldTakesKeys();

class DesktopKeys : public fw::Component {
  public:
    fw::Object* animationController = nullptr;  // carries the AnimationController
    fw::Button* playButton = nullptr;
    fw::Button* plusTen = nullptr;
    fw::Button* minusTen = nullptr;
    fw::Button* plusOne = nullptr;
    fw::Button* minusOne = nullptr;
    fw::Button* infoButton = nullptr;

    void update() override;
};

}  // namespace vantrel
