#pragma once
// The editor's screen UI: every control of the editor by the name scripts and tests press, laid
// out again whenever the window's size changes, so that no two controls or open panels meet in
// landscape or portrait and no panel covers the button that closes it.
#include <vector>

#include "content/scenes/keyframe_panel.h"
#include "framework/gui/gui.h"

namespace vantrel {
class Tooltips;
}

namespace vantrel::scenes {

// The controls and panels of the editor screen (non-owning).
struct EditorUI {
    fw::Canvas* canvas = nullptr;

    // Top bar.
    fw::Button* menuButton = nullptr;
    fw::Text* sceneText = nullptr;
    fw::Button* keyframesButton = nullptr;
    fw::Button* moreButton = nullptr;
    fw::Button* undoButton = nullptr;
    fw::Button* redoButton = nullptr;
    // The one-time notice that a released pose was not keyed (Rec off).
    fw::Object* recordHint = nullptr;

    // The "More" row: each button and its icon image (the icons fade with the row).
    fw::Button* micButton = nullptr;
    fw::Button* saveLoadButton = nullptr;
    fw::Button* effectsButton = nullptr;
    fw::Button* cameraButton = nullptr;
    fw::Button* faceButton = nullptr;
    fw::Button* infoButton = nullptr;
    fw::Button* delayButton = nullptr;
    fw::Object* micImage = nullptr;
    fw::Object* cameraImage = nullptr;
    fw::Object* faceImage = nullptr;
    fw::Object* infoImage = nullptr;
    fw::Object* delayImage = nullptr;

    // Bottom bar: the timeline.
    fw::Button* playButton = nullptr;
    fw::Image* playPauseImage = nullptr;
    fw::Button* minusTen = nullptr;
    fw::Button* minusOne = nullptr;
    fw::Button* plusOne = nullptr;
    fw::Button* plusTen = nullptr;
    fw::Slider* timeSlider = nullptr;
    fw::Toggle* recordButton = nullptr;
    fw::Object* imageRecordInnerOn = nullptr;
    fw::Toggle* recordCamButton = nullptr;
    fw::Object* imageRecordCamInnerOn = nullptr;
    fw::Button* videoButton = nullptr;

    // The time panel above the slider (frame number and seconds).
    fw::Object* timeInfoPanel = nullptr;
    fw::Text* timeText = nullptr;
    fw::Text* timeText2 = nullptr;

    // Panels (closed at scale zero; each has its transition).
    fw::Object* menuPanel = nullptr;
    fw::Button* shadowsButton = nullptr;
    fw::Text* shadowsLabel = nullptr;
    fw::Button* resetButton = nullptr;  // in the menu panel
    fw::Button* characterMenuButton = nullptr;
    fw::Object* infoPanel = nullptr;
    fw::Button* infoClose = nullptr;
    std::vector<fw::Object*> infoPages;  // 14, each with its two transitions (in, out)
    fw::Button* infoLeft = nullptr;
    fw::Button* infoRight = nullptr;
    fw::Text* infoPageText = nullptr;
    // The touch gesture pictures on the page about turning and scaling, and their buttons.
    fw::Object* iOSPic = nullptr;
    fw::Object* AndroidPic = nullptr;
    fw::Button* iOSPicButton = nullptr;
    fw::Button* AndroidPicButton = nullptr;
    fw::Button* tutorialButton = nullptr;  // on the first info page
    fw::Object* cameraPanel = nullptr;
    // The effects panel: eight buttons named after their handlers (AA, AO, DOF, BLUR, BLOOM,
    // VIGNETTE, CC, switchFlares), each with its label (aa_text ... flare_text) beside it.
    fw::Object* effectsPanel = nullptr;
    std::vector<fw::Button*> effectsButtons;
    std::vector<fw::Text*> effectsLabels;
    fw::Toggle* orbitToggle = nullptr;
    fw::Toggle* freeToggle = nullptr;
    KeyframePanelUI keys;  // the keyframe strips, opened with the Keys button
    fw::Object* saveLoadPanel = nullptr;
    fw::Button* saveNewButton = nullptr;
    // The library rows (20), each with the animation's name, character and time.
    fw::Object* animationListContent = nullptr;
    std::vector<fw::Object*> animationRows;
    std::vector<fw::Text*> animationRowNames, animationRowStats, animationRowTimes;
    std::vector<fw::Button*> animationRowDeletes;  // each row's delete button
    fw::Object* saveLoadNamePanel = nullptr;
    fw::InputField* animationNameInput = nullptr;
    fw::Button* saveNameConfirm = nullptr;
    fw::Button* saveNameCancel = nullptr;
    fw::Object* panelSceneName = nullptr;
    fw::Object* savedAnimationSuccess = nullptr;
    fw::Object* loadAnimationSuccess = nullptr;
    fw::Object* animationDeletedNotice = nullptr;  // after a deletion

    // Rotation/scale mode.
    fw::Canvas* canvasRotationScaling = nullptr;
    fw::Button* okButton = nullptr;
    fw::Object* rotationJoystick = nullptr;
    fw::Object* scaleJoystick = nullptr;      // container with its show/hide transition
    fw::Object* scaleJoystickArea = nullptr;  // the scale joystick's scroll area itself

