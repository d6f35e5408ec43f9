#pragma once
// Ticks above the time slider at the frames where the last picked controller's channels hold
// keys (in free move with camera record on: the camera's). The strip is drawn again only when
// that set of frames changes. Clicking a tick jumps the timeline there, as the frame-step buttons
// would, and only while they can be used.
#include <memory>
#include <vector>

#include "framework/gui/pointer.h"
#include "framework/scene/component.h"

namespace fw {
class RawImage;
class Slider;
class Texture2D;
class Toggle;
}  // namespace fw

namespace vantrel {

class TimelineTicks : public fw::Component, public fw::PointerClickHandler {
  public:
    static constexpr int kFrames = 600;
    // A click this many pixels from a tick takes it.
    static constexpr float kReachPixels = 8;

    fw::RawImage* strip = nullptr;  // on this object, laid over the slider's handle travel
    fw::Slider* timeSlider = nullptr;
    fw::Object* animationController = nullptr;  // carries the AnimationController
    std::vector<fw::Object*> clickControllers;  // each carries a ClickController; the latest pick counts
    fw::Object* uiHandler = nullptr;            // carries the UIHandler (the frame-step lock)
    fw::Object* freeMoveRig = nullptr;
    fw::Toggle* recordCamButton = nullptr;

    void update() override;
    void onPointerClick(const fw::PointerEvent& e) override;
    // The frames (1-600) shown now, in order.
    const std::vector<int>& frames() const { return frames_; }
    int redraws() const { return redraws_; }

  private:
    std::vector<int> keyedFrames() const;
    void redraw();
    std::vector<int> frames_;
    bool drawn_ = false;
    int redraws_ = 0;
    std::shared_ptr<fw::Texture2D> texture_;
};

}  // namespace vantrel
