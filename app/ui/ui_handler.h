#pragma once
// UIHandler: the editor shell. It owns the panels, the editor's buttons, the time slider and the
// record toggles, locks them while a panel is open or playback runs and unlocks them afterwards
// by camera mode, keeps the scene's saved state, and lists the saved animations.
//
// This header is the shell's one public face; its bodies sit in app/ui/, a file per concern:
// ui_handler.cpp (shared operations, playback lock, the rotation/scale OK button, lifecycle),
// control_locks.cpp, camera_panel.cpp, editor_shell.cpp, unsaved_prompts.cpp,
// animation_library.cpp (the saved animations list) and keyframe_strips.cpp. Scene-wired
// references are public fields set by the scene builder.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/rig/character_variables.h"
#include "framework/anim/curve.h"
#include "framework/audio/audio_clip.h"
#include "framework/core/files.h"
#include "framework/scene/component.h"
#include "framework/scene/routine.h"

namespace fw {
class AdService;
class AudioClip;
class Button;
class Canvas;
class Camera;
class Image;
class InputField;
class Material;
class Mp4Recorder;
class RenderTarget;
class Dialog;
class RawImage;
class Selectable;
class Slider;
class Text;
class Texture2D;
class Toggle;
class Transition;
}  // namespace fw

namespace vantrel {

class UIHandler : public fw::Component, public RigConsumer {
  public:
    UIHandler();
    ~UIHandler() override;

    // ---- state shared with the animation model ----
    // The animation equals its last saved or loaded file (the title has no "*").
    bool savedScene = false;
    // The naming view was opened by the save button; an empty name is an error only then.
    bool animationNameEntered = false;
    // The camera, microphone or video panel is open: the time slider ignores presses.
    bool videoPanelOpened = false;
    bool menuPanelOpened = false, infoPanelOpened = false, saveLoadPanelOpened = false,
         keyframePanelOpened = false, cameraPanelOpened = false, micPanelOpened = false,
         delayPanelOpened = false, effectsPanelOpened = false;
    bool moreOpened = false;
    std::string persPath;
    std::shared_ptr<fw::Dialog> popup;

    // ---- panels and views ----
    fw::Object* saveLoadPanel = nullptr;
    fw::Object* saveLoadNamePanel = nullptr;
    fw::Object* Sounds = nullptr;
    fw::Object* cameraRig = nullptr;       // the orbit rig (OrbitFollowCam)
    fw::Object* freeMoveScript = nullptr;  // the free-move rig
    fw::Object* freeMoveCam = nullptr;     // its camera; the rig is active when its parent is

    // ---- the controls the lock sets name ----
    fw::Object* ResetButton = nullptr;  // its button is used
    fw::Button* menuButton = nullptr;
    fw::Object* keyframesButton = nullptr;  // its button is used
    fw::Button* moreButton = nullptr;
    fw::Button* MicButton = nullptr;
    fw::Button* saveLoadButton = nullptr;
    fw::Button* effectsButton = nullptr;
    fw::Button* CameraButton = nullptr;
    fw::Button* FaceButton = nullptr;
    fw::Button* InfoButton = nullptr;
    fw::Button* delayButton = nullptr;
    fw::Button* plusTen = nullptr;
    fw::Button* minusTen = nullptr;
    fw::Button* plusOne = nullptr;
    fw::Button* minusOne = nullptr;
    fw::Button* playButton = nullptr;
    fw::Button* videoButton = nullptr;
    fw::Slider* timeSlider = nullptr;
    fw::Toggle* recordButton = nullptr;
    fw::Toggle* recordCamButton = nullptr;

    // ---- animation library rows ----
    struct FileEntry {
        std::string name;  // with extension
        std::string path;
    };
    std::vector<FileEntry> info_animation;
    std::vector<fw::Text*> animationListText, animationListStatsText, animationListTimeText;  // up to 20 rows
    std::vector<fw::Object*> animationListRows;  // the row objects (shown for listed files)
    fw::Object* animationListContent = nullptr;  // the scroll content the rows sit in
    fw::Object* animationSavedFail = nullptr;    // the notice after a deletion
    // (bodies in animation_library.cpp) A row was tapped: asks whether to overwrite its file
    // with the current animation or to load it. Indexes refer to the last listing; others only log.
    void animationClicked(int index);
    // A row's delete button: removes its file after a confirmation and lists the files again.
    void deleteAnimation(int listItem);
    // The naming view's Cancel button and Escape: back to the open save/load panel, nothing written.
    void cancelNaming();
    void lateUpdate() override;

