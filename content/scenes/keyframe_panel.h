#pragma once
// The editor's keyframe panel: six sub-panels (location, rotation, scale, camera, face 1, face 2)
// of strip rows, one row per channel with its label and clear button, the paging arrows and
// the sub-panel's name above the panel, and the delete toggle inside it.
#include <vector>

#include "framework/gui/gui.h"

namespace vantrel {
class AnimationController;
class UIHandler;
}  // namespace vantrel

namespace vantrel::scenes {

inline constexpr int kStripSubPanels = 6;

struct KeyframePanelUI {
    fw::Object* panel = nullptr;         // "keyframesPanel", closed at scale 0
    fw::Object* left = nullptr;          // "keyframePanel_Left"
    fw::Object* right = nullptr;         // "keyframePanel_Right"
    fw::Object* label = nullptr;         // "keyframePanel_Text"
    fw::Toggle* deleteToggle = nullptr;  // "touchDeleteButton"
    // In paging order: keyframesPanelLoc, ...Rot, ...Scale, ...Cam, ...Face_1, ...Face_2.
    fw::Object* subPanels[kStripSubPanels] = {};
    fw::ScrollRect* scrolls[kStripSubPanels] = {};
    // Per sub-panel, per row: the strip, its label, its clear button and the channel it shows.
    std::vector<fw::RawImage*> rows[kStripSubPanels];
    std::vector<fw::Text*> labels[kStripSubPanels];
    std::vector<fw::Button*> clearButtons[kStripSubPanels];
    std::vector<int> channels[kStripSubPanels];
    std::vector<fw::vec4> colors;  // of the marks of row k
};

// Builds the panel into the screen canvas, closed, the location sub-panel the one shown.
KeyframePanelUI buildKeyframePanel(fw::Object& root);
// Places the panel and its header in the area (x, y from the parent's top-left corner).
void placeKeyframePanel(const KeyframePanelUI& ui, float x, float y, float w, float h);
// The smallest width the panel is placed in.
inline constexpr float kKeyframePanelMinW = 480;

// Sets the shell's and the animation model's strip fields and adds the row components.
void wireKeyframePanel(const KeyframePanelUI& ui, fw::Object* animationController, fw::Object* sounds,
                       UIHandler& shell);
void wireKeyframePanel(const KeyframePanelUI& ui, AnimationController& animation);

}  // namespace vantrel::scenes
