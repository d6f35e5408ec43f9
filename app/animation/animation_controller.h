#pragma once
// AnimationController: the editor's whole animation model.
//
// It owns the 137 keyframe curves of the 43 channels of the active character and the recording
// camera (location, rotation and scale of body parts, the face controllers, and the camera's
// location, rotation and zoom), binds them into the 43 clips that the animated objects' players
// play, writes and removes keys, poses the scene at the time slider's frame, plays the clips in
// real time with the voice track under them, and saves and loads the animation file.
//
// Inputs: the rig description handed over at activation (`variables`), and the scene-wired
// fields below. Outputs: poses written through the objects' animation players, the scene title,
// the time labels, the play/pause picture, UI sounds, dialogs and files.
//
// The bodies are split by concern in app/animation/, each section below naming its file;
// creation and destruction are in track_model.cpp, the shared sound, voice track and shell
// look-ups in timeline.cpp.
//
// Time base: the slider holds a frame number at 60 frames per second (1 to 600); a timeline time
// is roundTime(frame / 60), whole milliseconds, and every stored key time is one.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/animation/animation_history.h"
#include "app/animation/track_layout.h"
#include "app/rig/character_variables.h"
#include "framework/anim/animation.h"
#include "framework/anim/clip.h"
#include "framework/anim/curve.h"
#include "framework/scene/component.h"

namespace fw {
class Button;
class Dialog;
class Image;
class InputField;
class Slider;
class Text;
class Texture2D;
class Toggle;
class AudioSource;
}  // namespace fw

namespace vantrel {

class UIHandler;

class AnimationController : public fw::Component, public RigConsumer {
  public:
    AnimationController();
    ~AnimationController() override;

    // ---- scene-wired references ----
    fw::Object* recordCamera = nullptr;
    fw::Object* keyframesPanelLoc = nullptr;
    fw::Object* keyframesPanelRot = nullptr;
    fw::Object* keyframesPanelScale = nullptr;
    fw::Object* keyframesPanelCam = nullptr;
    fw::Object* keyframesPanelFace1 = nullptr;
    fw::Object* keyframesPanelFace2 = nullptr;
    fw::Object* Sounds = nullptr;
    fw::Object* controllerCamFree = nullptr;
    fw::Object* controllerCamOrbit = nullptr;
    fw::Object* controllerCamRecord = nullptr;
    fw::Object* imageRecordInnerOn = nullptr;
    fw::Object* imageRecordCamInnerOn = nullptr;
    fw::InputField* animationNameInput = nullptr;
    fw::Object* savedAnimationSuccess = nullptr;
    fw::Object* loadAnimationSuccess = nullptr;
    fw::Text* sceneText = nullptr;
    fw::Slider* slider = nullptr;
    fw::Text* TimeText = nullptr;
    fw::Text* TimeText_2 = nullptr;
    bool showTimeInfo = false;
    float audioDelay = 0.0f;
    std::shared_ptr<fw::Dialog> popup;
    float frustumHeight = 0.0f;

    std::string xPos = "localPosition.x", yPos = "localPosition.y", zPos = "localPosition.z";
    std::string xRot = "localRotation.x", yRot = "localRotation.y", zRot = "localRotation.z",
                wRot = "localRotation.w";
    std::string xScl = "localScale.x", yScl = "localScale.y", zScl = "localScale.z";
    std::string hideTimeString = "hideTime";
    std::vector<std::string> names_loc, names_rot, names_scale, names_loc_1, names_loc_2;
    // Unit after the seconds label; the number's format is formatSeconds() below.
    std::string timeFormat_2 = "s";

    // The 43 clips (assets of the scene, registered by their names in the objects' players).
    std::vector<std::shared_ptr<fw::AnimationClip>> clips_loc, clips_scale, clips_rot;
    std::shared_ptr<fw::AnimationClip> clip_cam_loc, clip_cam_rot, clip_cam_focal;
    std::vector<std::shared_ptr<fw::AnimationClip>> clips_face_1, clips_face_2;

    // Clock time at which timeline time 0 would have been; a double like the clock itself, so
    // the slider keeps its frame whatever the uptime.
    double timeStartedAnimation = 0.0;