    // ---- keyframe strips ----
    fw::Object* animationController = nullptr;  // the object carrying AnimationController
    // Snapshots of the strip curves as last drawn, per sub-panel row.
    std::vector<fw::AnimationCurve> oldCurves_loc, oldCurves_rot, oldCurves_scale, oldCurves_cam,
        oldCurves_face_1, oldCurves_face_2;
    // The strip rows of each sub-panel (600 x 1 textures, one texel per frame).
    std::vector<fw::RawImage*> keyframeImages_loc, keyframeImages_rot, keyframeImages_scale,
        keyframeImages_cam, keyframeImages_face_1, keyframeImages_face_2;
    // Colour of the marks of row k.
    std::vector<fw::vec4> keyframeColors;
    // A strip's background: transparent white.
    fw::vec4 resetColor{1, 1, 1, 0};
    // Rows whose strip was redrawn by the last updateKeyframes (sub-panel, row).
    std::vector<std::pair<int, int>> lastRedrawnRows;
    // (bodies in keyframe_strips.cpp) The panel (closed at scale 0, open at 1) and its six
    // sub-panels, each with a horizontal scroll view holding its rows.
    fw::Object* keyframesPanel = nullptr;
    fw::Object *keyframesPanelLoc = nullptr, *keyframesPanelRot = nullptr, *keyframesPanelScale = nullptr,
               *keyframesPanelCam = nullptr, *keyframesPanelFace_1 = nullptr, *keyframesPanelFace_2 = nullptr;
    // The six sub-panels in paging order, gathered on the first frame, and their labels.
    std::vector<fw::Object*> panels;
    std::vector<std::string> panels_names{"Location", "Rotation", "Scale", "Camera", "Face 1/2", "Face 2/2"};
    int panelSwitcher = 0;
    fw::Object* keyframePanel_Text = nullptr;  // names the shown sub-panel (a Text)
    fw::Object* keyframePanel_Left = nullptr;
    fw::Object* keyframePanel_Right = nullptr;
    fw::Toggle* touchDeleteButton = nullptr;  // the delete toggle
    // Horizontal scroll positions (0 to 1) kept while the panel is closed.
    float scrollPosition_Loc = 0, scrollPosition_Rot = 0, scrollPosition_Scale = 0, scrollPosition_Cam = 0,
          scrollPosition_Face_1 = 0, scrollPosition_Face_2 = 0;
    // The texels of the strip last cleared.
    std::vector<fw::vec4> resetColorArray;
    // The keyframes button: opens or closes the panel (nothing while it is between the two).
    void openKeyframes();
    // The paging arrows: -1 left, +1 right, wrapping around the six sub-panels.
    void switchKeyframePanel(int leftRight);
    // Puts each sub-panel back at the scroll position it had when the panel closed.
    void setScrollPos();
    // The delete toggle changed: with it on the strips stop scrolling and their rows take touches.
    void touchToDelete();
    // Binds the keyframes button, the arrows, the delete toggle and the clear buttons, for scene
    // builders.
    void bindKeyframeControls();

    // ---- shared operations ----
    // Lock (despite the name, nothing is hidden): every given control not interactable, buttons,
    // then sliders, then toggles.
    void hideShit(const std::vector<fw::Button*>& buttons, const std::vector<fw::Slider*>& sliders,
                  const std::vector<fw::Toggle*>& toggles);
    // Unlock (nothing is shown): the same with interactable set.
    void showShit(const std::vector<fw::Button*>& buttons, const std::vector<fw::Slider*>& sliders,
                  const std::vector<fw::Toggle*>& toggles);
    void TransitionBegin(const std::vector<fw::Object*>& objects);
    void FadeBegin(const std::vector<fw::Object*>& objects);

    // Playback lock and unlock (by camera mode).
    void hideforPlay();
    void showforPlay();

    // Redraws the keyframe strips whose key count changed.
    void updateKeyframes();
    // Lists the saved animations ("*.vtm" in the data directory) into the library rows.
    void createAnimationList();

    void playSound(int index) const;

