#pragma once
// The character rig description and its activation.
//
// CharacterVariables  which scene objects of one character are its controllers, bones,
//                     controller meshes and body colliders. All fields are wired by the scene.
// EnableCharacter     on activation, stores the character's name under "loadChar" and hands
//                     the rig description to every consumer on the wired editor objects, then
//                     points the orbit rig at body controller 0.
// SwapVariables       at the character's first frame, re-points every reference of the rig
//                     description to the same-named object inside this character.
// selectCharacterOnEntry  the editor's start-up choice of the one character to keep.
//
// Joining the hand-over: a component that needs the active character derives from RigConsumer
// (it gets `variables`); the orbit rig derives from RigTargetFollower (it gets its target).
// Nothing here names the consumer classes, so new consumers join without edits here.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/scene/component.h"

namespace fw {
class AudioClip;
class Collider;
class Preferences;
}  // namespace fw

namespace vantrel {

inline constexpr int kBodyControllerCount = 10;
inline constexpr int kFace1ControllerCount = 9;
inline constexpr int kFace2ControllerCount = 10;
inline constexpr int kRotationBoneCount = 6;
inline constexpr int kScaleBoneCount = 5;

// Index order of IKControllersBody; the names are also the location channels' names.
enum BodyController : int {
    kHips = 0,
    kRightHand = 1,
    kLeftHand = 2,
    kRightFoot = 3,
    kLeftFoot = 4,
    kRightShoulder = 5,
    kLeftShoulder = 6,
    kHead = 7,
    kRightThigh = 8,
    kLeftThigh = 9,
};

inline constexpr std::array<std::string_view, kBodyControllerCount> kBodyControllerNames{
    "Hips",           "Right Hand",    "Left Hand", "Right Foot",  "Left Foot",
    "Right Shoulder", "Left Shoulder", "Head",      "Right Thigh", "Left Thigh"};
inline constexpr std::array<std::string_view, kFace1ControllerCount> kFace1ControllerNames{"Brow Inner Left",
                                                                                           "Brow Inner Right",
                                                                                           "Brow Outer Left",
                                                                                           "Brow Outer Right",
                                                                                           "Cheek Left",
                                                                                           "Cheek Right",
                                                                                           "Jaw",
                                                                                           "Left Eye",
                                                                                           "Right Eye"};
inline constexpr std::array<std::string_view, kFace2ControllerCount> kFace2ControllerNames{
    "Lip Lower Left",  "Lip Lower Right", "Lip Corner Left", "Lip Corner Right", "Lip Upper Left",
    "Lip Upper Right", "Lower Lid Left",  "Lower Lid Right", "Upper Lid Left",   "Upper Lid Right"};
// Order of RotationBones (and of the rotation channels).
inline constexpr std::array<std::string_view, kRotationBoneCount> kRotationChannelNames{
    "Head", "Right Hand", "Left Hand", "Right Foot", "Left Foot", "Hip"};

// The preference key naming the character the editor opens.
inline constexpr const char* kLoadCharKey = "loadChar";

class CharacterVariables : public fw::Component {
  public:
    std::vector<fw::Object*> IKControllersBody;   // kBodyControllerCount, BodyController order
    std::vector<fw::Object*> IKControllersFace1;  // kFace1ControllerCount
    std::vector<fw::Object*> IKControllersFace2;  // kFace2ControllerCount
    // Skeleton bones; entries 1 to 4 are the Right Hand, Left Hand, Right Foot, Left Foot bones.
    std::vector<fw::Object*> CharacterBones;
    // Head, Right Hand, Left Hand, Right Foot, Left Foot, Hip.
    std::vector<fw::Object*> RotationBones;
    // Head (the neck bone), Right Hand, Left Hand, Right Foot, Left Foot.
    std::vector<fw::Object*> ScaleBones;
    fw::Object* NeckBone = nullptr;
    fw::Object* NostrilsBone = nullptr;
    std::vector<fw::Object*> IKControllerMeshesBody;
    std::vector<fw::Object*> IKControllerMeshesFace1;
    std::vector<fw::Object*> IKControllerMeshesFace2;
    // The body's colliders; on in free-move camera mode, off in orbit mode.
    std::vector<fw::Collider*> CharacterColliders;
    std::string CharacterName;
    std::shared_ptr<fw::AudioClip> CharacterIntroAudioClip;  // carried, never read by the editor
};

// Mixin for components that take the active character's rig description.
class RigConsumer {
  public:
    virtual ~RigConsumer() = default;
    CharacterVariables* variables = nullptr;
};

// Mixin for the orbit rig: the hand-over points it at the character's Hips controller.
class RigTargetFollower {
  public:
    virtual ~RigTargetFollower() = default;
    virtual void setTarget(fw::Transform* target) = 0;
};

class EnableCharacter : public fw::Component {
  public:
    fw::Object* CamFree = nullptr;
    fw::Object* CamOrbitParent = nullptr;
    fw::Object* CamOrbit = nullptr;
    fw::Object* ControllerUI = nullptr;
    fw::Object* ControllerEffects = nullptr;
    fw::Object* ControllerAnimation = nullptr;
    fw::Object* GlobeRotation = nullptr;
    fw::Object* GlobeRotationX = nullptr;
    fw::Object* GlobeRotationY = nullptr;
    fw::Object* GlobeRotationZ = nullptr;
    fw::Object* GlobeRotationJaw = nullptr;
    fw::Object* GlobeRotationJawX = nullptr;
    fw::Object* GlobeRotationJawY = nullptr;
    fw::Object* GlobeRotationJawZ = nullptr;
    fw::Object* LEyeScroll = nullptr;
    fw::Object* REyeScroll = nullptr;
    fw::Object* LEyeFollow = nullptr;
    fw::Object* REyeFollow = nullptr;

