#pragma once
// The parts of a keyframe strip sub-panel that sit in the scene beside UIHandler:
//   Click_Keyframe        on every strip row: with the delete toggle on, a pointer held on the
//                         row removes the key whose mark is under it;
//   ChangeRectDimensions  on every sub-panel: lays its rows' labels and clear buttons out again
//                         when the sub-panel's rectangle changes size.
#include <memory>
#include <vector>

#include "framework/gui/pointer.h"
#include "framework/gui/rect_transform.h"
#include "framework/scene/component.h"

namespace fw {
class Texture2D;
class Toggle;
}  // namespace fw

namespace vantrel {

class Click_Keyframe : public fw::Component, public fw::PointerDownHandler, public fw::PointerUpHandler {
  public:
    // The channel passed to removal: the curve entry the row shows.
    int number = 0;
    fw::Toggle* deleteButton = nullptr;
    fw::Object* animController = nullptr;  // carries the AnimationController
    fw::Object* Sounds = nullptr;
    // The sub-panels that tell the channel group (the others are body sub-panels).
    fw::Object* keyframePanelCam = nullptr;
    fw::Object* keyframePanelFace_1 = nullptr;
    fw::Object* keyframePanelFace_2 = nullptr;
    // The pointer is held on the row.
    bool allow = false;
    fw::vec2 localCursor{0};
    fw::RectTransform* rect1 = nullptr;  // the row's rectangle, taken on its first frame
    int xpos = 0;                        // ten units per texel, 0 at the row's left edge
    std::shared_ptr<fw::Texture2D> texture;

    void onPointerDown(const fw::PointerEvent& e) override;
    void onPointerUp(const fw::PointerEvent& e) override;
    void start() override;
    void update() override;
    // Switched off with the delete toggle: a release it will not see must not leave it armed.
    void onDisable() override;

  private:
    // Removes the key drawn at `column` when its texel is a mark.
    void actOn(int column);
    bool pointerPosition(fw::vec2& screen) const;
    int lastColumn_ = 0;
    bool haveLast_ = false;
};

class ChangeRectDimensions : public fw::Component, public fw::RectSizeListener {
  public:
    fw::RectTransform* keyframesScrollContent = nullptr;
    fw::RectTransform* keyframesPanel = nullptr;  // the sub-panel's frame
    std::vector<fw::RectTransform*> keyframePanelText;
    std::vector<fw::RectTransform*> keyframePanelClearButtons;

    void onRectTransformDimensionsChange() override;
    // A sub-panel hears of size changes only while it is shown: one resized while hidden is
    // laid out when it shows again.
    void onEnable() override;

  private:
    int n_ = -1;             // the number of rows, read once
    float laidOutFor_ = -1;  // the height of the last layout
};

}  // namespace vantrel