    // The frame-step button for a step of n frames (+1 or -1 direction) could be pressed now:
    // it is interactable and shown, no dialog or movie covers the screen and no visible text
    // field has the keyboard. The arrow keys stand in for these buttons and obey the same rule.
    bool frameStepUsable(int n) const;

    // ---- rotation/scale mode (body in ui_handler.cpp) ----
    fw::Object* mainCamera = nullptr;  // the orbit camera (carries a ClickController)
    // The mode's OK button: ends the mode on the ClickController of the active user camera.
    void RotScaleOK();
    // ---- end rotation/scale mode ----

    // ---- cameras: modes, camera panel, unavailable-control dialogs, joystick lock ----
    // (bodies in camera_panel.cpp) The scene binds: orbitToggle / freeToggle value changes to
    // orbitCam() / freeCam(); the images beside them to orbitCamImage() / freeCamImage(); the
    // camera button to cameraPanelFunction(); the press triggers of the face button and of the
    // camera record toggle to faceButtonDisabled() and recordCamDisabled();
    // buttonNONONO() / buttonJAJAJA() to the press and release of controls that take the pointer.
    // cameraPanel carries a scale transition (closed at scale 0, open at 1); each joystick object
    // a scroll area, a scale (show/hide) and a fade transition; each image a fade.
    // mainCamera (above) is the orbit camera.
    fw::Object* recordCam = nullptr;        // the recording camera
    fw::Object* controllerCam_1 = nullptr;  // the orbit camera's controller camera
    fw::Object* controllerCam_2 = nullptr;  // the free-move camera's controller camera
    fw::Toggle* orbitToggle = nullptr;
    fw::Toggle* freeToggle = nullptr;
    fw::Object* cameraPanel = nullptr;
    // The free-move joysticks (each with a scroll area and a scale and a fade transition) and their images.
    fw::Object* leftJoystick = nullptr;
    fw::Object* rightJoystick = nullptr;
    fw::Object* upDownJoystick = nullptr;
    fw::Object* leftJoystickImage = nullptr;
    fw::Object* rightJoystickImage = nullptr;
    fw::Object* upDownJoystickImage = nullptr;
    bool freeCamBool = false;  // free-move mode is on

    // Mode switches, bound to the mode toggles' changes; each does nothing unless its toggle is on
    // and the mode changes.
    void orbitCam();
    void freeCam();
    // The images beside the mode toggles: turn the toggle on, click sound, switch.
    void orbitCamImage();
    void freeCamImage();
    // The camera button: opens or closes the camera panel (nothing while it is between the two).
    void cameraPanelFunction();
    // Touches on the face button and on the camera record toggle: explain why they are locked.
    void faceButtonDisabled();
    void recordCamDisabled();
    // Orbit camera guard for controls that take the pointer: stop the camera and picking, and let
    // them go again when no panel is open.
    void buttonNONONO();
    void buttonJAJAJA();
    // Binds the mode toggles, the camera button and the press triggers of the face button and the
    // camera record toggle (added when missing) to the handlers above, for scene builders.
    void bindCameraControls();

    // Joystick lock and unlock (only while the free-move rig is active): drag switches off or on,
    // then the fades of the six joystick objects. Unlocking leaves the up/down joystick's
    // horizontal dragging off unless asked.
    void joystickLock();
    void joystickUnlock(bool upDownHorizontal = false);
    // ---- end of cameras ----

    // ---- effects panel (body in effects_panel.cpp) ----
    fw::Object* effectsPanel = nullptr;  // closed at scale x 0, open at 1
    // The effects button: opens or closes the effects panel.
    void effectsFunction();
    // ---- end of effects panel ----

