#pragma once
// Transition: a two-state effect on its object. Kinds:
//   Move   the anchored position (with depth) of the object's RectTransform, or its local
//          position when it has none;
//   Scale  the local scale;
//   Fade   the fade alpha of every Image, RawImage and Text of the object and its children.
// The transition sits in state A (`from`) or state B (`to`). Each play() heads for the other
// state; playing while it runs reverses it from where it is. Values are written in the frame
// updates that follow, never in play() itself, and the end states are written exactly (a panel
// going from scale 0 to 1 ends at exactly (1,1,1); between the two it is neither).
// Time is the unscaled frame clock: UI keeps moving while the scene's time scale is 0.
#include "framework/core/math.h"
#include "framework/scene/component.h"

namespace fw {

enum class TransitionKind { Move, Scale, Fade };
enum class Easing { Linear, EaseIn, EaseOut, EaseInOut, EaseOutBack };

float ease(Easing e, float t);

class Transition : public Component {
  public:
    TransitionKind kind = TransitionKind::Scale;
    // State A and state B. Move: position; Scale: scale; Fade: alpha in x.
    vec3 from{0};
    vec3 to{1};
    float durationSeconds = 0.3f;
    Easing easing = Easing::EaseInOut;
    float delaySeconds = 0.0f;  // wait after play() before moving

    void play();
    // Halts where it is (a later play() goes on to the state it was heading away from).
    void stop();
    // Jumps to a state at once, not playing (false: A, true: B).
    void snapTo(bool stateB);
    float duration() const { return delaySeconds + durationSeconds; }
    bool isPlaying() const { return playing_; }
    // 0 at state A, 1 at state B.
    float progress() const { return t_; }
    // The state it last reached or is heading for (true: B).
    bool headingToB() const { return towardB_; }
    bool atA() const { return t_ == 0.0f && !playing_; }
    bool atB() const { return t_ == 1.0f && !playing_; }

    void update() override;

    // The value for a progress, as written (exact at 0 and 1).
    vec3 valueAt(float t) const;

  private:
    void apply();
    float t_ = 0.0f;
    bool towardB_ = false;
    bool playing_ = false;
    float wait_ = 0.0f;
};

}  // namespace fw