    // Free-move joysticks (scroll areas whose content is the knob) and their images.
    fw::Object* leftJoystick = nullptr;
    fw::Object* rightJoystick = nullptr;
    fw::Object* upDownJoystick = nullptr;
    fw::Object* leftJoystickImage = nullptr;
    fw::Object* rightJoystickImage = nullptr;
    fw::Object* upDownJoystickImage = nullptr;

    // The microphone panel: the recordings view, the device list and the naming view, each
    // shown and hidden by its own scale transition inside the panel.
    fw::Object* micPanel = nullptr;
    fw::Object* recordingsView = nullptr;
    fw::Object* micList = nullptr;
    fw::Object* namePanel = nullptr;
    fw::Object* recordingsContent = nullptr;
    std::vector<fw::Object*> recordingsListItems;  // 10 rows, 50 high
    std::vector<fw::Text*> recordingsListText;
    std::vector<fw::RawImage*> waveFormImages;
    std::vector<fw::Button*> recordingsListPlay, recordingsListDelete;
    std::vector<fw::Object*> recordingsPlayImage, recordingsStopImage, recordingsWaveForm;
    fw::Button* recordNewBtn = nullptr;
    fw::Button* closeMicButton = nullptr;
    fw::Object* micListContent = nullptr;
    std::vector<fw::Object*> micListItems;  // 10 device rows, 40 high
    std::vector<fw::Text*> micListText;
    fw::InputField* nameInput = nullptr;
    fw::Button* addRecordingButton = nullptr;
    fw::Object* recordingSavedSuccess = nullptr;
    fw::Object* recordingSavedFail = nullptr;
    // The chosen take's waveform over the time slider, hidden until one is chosen.
    fw::RawImage* sliderWaveFormImage = nullptr;
    // Ticks above the slider at the keyed frames of the last picked controller (or the camera).
    fw::RawImage* timelineTicks = nullptr;
    // The delay panel.
    fw::Object* delayPanel = nullptr;
    fw::Text* audioDelayText = nullptr;
    fw::Button* delayEarlier = nullptr;  // adjustAudioDelay(0)
    fw::Button* delayLater = nullptr;    // adjustAudioDelay(1)
    fw::Button* delayClose = nullptr;
    // Face mode: the face panel (closed at scale zero; its second transition moves it from the
    // band's right end to its left end), with the eye joysticks (scroll areas whose content is the
    // knob; the character's right eye on the left, as it faces the viewer), their knob images and
    // the follow toggles.
    fw::Object* facePanel = nullptr;
    fw::Object* rEyeScrollRect = nullptr;
    fw::Object* lEyeScrollRect = nullptr;
    fw::Image* rEyeImage = nullptr;
    fw::Image* lEyeImage = nullptr;
    fw::Toggle* rEyeToggle = nullptr;
    fw::Toggle* lEyeToggle = nullptr;
    // Video: the video panel, the resolution choice, the rendering progress over a black
    // overlay, the naming view, My Videos (10 rows: name, thumbnail, delete) and its notices,
    // and the logo canvas that a controller camera draws into the logo layer while rendering.
    fw::Object* videoPanel = nullptr;
    fw::Button* createVideoButton = nullptr;
    fw::Button* myVideosButton = nullptr;
    fw::Object* resolutionPanel = nullptr;
    fw::Button *quarterButton = nullptr, *halfButton = nullptr, *threeQuartersButton = nullptr,
               *fullButton = nullptr, *resolutionClose = nullptr;
    fw::Text *quarterText = nullptr, *halfText = nullptr, *threeQuartersText = nullptr, *fullText = nullptr;
    fw::Object* blackForRendering = nullptr;
    fw::Object* renderingPanel = nullptr;
    fw::Slider* renderingSlider = nullptr;
    fw::Text* renderingProgress = nullptr;
    fw::Object* videoNamingPanel = nullptr;
    fw::InputField* videoNameInput = nullptr;
    fw::Button* videoNameConfirm = nullptr;
    fw::Object* panelMyVideos = nullptr;
    fw::Button* myVideosClose = nullptr;
    fw::Object* videoContent = nullptr;
    std::vector<fw::Object*> videoRows;
    std::vector<fw::Text*> videoRowNames;
    std::vector<fw::RawImage*> videoThumbnails;
    std::vector<fw::Button*> videoRowDeletes;
    fw::Object* videoSavedSuccess = nullptr;
    fw::Object* videoSavedFail = nullptr;
    fw::Canvas* renderingCanvas = nullptr;
    fw::Image* vantrelImage = nullptr;

    // The mouse path's labels: each control's Tooltip, shown by this on a canvas above the rest.
    Tooltips* tooltips = nullptr;

    // Every button, slider and toggle of the lock sets, for tests.
    std::vector<fw::Selectable*> lockable;
};

// Builds the screen UI into the scene. Panels start closed, the More row and the joysticks
// hidden, the rotation/scale canvas inactive.
EditorUI buildEditorUI(fw::Scene& scene);

// Puts a rectangle at (x, y) from the parent's top-left corner, w by h, keeping its pivot (the
// point panels scale about).
void place(fw::Object* o, float x, float y, float w, float h);
// A panel transition on `object`: scale between (0,0,0) (closed) and (1,1,1), starting closed.
fw::Transition& addPanelTransition(fw::Object& object, float seconds = 0.25f);
// A fade transition on `object` between alpha 1 and 0 (`startVisible`) or 0 and 1.
fw::Transition& addFadeTransition(fw::Object& object, bool startVisible, float seconds = 0.2f);

}  // namespace vantrel::scenes