    // ---- control locking (bodies in control_locks.cpp) ----
    // Whatever holds controls locked while it lasts: the panels, the rotation/scale mode,
    // playback and face mode (the orbit rig following something else than the hips).
    enum class Locker {
        Menu,
        Info,
        SaveLoad,
        Camera,
        Keyframes,
        RotScale,
        Playback,
        Face,
        Mic,
        Delay,
        Effects,
        Video
    };
    // Locks the set `who` locks when it begins.
    void lockFor(Locker who);
    // `who` ends: unlocks its set for the camera mode (the orbit set when the orbit rig is
    // active, the free-move set when the free-move rig is, then Camera and Video where the set
    // asks for them and face mode is off), except what the rest of the current state keeps locked.
    void unlockFor(Locker who);
    // `who` ends: makes the given controls interactable, except what the rest keeps locked.
    void unlockControls(Locker who, const std::vector<fw::Selectable*>& controls);
    // What the current state keeps locked, leaving out `ending` (it is going away).
    std::vector<fw::Selectable*> requiredLocks(Locker ending) const;
    // Whether `who` is going on now (a panel open, the mode on, playback running or starting).
    bool lockerActive(Locker who) const;
    // Another open panel or the rotation/scale mode (`ending` left out) holds the orbit camera
    // and picking.
    bool inputHeld(Locker ending) const;
    // A panel closes: the joysticks, camera turning and picking come back unless another open
    // panel (or the rotation/scale mode, for turning and picking) still holds them.
    void restoreInput(Locker closing, bool upDownHorizontal = false);
    // Hides the body handles, or shows those the rest of the state (`closing` left out) lets be
    // seen: none under another hiding panel or in face mode, only the held one in rotation/scale
    // mode. Each plays its show/hide transition only when it is not already heading there.
    void hideBodyHandles();
    void showBodyHandles(Locker closing);
    // ---- end of control locking ----

    // ---- voice: microphone panel, recordings list, waveforms, audio track, delay ----
    // (bodies in app/audio/recordings.cpp) The scene binds the microphone button to MicFunction(),
    // the delay button to delayFunction(), the delay panel's buttons to adjustAudioDelay(1 / 0),
    // each row's play and delete buttons to playRecording(i) / deleteRecording(i); Click on a row
    // calls addToTimeline(i).
    fw::Object* micPanel = nullptr;            // the whole microphone panel
    fw::Object* micController = nullptr;       // the object carrying Microhphone
    fw::Object* micPlayer = nullptr;           // its AudioSource previews recordings
    fw::Object* recordingSavedFail = nullptr;  // the notice after a deletion
    fw::Object* recordingsContent = nullptr;   // the list's scrolling content
    std::vector<FileEntry> info;               // the "*.wav" files as last listed; row i is entry i
    std::vector<fw::Object*> recordingsListItems;
    std::vector<fw::Text*> recordingsListText;
    std::vector<fw::RawImage*> waveFormImages;
    std::vector<fw::Object*> recordingsPlayImage, recordingsStopImage;
    std::vector<fw::Object*> recordingsWaveForm;  // the playing overlay (its transition runs while playing)
    fw::RawImage* sliderWaveFormImage = nullptr;  // under the time slider, hidden until a take is chosen
    fw::Object* delayPanel = nullptr;
    fw::Text* audioDelayText = nullptr;
    // Every decoded value (frames x channels, interleaved) of the take laid under the timeline,
    // for the video's sound track; empty until one is chosen.
    std::vector<float> audioSamples;
    // The last waveform picture's state.
    fw::AudioClipPtr theClip;
    int actualResolution = 0;
    std::vector<float> waveForm;
    std::vector<fw::vec2> vertices2D;
    std::shared_ptr<fw::Texture2D> texture;
    int balkenWidth = 1;

    void MicFunction();
    // Lists the first ten "*.wav" files (by name) into the rows, each with its waveform.
    void createRecordingList();
    void deleteRecording(int listItem);
    // Decodes entry `itemList` of `info` and draws its waveform, `waveFormResolution` bars a
    // second, into a new widthYO x heightYO picture. A file that does not decode gives an empty
    // picture and leaves theClip null.
    std::shared_ptr<fw::Texture2D> waveFormCreation(int waveFormResolution, int itemList, int widthYO,
                                                    int heightYO);
    // Lays recording `itemList` under the timeline (the voice track, audioSamples, the slider picture).
    void addToTimeline(int itemList);
    void playRecording(int listItem);
    // The end of a preview: the rows' icons back to play (run each frame by the dispatch).
    void previewEnded();
    void adjustAudioDelay(int button);
    void delayFunction();
    // Dialog actions run between frames; they check this before touching the handler.
    std::shared_ptr<bool> voiceAlive_ = std::make_shared<bool>(true);
    // ---- end of voice ----

