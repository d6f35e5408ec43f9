/*
 * Turns key presses into clicks on the on-screen buttons, so a button that is locked or hidden
 * also disables its key. update() handles the action keys and a countdown that finishes a Ctrl+S
 * in two steps: open the save/load panel, then press its Save New button. lateUpdate() handles
 * Escape and remembers from frame to frame whether a dialog or the movie was up. Saving over an
 * open file is handed to UIHandler through two of its fields.
 */
#include "app/ui/desktop_keys.h"

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/core/files.h"
#include "framework/gui/controls.h"
#include "framework/gui/dialogs.h"
#include "framework/gui/gui.h"
#include "framework/input/input.h"
#include "framework/scene/engine.h"

namespace vantrel {

bool textFieldTakesKeys() {
    fw::InputField* field = fw::gui::system().focusedInput();
    if (!field || !field->isActiveAndEnabled()) return false;
    // Panels close by scaling to zero while their objects stay active, so the enabled check above
    // is not enough. A zero x or y anywhere up the parent chain hides the field.
    for (fw::Transform* t = &field->object().transform(); t; t = t->parent()) {
        fw::vec3 s = t->localScale();
        if (s.x == 0 || s.y == 0) return false;
    }
    return true;
}

bool modifierHeld(const fw::Input& in, fw::Key left, fw::Key right) {
    return in.key(left) || in.key(right) || in.keyDown(left) || in.keyDown(right);
}

namespace {

bool usable(const fw::Button* b) {
    return b && b->interactable() && b->object().activeInHierarchy();
}

// The button's own action, as a click would run it.
void pressed(fw::Button* b) {
    if (usable(b)) b->onClick.invoke();
}

// Shown: active, and neither it nor a parent scaled to nothing.
bool scaledOpen(const fw::Object* o) {
    if (!o || !o->activeInHierarchy()) return false;
    for (const fw::Transform* t = &o->transform(); t; t = t->parent()) {
        fw::vec3 s = t->localScale();
        if (s.x == 0 || s.y == 0) return false;
    }
    return true;
}

}  // namespace

void DesktopKeys::lateUpdate() {
    const bool escape = engine().input().keyDown(fw::Key::Escape);
    // A dialog or the movie that Escape closed this frame had it.
    const bool modal = modalSeen_ || fw::gui::system().modalShown() || fw::dialogs().top();
    // Must come after modal is computed and before the first return, so it is refreshed each
    // frame. If Escape closes a dialog earlier in this frame, the dialog is already gone here, and
    // only the value kept from the last frame stops the same press from closing a panel too.
    modalSeen_ = fw::gui::system().modalShown() || fw::dialogs().top();
    if (!escape || modal || engine().input().touchMode()) return;
    for (fw::Object* v : namingViews)
        if (scaledOpen(v)) return;
    if (scaledOpen(menuPanel)) {
        pressed(menuButton);
        return;
    }
    for (auto& [panel, button] : panels) {
        if (scaledOpen(panel)) {
            // Returns even when the button is locked, so Escape never skips an open panel to press
            // OK behind it.
            pressed(button);
            return;
        }
    }
    pressed(okButton);  // only shown and usable in rotation/scale mode
}

void DesktopKeys::save() {
    auto* a = animationController ? animationController->getComponent<AnimationController>() : nullptr;
    auto* h = uiHandler ? uiHandler->getComponent<UIHandler>() : nullptr;
    if (!a || !h || !usable(saveLoadButton)) return;
    const std::string& open = a->openFile();
    // Looks for the open file among the listed animations; it must also still exist on disk. An
    // empty path skips the loop and goes on to the naming route.
    for (size_t i = 0; !open.empty() && i < h->info_animation.size(); ++i) {
        if (h->info_animation[i].path == open && fw::files::exists(open)) {
            h->saveAnimToIndex = static_cast<int>(i);
            h->saveandoverwrite = true;  // the shell asks next frame, as after a row's Save
            return;
        }
    }
    if (scaledOpen(saveLoadPanel)) {
        pressed(saveNewButton);
    } else {
        pressed(saveLoadButton);
        namingDue_ = 60;
    }
}

void DesktopKeys::update() {
    fw::Input& in = engine().input();
    // Runs before the returns below, so a focused field or a dialog does not stall the countdown.
    // The panel has 60 updates to reach exactly full size; after that the request is dropped.
    if (namingDue_ > 0) {
        --namingDue_;
        if (saveLoadPanel && saveLoadPanel->transform().localScale() == fw::vec3(1)) {
            namingDue_ = 0;
            if (!fw::dialogs().top()) pressed(saveNewButton);
        }
    }
    if (in.touchMode() || textFieldTakesKeys() || fw::dialogs().top()) return;
    // While Ctrl is held no other key acts, so Ctrl+Space does not start playback.
    if (modifierHeld(in, fw::Key::LeftControl, fw::Key::RightControl)) {
        if (in.keyDown(fw::Key::S)) save();
        return;
    }
    const bool shift = modifierHeld(in, fw::Key::LeftShift, fw::Key::RightShift);
    if (in.keyDown(fw::Key::Space)) pressed(playButton);
    if (in.keyDown(fw::Key::F1)) pressed(infoButton);
    if (shift && in.keyDown(fw::Key::RightArrow)) pressed(plusTen);
    if (shift && in.keyDown(fw::Key::LeftArrow)) pressed(minusTen);
    auto* a = animationController ? animationController->getComponent<AnimationController>() : nullptr;
    if (!a) return;
    // Home and End: as far as the frame-step buttons reach, clamped by the slider.
    if (in.keyDown(fw::Key::Home) && usable(minusOne)) a->jumpToKeyframe(-static_cast<int>(kTimelineFrames));
    if (in.keyDown(fw::Key::End) && usable(plusOne)) a->jumpToKeyframe(static_cast<int>(kTimelineFrames));
}

}  // namespace vantrel