    void onEnable() override;
    void onDisable() override;
    // The activation steps: "loadChar", the hand-over of `variables`, the orbit target.
    void activate();
};

class SwapVariables : public fw::Component {
  public:
    void awake() override;
    void start() override;
    // Re-points the references of this object's CharacterVariables to same-named objects of
    // this object's (active) hierarchy; the last match in pre-order wins.
    void rebind();

  private:
    bool done_ = false;
};

// Hands `variables` to every RigConsumer component on `consumer`. Returns how many took it.
int handOverVariables(fw::Object* consumer, CharacterVariables* variables);

struct CharacterSelection {
    fw::Object* character = nullptr;  // the kept, active character; null when none
    bool glow = false;                // the glow effect was switched on for the cameras
    bool noStoredName = false;        // "loadChar" was absent or empty: error dialog, nothing kept
    bool fellBack = false;            // the stored name matched no character: the first one kept
};

// The editor's start-up choice (run in the editor's creation step, before any first frame):
// keeps the character named by "loadChar" and destroys the others, activating the kept one (which
// hands its rig description over), switches the glow on the cameras for "Grom", and deletes the
// key. With no stored name it shows the error dialog and keeps every character as it is. A stored
// name that matches no character keeps the first one, so the editor always has a character.
// Characters are expected to be built inactive so that only the kept one activates.
CharacterSelection selectCharacterOnEntry(fw::Preferences& prefs, const std::vector<fw::Object*>& characters,
                                          const std::vector<fw::Object*>& glowCameras);

// Switches the glow camera effect of `camera` (an object carrying a camera).
void setCameraGlow(fw::Object* camera, bool on);
// Shows the "Error loading character" dialog (one "Ok" button that only closes it).
void showCharacterLoadError();

// The error shown when no character name is stored.
inline constexpr const char* kLoadErrorTitle = "Error loading character";
inline constexpr const char* kLoadErrorMessage = "Reinstalling the app might solve the problem.";

}  // namespace vantrel