    // ---- editor shell: menu, More row, save/load and info panels, shadows, start-up ----
    // (bodies in editor_shell.cpp)
    static constexpr int kInfoPageCount = 14;
    std::vector<fw::Object*> characters;  // the fifteen; the creation step keeps one
    fw::Object* menuPanel = nullptr;
    fw::Object* infoPanel = nullptr;
    fw::Object* panelSceneName = nullptr;
    fw::Object* facePanel = nullptr;     // the face panel (its second transition is the face-panel check)
    std::vector<fw::Object*> infoPages;  // each with two transitions (in, out)
    int infoNumber = 1;
    fw::Text* infoPageText = nullptr;
    fw::Button* infoLeft = nullptr;
    fw::Button* infoRight = nullptr;
    fw::Object* sceneLight = nullptr;
    fw::Text* resolutionButtonText = nullptr;  // the shadows switch's label
    fw::Object *micImage = nullptr, *cameraImage = nullptr, *faceImage = nullptr, *infoImage = nullptr,
               *delayImage = nullptr;
    // The rewarded-ad service and its per-platform game identifiers (settings).
    fw::AdService* ads = nullptr;
    std::string iosGameId, androidGameId;

    void openMenu();
    void More();
    void saveLoadFunction();
    void infoFunction();
    void infoPage(const std::string& where);  // "Left" or "Right"
    void shadows();
    void playSound() const;  // UI sound 3
    void lateOpenMenu();
    void lateMore();
    // The save-new button: the naming view (refused at 20 animations).
    void saveAnimation();
    // The editor's creation step: stop the indicator, keep the chosen character, the data path,
    // the ad service, the low-memory and quit listeners. Run from awake().
    void creationStep();
    // The editor's first frame: the first-launch info panel, the strip panels and snapshots, and
    // the animation list.
    void firstFrame();
    // Gathers the six strip sub-panels into `panels` and sizes the snapshot arrays.
    void gatherKeyframePanels();
    void lowMemory();
    void applicationQuit();
    // The window is being closed: with unsaved work (on desktops) asks first and returns false
    // (the app keeps running until "Quit"); otherwise true (the quit step follows).
    bool quitRequested();
    // The menu's help pictures, each shown and hidden by its scale transition.
    fw::Object* iOSPic = nullptr;
    fw::Object* AndroidPic = nullptr;
    void showiOSPic();
    void showAndroidPic();
    // The tutorial movie among the read-only data files, played over the whole window with the
    // player's own controls.
    static constexpr const char* kTutorialMovie = "vantrel_tutorial.mp4";
    void youtubeDocumentation();
    // The Reset button's press transition: squeezes while held, back to rest on release.
    void StartAnimation();
    void StopAnimation();
    // ---- end of editor shell ----

    // ---- face mode (bodies in face_mode.cpp) ----
    // The face button calls faceFunction(): it opens face mode when the orbit rig follows body
    // controller 0 and closes it otherwise. Open: body handles hidden and, once hidden, not
    // pickable; face controllers shown and pickable; the jaw globe shown; the eye joysticks
    // draggable once the panel is in; Camera and Video locked; the rig follows NostrilsBone and
    // the close-up transitions of the face panel, the orbit pivot and the orbit camera play.
    // Face mode opens only with the orbit camera (the face button explains in free move).
    fw::Object* rotGlobeJaw = nullptr;     // the jaw globe
    fw::Object* REyeScrollRect = nullptr;  // the eye joysticks (scroll areas)
    fw::Object* LEyeScrollRect = nullptr;
    bool faceActivated = false;  // face mode is open
    float frustumHeight = 0.0f;  // the orbit camera's view height at distance 1
    void faceFunction();
    // Delayed steps of the opening (cancelled by a closing that comes first).
    void unlockEyeScroll();
    void deactivateControllers();
    void activateControllers();
    // The scene was just posed from the curves (a scrub, a frame step, a load, a played frame,
    // a stop): the controllers' colliders go back to what face mode says (the clips switch them
    // on), and the jaw globe and the eye knobs show the posed jaw and eyes.
    void posedFromCurves();
    // ---- end of face mode ----