    // Curve names per component array, same order as the arrays.
    std::array<std::vector<std::string>, kComponentArrayCount> saveNames;

    // The 25 component arrays, indexed by channel (entries 0-5 of faceCurves_1_w are null).
    std::vector<fw::AnimationCurve*> animationCurves_loc_x, animationCurves_loc_y, animationCurves_loc_z;
    std::vector<fw::AnimationCurve*> animationCurves_rot_w, animationCurves_rot_x, animationCurves_rot_y,
        animationCurves_rot_z;
    std::vector<fw::AnimationCurve*> animationCurves_scale_x, animationCurves_scale_y,
        animationCurves_scale_z;
    std::vector<fw::AnimationCurve*> camCurves_focal;
    std::vector<fw::AnimationCurve*> camCurves_loc_x, camCurves_loc_y, camCurves_loc_z;
    std::vector<fw::AnimationCurve*> camCurves_rot_w, camCurves_rot_x, camCurves_rot_y, camCurves_rot_z;
    std::vector<fw::AnimationCurve*> faceCurves_1_w, faceCurves_1_x, faceCurves_1_y, faceCurves_1_z;
    std::vector<fw::AnimationCurve*> faceCurves_2_x, faceCurves_2_y, faceCurves_2_z;
    // The one collider curve, (0.017, 1) and (10, 1), bound into every clip (43 slots).
    std::vector<fw::AnimationCurve*> colliderSlots;

    // The state last looked up for each clip.
    std::vector<fw::AnimationState*> animationStates_loc, animationStates_rot, animationStates_scale;
    std::vector<fw::AnimationState*> camStates_loc, camStates_rot, camStates_focal;
    std::vector<fw::AnimationState*> faceStates_1, faceStates_2;

    fw::Object* cameraRig = nullptr;
    fw::Object* freeMoveRig = nullptr;
    fw::Object* TimeInfoPanel = nullptr;
    fw::Object* camOrbit = nullptr;
    fw::Object* camFree = nullptr;
    fw::Object* camRecord = nullptr;
    fw::Button* playPauseButton = nullptr;
    fw::Image* playPauseImage = nullptr;
    std::shared_ptr<fw::Texture2D> pauseImage, playImage;
    fw::Toggle* recordButton = nullptr;
    fw::Toggle* recordCamButton = nullptr;
    bool isPlayed = true;  // true while stopped (ready to play), false while playing
    bool allowLoop = true;
    fw::Object* UIHandler = nullptr;  // the object carrying the shell (a UIHandler component)
    bool allowChangeTime = false;

    // ---- track model (track_model.cpp) ----
    // Start set-up: one key per curve at the start time from the rest pose, then setCurve().
    void start() override;
    void awake() override;
    void onDestroy() override;
    // Binds every channel curve and the collider curve into the clips.
    void setCurve();
    void changedFollowToggle(const std::string& side);
    void eyeWriteKeySend(const std::string& side);

    // ---- keyframe writing (keyframe_writing.cpp) ----
    static float roundTime(float t);
    void writeKeyframeLoc(int i);
    void writeKeyframeRot(int i);
    void writeKeyframeScale(int i);
    void writeKeyframeFace1(int i);
    void writeKeyframeFace2(int i);
    void writeKeyframeCamLoc();
    void writeKeyframeCamRot();
    void writeKeyframeCamFocal();
    void changeSceneToEdited();
    void recordChange();
    void recordChangeCam();

    // ---- removal and clearing (keyframe_removal.cpp) ----
    void removeKeyframe(int channel, int pos);
    void removeKeyframeCam(int camChannel, int pos);
    void removeKeyframeFace(int channel, int pos);
    void clearCurve(int channel);
    void clearCurveCam(int camChannel);
    void clearCurveFace(int channel);

    // ---- timeline (timeline.cpp) ----
    // Arrow keys step frames; during playback the slider follows the clock and loops at the end.
    void update() override;
    void changeAnimationTime();
    void sliderDown();
    void sliderUp();
    void jumpToKeyframe(int n);
    void jumpToKeyframeForRendering(int n);
    void jumpToZero();
    void hideTime();

