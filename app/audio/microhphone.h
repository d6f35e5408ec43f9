#pragma once
// Microhphone: the microphone panel's recording flow. "Record New" asks for the microphone,
// refuses at ten recordings and shows the device list; a tap on a device records exactly ten
// seconds while the timeline runs along (the time slider follows the write position and the
// character its keys); then the naming view saves the take as "<name>.wav" in the data
// directory and the recordings list is built again.
//
// States: idle (recordings view) -> permission pending -> device list -> recording (10 s, the
// panel's controls locked) -> naming view -> saved (idle). There is no early stop.
//
// Click_Mic (a device row) and Click (a recordings row) forward a tap with the row's index among
// its siblings.
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/pointer.h"
#include "framework/scene/component.h"
#include "framework/scene/routine.h"

namespace fw {
class AudioSource;
class Button;
class InputField;
class Slider;
class Text;
}  // namespace fw

namespace vantrel {

class Microhphone : public fw::Component {
  public:
    int maxFreq = 0;                 // the rate of the current recording
    fw::AudioSource* aud = nullptr;  // holds the take (the source on this object when not set)
    int MicNumber = 0;               // the chosen device's index in the device list
    bool startedMic = false;         // a recording runs, or its end is not handled yet

    // Views of the panel, each with a scale transition that shows and hides it.
    fw::Object* micPanel = nullptr;  // the recordings view
    fw::Object* micList = nullptr;   // the device list
    fw::Object* namePanel = nullptr;
    fw::InputField* nameInput = nullptr;
    fw::Object* TimeInfoPanel = nullptr;
    std::vector<fw::Object*> micListItems;  // up to ten device rows
    std::vector<fw::Text*> micListText;
    fw::Object* micListContent = nullptr;
    fw::Button* recordNewBtn = nullptr;  // its record dot is the second image of its hierarchy
    fw::Button* MicButton = nullptr;
    fw::Button* CloseMicButton = nullptr;
    std::vector<fw::Button*> recordingsListPlay, recordingsListDelete;
    fw::Slider* timeSlider = nullptr;
    fw::Object* animController = nullptr;
    fw::Object* UIHandler = nullptr;
    fw::Object* Sounds = nullptr;
    fw::Object* recordingSavedSuccess = nullptr;

    void recordNewButton();
    fw::Routine checkAuthForMic();
    void createMicList();
    void recordFromMic(int index);
    void addRecording();
    // The device list is shown (the panel closing from it brings the recordings view back).
    bool deviceListShown() const;
    void closeDeviceList();

    void awake() override;
    void update() override;
    // Leaving the editor mid-take (the menu stays usable) ends the recording.
    void onDestroy() override;

  private:
    void endOfRecording();
    void setRecordingControls(bool interactable);
    void writeTake(const std::string& path);
    std::vector<std::string> devices_;                            // the device list as last filled
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for dialog actions
    std::string device_;                                          // the device recording now
};

class Click_Mic : public fw::Component, public fw::PointerDownHandler, public fw::PointerClickHandler {
  public:
    fw::Object* micController = nullptr;  // the object carrying Microhphone
    void onPointerDown(const fw::PointerEvent&) override {}
    void onPointerClick(const fw::PointerEvent&) override;
};

class Click : public fw::Component, public fw::PointerDownHandler, public fw::PointerClickHandler {
  public:
    fw::Object* UIHandler = nullptr;  // the object that holds the shell
    void onPointerDown(const fw::PointerEvent&) override {}
    void onPointerClick(const fw::PointerEvent&) override;
};

}  // namespace vantrel