    // ---- unsaved-work prompts, menu actions and the per-frame dispatch ----
    // (bodies in unsaved_prompts.cpp)
    bool askforsave = false;                  // prompt A (before the character carousel) is due
    bool askforsavereset = false;             // prompt C (before a reset) is due
    bool askforsavevideo = false;             // prompt B (before rendering a video) is due
    bool suretoload = false;                  // the load confirmation is due
    bool saveandoverwrite = false;            // the overwrite confirmation is due
    std::string resChoice;                    // the resolution word chosen while prompt B is open
    bool menuButtonsClicked = false;          // a reset or character-menu dialog is in progress
    int saveAnimToIndex = 0;                  // the library row last tapped
    bool playAudioStarted = false;            // a recording plays from the recordings list
    fw::Object* effectsController = nullptr;  // holds the EffectsController
    // Later steps of the dispatch that other subsystems install: one frame of video rendering
    // while a recorder exists, and the end of a recording's preview in the recordings list.
    std::function<void()> renderingStep, previewEndStep;
    // Renders the video at a resolution word (the video subsystem installs it).
    std::function<void(const std::string&)> createVideoWithResolution;

    void ResetCharacter();
    void openCharacterMenu();
    // The loading step routine: the large activity indicator, shown before a screen change.
    fw::Routine Load();
    // Switches the post-processing effects off before leaving the editor.
    void turnOffAll();
    void update() override;
    // ---- end of prompts ----

    // ---- video rendering and the video library (bodies in app/video/) ----
    // Rendering: the resolution panel, the unsaved-work check, the ad, the set-up, one step per
    // frame while mediaRecorder exists, the finish and the completion (video_rendering.cpp).
    // The library: the video panel, My Videos, naming, watching, sharing and deleting
    // (video_library.cpp). Files live in persPath: "<name>.mov" with "<name>.png" beside it.
    static constexpr int kMaxVideos = 10;
    static constexpr int kVideoFrames = 601;  // captured frames of a rendering
    bool videoLocksHeld = false;  // the video panel's lock set holds (open, or left for a rendering)
    float renderWidth = 0, renderHeight = 0;
    fw::vec2 defaultPosition{0};            // the logo's anchored position before scaling
    fw::Image* vantrelImage = nullptr;      // the logo on the rendering canvas
    fw::Canvas* renderingCanvas = nullptr;  // drawn by the chosen controller camera
    std::shared_ptr<fw::RenderTarget> videoFrameTexture, VantrelLogoTexture;
    // Three targets in turn, so that the main thread does not wait for the rasterizer to finish
    // a frame before it prepares the next: the cameras draw into videoFrameTexture; the logo is
    // laid over the frame drawn one step earlier (previousVideoFrame); the one that got it a
    // step before that (readyVideoFrame) is read back and encoded.
    std::shared_ptr<fw::RenderTarget> previousVideoFrame, readyVideoFrame;
    float previousVideoPose = 0;  // the timeline frame previousVideoFrame shows
    float readyVideoPose = 0;     // the timeline frame readyVideoFrame shows
    // The logo layer as the UI first drew it in this rendering: laid over every frame.
    std::shared_ptr<fw::Texture2D> videoLogo;
    std::shared_ptr<fw::Material> renderingVantrelMaterial;  // draws the logo layer over the frame
    std::unique_ptr<fw::Mp4Recorder> mediaRecorder;          // present while rendering
    int frameForRendering = 0;  // 0 arms, 1..601 captures that frame, 602 finishes
    std::int64_t currentTimestamp = 0;
    std::shared_ptr<fw::AudioClip> renderingAudio;  // the voice track's clip at the set-up
    std::vector<float> tempSamples;
    bool thumbnailSaved = false;
    fw::Object* resolutionPanel = nullptr;
    fw::Object* showVideoPanel = nullptr;  // the video panel
    fw::Text *quaterResolutionText = nullptr, *halfResolutionText = nullptr,
             *threeQuartersResolutionText = nullptr, *fullResolutionText = nullptr;
    fw::Object* blackForRendering = nullptr;
    fw::Object* renderingPanel = nullptr;
    fw::Slider* renderingSlider = nullptr;
    fw::Text* renderingProgress = nullptr;
    fw::Object* videoNamingPanel = nullptr;
    fw::InputField* videoName = nullptr;
    std::string videoPath, videoNameOnly;
    // Held on the rendered file while it waits for its name, so that another instance of the
    // app starting on the same data directory does not take it for a leftover.
    fw::files::FileLock videoPathLock;
    std::vector<FileEntry> info_video;  // the "*.mov" files as last listed
    std::vector<fw::Object*> videoListItems;
    std::vector<fw::Text*> videoListText;
    std::vector<fw::RawImage*> videoThumbnails;
    fw::Object* videoContent = nullptr;
    fw::Object* panelMyVideos = nullptr;
    fw::Object *videoSavedSuccess = nullptr, *videoSavedFail = nullptr;
    // What the last rendering committed (for the command-line renderer and checks).
    struct RenderingCounts {
        int frames = 0, chunks = 0;
        std::size_t chunkValues = 0;
        std::int64_t firstStamp = 0, lastStamp = 0;
    } lastRendering;
    // Called with the finished file's path (empty on failure) and the error text, after OnVideo.
    std::function<void(const std::string& path, const std::string& error)> videoFinished;
    // Progress of a rendering, once per captured frame (frame 1..601).
    std::function<void(int frame)> renderingProgressed;

