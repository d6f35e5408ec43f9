#pragma once
// The face controls that run while the face panel is open.
//
// Rotate_Jaw  on the jaw controller: every frame while the jaw globe is shown, the jaw takes the
//             globe's local rotation; while the time slider is held the globe takes the jaw's
//             instead (the animation drives the jaw and the globe shows it).
// Rotate_Eye  on each eye controller ("LeftEye_Parent", "RightEye_Parent"; both carry the same
//             references and each acts for its own side, told by its object's name):
//             - aim: while its eye does not follow the camera, `eyeGlobe` is shown and the slider
//               is not held, the controller's local Euler angles are
//               (0, -zMax * (nx - 0.5), -yMax * (ny - 0.5)) from the knob's normalized position
//               (nx, ny) in its joystick, so the centred knob gives (0, 0, 0);
//             - follow: the eyeball looks at the active camera (orbit, then free move, then the
//               recording camera: the last active one wins), world up; done after the players
//               and the rig have moved, so it faces the camera of the frame drawn;
//             - toggleFollow(): the follow toggle of its side changed;
//             - writeKeyframe(): the joystick was let go; keys the eye with the record toggle on.
// eyeKnobFor() and setKnobFromController() are the inverse pair the editor uses to show a posed
// eye on its knob.
//
// Expects of the scene: the eyeball's first child is its mesh, built so that at local Euler
// angles (0, 0, -90) it looks along its controller's aim and at (180, 90, -90) along the
// eyeball's forward (the look-at direction).
#include <string>

#include "framework/core/math.h"
#include "framework/scene/component.h"

namespace fw {
class Image;
class ScrollRect;
class Slider;
class Toggle;
}  // namespace fw

namespace vantrel {

class AnimationController;

class Rotate_Jaw : public fw::Component {
  public:
    fw::Object* globe = nullptr;  // the jaw globe
    // Kept for the scene; no step uses them.
    fw::Object* tongue_1 = nullptr;
    fw::Object* tongue_2 = nullptr;
    fw::vec3 tongue_2_offset{0};
    fw::Slider* tongueSlider = nullptr;
    fw::Object* animationController = nullptr;  // its allowChangeTime: the slider is held

    void update() override;
};

class Rotate_Eye : public fw::Component {
  public:
    Rotate_Eye();

    fw::Object* rEye_Joystick = nullptr;  // the scroll areas whose knobs aim the eyes
    fw::Object* lEye_Joystick = nullptr;
    fw::Toggle* recordButton = nullptr;
    fw::Object* animationController = nullptr;
    fw::Image* lEye_Image = nullptr;  // dimmed while its eye follows the camera
    fw::Image* rEye_Image = nullptr;
    fw::Object* leftEye = nullptr;  // the eyeballs
    fw::Object* rightEye = nullptr;
    std::string CharacterName;  // kept for the scene
    fw::Toggle* lEyeToggle = nullptr;
    fw::Toggle* rEyeToggle = nullptr;
    bool allowFollowR = false, allowFollowL = false;
    fw::Object* eyeGlobe = nullptr;      // the knobs aim only while this is shown
    fw::Object* maincamera_1 = nullptr;  // orbit, free-move and recording cameras, looked at
    fw::Object* maincamera_2 = nullptr;
    fw::Object* maincamera_3 = nullptr;
    fw::Object* orbitCam = nullptr;  // tested for being active
    fw::Object* freeCam = nullptr;
    fw::Object* recordCam = nullptr;
    fw::Object* Sounds = nullptr;
    float zMax = 70.0f;  // the knob's edge gives half of each: +-35 degrees sideways
    float yMax = 50.0f;  // ... and +-25 degrees up and down
    std::string rightEyeParentString = "RightEye_Parent";
    std::string leftEyeParentString = "LeftEye_Parent";

    void update() override;
    void lateUpdate() override;
    void toggleFollow();
    void writeKeyframe();

    // Which side this controller serves (by its object's name); neither: it does nothing.
    bool isLeft() const { return object().name() == leftEyeParentString; }
    bool isRight() const { return object().name() == rightEyeParentString; }
    // The eye controller's local Euler angles for a knob position.
    fw::vec3 eyeAnglesFor(fw::vec2 knob) const;
    // The knob position (each in [0, 1]) that aims like the controller's local rotation.
    fw::vec2 eyeKnobFor(fw::quat localRotation) const;
    // Puts its side's knob where the controller's rotation aims (nothing is keyed).
    void setKnobFromController();

  private:
    AnimationController* anim() const;
    fw::ScrollRect* joystick() const;
    fw::Object* eyeball() const;
    bool following() const { return isLeft() ? allowFollowL : allowFollowR; }
};

}  // namespace vantrel