    // ---- playback (playback.cpp) ----
    void PlayAnim();
    // While playing: the shell hears of each frame's pose (the players wrote it before this).
    void lateUpdate() override;
    void playAnimDelayed();
    void playAnimDelayed_2();
    void playAnimDelayed_3();
    void SaveAsVideo();

    // ---- file (animation_save_load.cpp) ----
    void addAnimation();
    // Writes the animation to `path`; false (with a dialog) when it could not be written.
    bool saveActualAnim(const std::string& path);
    void showStuffAfterFileSave();
    // Reads `path`, replaces the curves and poses the scene at the slider's frame; a refused file
    // changes nothing. False when refused.
    bool loadAnimation(const std::string& path);

    // ---- helpers for the editor ----
    // Timeline time of the slider's frame.
    float timelineTime() const;
    // The curves of a component array (0-24) by channel.
    std::vector<fw::AnimationCurve*>& componentArray(int array);
    const std::vector<fw::AnimationCurve*>& componentArray(int array) const;
    // The shared collider curve.
    const fw::AnimationCurve& colliderCurve() const { return colliderCurve_; }
    // The start time of every channel, roundTime(1 / 60).
    static float startTime() { return roundTime(1.0f / 60.0f); }
    // The clip of a channel (null when the scene did not wire it).
    fw::AnimationClip* channelClip(ChannelGroup group, int channel) const;
    // True while a press of play has scheduled the clips' start and they have not started yet.
    bool playStarting() const { return starting_; }

    // ---- undo and redo (animation_history_steps.cpp) ----
    // Each moves one step, re-binds the channels it touched, poses the scene at the slider's
    // frame, redraws the strips and marks the scene edited; nothing happens without a step.
    void undo();
    void redo();
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    // A drag holds its step open from press to release, so a live recording is one step.
    void holdStep() { history_.hold(); }
    void releaseStep() { history_.release(); }
    // Closes the step of this frame's changes (the controller does it each frame after the others).
    void commitStep();
    const AnimationHistory& history() const { return history_; }
    // The file last saved or loaded (empty in a new editor).
    const std::string& openFile() const { return openFile_; }
    // The curves of one channel in component order (w first for rotations).
    std::vector<fw::AnimationCurve*> channelCurves(ChannelGroup group, int channel) const;

  private:
    struct Channel;
    void fillNames();
    void allocateArrays();
    std::vector<const std::string*> channelPaths(ChannelGroup group, int channel) const;
    fw::Object* channelObject(ChannelGroup group, int channel) const;
    void bindChannel(ChannelGroup group, int channel);
    void bindCollider(fw::AnimationClip* clip);
    // Removes the key at exactly t (reference curve first) from a channel; true when one was.
    void removeKeyAt(ChannelGroup group, int channel, float t);
    void addChannelKeys(ChannelGroup group, int channel, float t, const float* values);
    void smoothChannel(ChannelGroup group, int channel);
    void writeChannel(ChannelGroup group, int channel);
    void writeCamera(ChannelGroup group);
    void removeAtPosition(ChannelGroup group, int channel, int pos);
    void askClear(ChannelGroup group, int channel, const std::string& name);
    void clearChannel(ChannelGroup group, int channel);
    void poseGroup(ChannelGroup group);
    void setTimeLabels();
    void viewHandBack();
    void watchThroughRecordCamera();
    void startClips(int mode);
    void playSound(int index) const;
    fw::AudioSource* voiceTrack() const;
    ::vantrel::UIHandler* ui() const;
    void setTitleSaved(const std::string& path);
    void showFailure(const char* title, const char* message);
    // Before a channel changes: the history remembers it for this step.
    void touchChannel(ChannelGroup group, int channel);
    void restoreStep(const std::vector<ChannelId>& changed);
    AnimationHistory::CurvesOf curvesOf();

    std::vector<std::unique_ptr<fw::AnimationCurve>> curves_;
    fw::AnimationCurve colliderCurve_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool starting_ = false;
    AnimationHistory history_;
    std::string openFile_;
};

// "0.##": two decimals at most, trailing zeros and point dropped (2.083 -> "2.08", 10 -> "10").
std::string formatSeconds(float seconds);

}  // namespace vantrel