    void SaveAsVideoButton();
    void closeResolutionPanel();
    void checkForSaveBeforeVideo(const std::string& res);
    void ShowRewardedVideo();
    void HandleShowResult(int result);  // an fw::AdResult
    void SaveAsVideo();
    void renderVideoFrame();  // the rendering step
    void finishVideo();
    void saveThumbnail(fw::RenderTarget& frame);  // the temporary thumbnail from the frame being captured
    void OnVideo(const std::string& path, const std::string& error);
    void openVideoPanel();
    void buttonMyVideos();
    void closeMyVideos();
    void addVideo();
    void createVideoList();
    void videoClicked(int index);  // a row was tapped: watch or share
    void openVideo(int index);
    void shareVideo(int index);
    void deleteVideo(int listItem);
    void lateCloseVideo();
    void lateOpenVideo();
    // The thumbnail beside a video: every ".mov" of its file name (not of its folder) as ".png".
    static std::string thumbnailPathFor(const std::string& videoPath);
    // Removes recorder files of earlier runs and a stale temporary thumbnail (nothing can name
    // them), and temporary files of writers that ended before finishing them. A rendered file
    // another running instance is naming is kept, with the temporary thumbnail.
    void removeUnnamedVideos();
    // Lays the logo layer over the frame the cameras just drew (after the UI drew the layer).
    void composeVideoFrame();
    // Hands a finished frame to the recorder; false once the recorder has failed.
    bool captureVideoFrame(fw::RenderTarget& target, float pose, std::int64_t stampNs);
    int composeHook_ = 0;
    fw::Camera* renderingCamera_ = nullptr;  // the camera that draws into videoFrameTexture
    // Installs the dispatch hooks and the timed methods of the video subsystem (from awake()).
    void installVideo();
    // ---- end of video ----

    void awake() override;
    void start() override;
    void onDestroy() override;

  private:
    void showLoadConfirmation();
    void showOverwriteConfirmation();
    void promptBeforeCharacterMenu();
    void promptBeforeVideo();
    void promptBeforeReset();
    // Leaves the editor for another screen, with the indicator spinning.
    void leaveFor(const char* scene);
    bool quitAsked_ = false;
    void bindShellMethods();
    void facePanelCheck();
    void dropShellListeners();
    int lowMemoryListener_ = 0, quitListener_ = 0;
    bool modalSeen_ = false;
    std::shared_ptr<int> videoAlive_ =
        std::make_shared<int>(0);  // completions check it is still here  // a dialog or the movie was up at
                                   // the end of the last frame
    fw::Button* resetButton() const;
    fw::Button* keyframesButtonControl() const;
    bool orbitActive() const;
    bool freeMoveActive() const;
    bool faceModeOff() const;
    void bindFaceMethods();
    void applyFaceColliders();
    void showPoseOnFaceControls();
    bool bodyCollidersOff_ = false;  // deactivateControllers ran and activateControllers not since
};

// The n-th transition in an object's hierarchy, in pre-order (null when there are fewer). A
// controller's (or its handle's) 0 is the grab highlight and 1 hides and shows it.
fw::Transition* hierarchyTransition(fw::Object* object, size_t n);
// Plays a controller handle's show/hide transition toward hidden or shown, unless it is there or
// heading there already. Hidden is the smaller of its two scales.
void handleToward(fw::Object* handle, bool hidden);
// Plays the `which`-th move/scale transition of an object (none: nothing).
void playTransition(fw::Object* object, int which = 0);
// Plays the fade transition of an object.
void playFade(fw::Object* object);
// The sound sources of a Sounds object, in order; plays entry `index` when there is one.
void playUISound(fw::Object* sounds, int index);

}  // namespace vantrel
