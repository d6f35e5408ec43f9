// Touch deletion on a strip row and the row layout of a strip sub-panel.
#include "app/ui/keyframe_rows.h"

#include <algorithm>

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "framework/gui/controls.h"
#include "framework/gui/graphic.h"
#include "framework/gui/gui.h"
#include "framework/input/input.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"

namespace vantrel {

namespace {
// Must match the texture width updateKeyframes() draws, since a column found here is read straight
// back as a texel.
constexpr int kColumns = 600;        // texels of a strip, one per frame
constexpr int kUnitsPerColumn = 10;  // a row is 6000 units wide
}  // namespace

void Click_Keyframe::onPointerDown(const fw::PointerEvent&) {
    allow = true;
    haveLast_ = false;  // a new press starts its own sweep
}

void Click_Keyframe::onPointerUp(const fw::PointerEvent&) {
    allow = false;
}

void Click_Keyframe::onDisable() {
    allow = false;
    haveLast_ = false;
}

void Click_Keyframe::start() {
    rect1 = object().getComponent<fw::RectTransform>();
}

bool Click_Keyframe::pointerPosition(fw::vec2& screen) const {
    const fw::Input& in = engine().input();
    if (!in.touchMode()) {
        screen = in.mousePosition();
        return true;
    }
    // With no finger down there is no position; false makes update() skip the frame and leave the
    // last column as it was.
    if (in.touchCount() == 0) return false;
    screen = in.touch(0).position;
    return true;
}

void Click_Keyframe::update() {
    if (!deleteButton || !deleteButton->isOn() || !allow || !rect1) return;
    fw::vec2 screen;
    if (!pointerPosition(screen)) return;
    if (!fw::gui::screenPointToLocalPointInRectangle(*rect1, screen, nullptr, localCursor)) return;
    // Half the width moves the origin from the row's centre to its left edge. On a 6000-unit row,
    // a local x of -2875 gives xpos 125, which is column 12.
    xpos = static_cast<int>(localCursor.x) + static_cast<int>(rect1->size().x) / 2;
    const int column = xpos / kUnitsPerColumn;
    // A quick drag moves more than a texel a frame: the columns passed over since the last
    // frame are acted on too, in the order the pointer crossed them.
    if (haveLast_ && column != lastColumn_) {
        // Moving from column 12 to 15 handles 13 and 14 here and leaves 15 to the check at the
        // end, so no column is acted on twice in one frame.
        const int step = column > lastColumn_ ? 1 : -1;
        for (int c = lastColumn_ + step; c != column; c += step)
            if (c >= 1 && c < kColumns) actOn(c);
    }
    // Stored even when the pointer is outside the strip, so the sweep back in starts from there;
    // the loop's range test drops the columns that do not exist.
    lastColumn_ = column;
    haveLast_ = true;
    // The start frame (column 0) is never removed by touch, and outside the strip is nothing.
    if (xpos >= kUnitsPerColumn && column < kColumns) actOn(column);
}

void Click_Keyframe::actOn(int column) {
    auto* image = object().getComponent<fw::RawImage>();
    texture = image ? image->texture : nullptr;
    // The drawn strip decides whether a key is here: only an alpha of exactly 1 counts as a mark.
    // A key at frame 13 is drawn at column 12, and it is the column that is passed on.
    if (!texture || texture->getPixel(column, 0).w != 1.0f) return;
    auto* anim = animController ? animController->getComponent<AnimationController>() : nullptr;
    if (!anim) return;
    playUISound(Sounds, 4);
    // The number does not tell its channel group, so the visible sub-panel picks the removal call,
    // with body as the fallback.
    if (fw::activeInHierarchy(keyframePanelCam))
        anim->removeKeyframeCam(number, column);
    else if (fw::activeInHierarchy(keyframePanelFace_1) || fw::activeInHierarchy(keyframePanelFace_2))
        anim->removeKeyframeFace(number, column);
    else
        anim->removeKeyframe(number, column);
}

void ChangeRectDimensions::onEnable() {
    // Only the height is compared, because the rows are placed by height alone.
    if (keyframesPanel && keyframesPanel->size().y != laidOutFor_) onRectTransformDimensionsChange();
}

void ChangeRectDimensions::onRectTransformDimensionsChange() {
    if (!keyframesScrollContent || !keyframesPanel) return;
    laidOutFor_ = keyframesPanel->size().y;
    if (n_ < 0) n_ = static_cast<int>(keyframePanelText.size());
    // Without rows there is nothing to place, and the divisions by n below would be by zero.
    if (n_ == 0) return;
    const float n = static_cast<float>(n_);
    const float H = keyframesPanel->size().y;
    const fw::vec2 content = keyframesScrollContent->size();
    keyframesScrollContent->setSizeWithCurrentAnchors(0, content.x);
    keyframesScrollContent->setSizeWithCurrentAnchors(1, H - content.y / (2 * n));
    const float c = keyframesScrollContent->size().y;
    for (int i = 0; i < n_; ++i) {
        // With 4 rows and c = 400 the rows are 100 apart: labels at -20, -120 and so on, clear
        // buttons at -50, -150. A null entry leaves its slot empty without shifting the others.
        const float fi = static_cast<float>(i);
        if (i < static_cast<int>(keyframePanelText.size()) && keyframePanelText[i]) {
            fw::RectTransform& label = *keyframePanelText[i];
            fw::vec3 p = label.anchoredPosition3D();
            label.setAnchoredPosition3D({p.x, -20 - fi * c / n, p.z});
        }
        if (i < static_cast<int>(keyframePanelClearButtons.size()) && keyframePanelClearButtons[i]) {
            fw::RectTransform& clear = *keyframePanelClearButtons[i];
            fw::vec3 p = clear.anchoredPosition3D();
            clear.setAnchoredPosition3D({p.x, -fi * c / n - c / (2 * n), p.z});
            // Three rows use their own divisor. Otherwise, with H = 420, c = 400 and 4 rows, the
            // height is 105 - 25 = 80.
            const float h = n_ == 3 ? H / n - c / (2.7f * n) : H / n - c / (4 * n);
            clear.setSizeWithCurrentAnchors(1, h);
        }
    }
}

}  // namespace vantrel
