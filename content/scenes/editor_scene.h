#pragma once
// The editor scene "All": the fifteen characters, the orbit, free-move and recording camera rigs
// with their controller and globe cameras, the two rotation globes, light, ground and sky, the
// animation controller, the UI sounds and the screen UI, with every wired field set.
#include <vector>

#include "content/scenes/editor_layout.h"

namespace fw {
class Camera;
class Engine;
class Object;
class Scene;
}  // namespace fw

namespace vantrel::scenes {

inline constexpr const char* kEditorSceneName = "All";

// Render and ray-cast layers of the editor.
inline constexpr int kControllerLayer = 8;  // controller handles: drawn on top by controller cameras
inline constexpr int kGlobeLayer = 9;       // rotation globes: drawn by the orthographic globe cameras

// Distance in front of the user camera at which the globes float (the globe cameras frame what
// the user camera frames at distance 1).
inline constexpr float kGlobeDistance = 1.0f;

// What the builder made, for tests (non-owning).
struct EditorScene {
    std::vector<fw::Object*> characters;
    fw::Object* cameraRig = nullptr;  // orbit rig root
    fw::Object* orbitPivot = nullptr;
    fw::Object* orbitCamera = nullptr;
    fw::Object* controllerCam1 = nullptr;
    fw::Object* globeCam1 = nullptr;
    fw::Object* freeMoveRig = nullptr;
    fw::Object* freeMoveCamera = nullptr;
    fw::Object* controllerCam2 = nullptr;
    fw::Object* globeCam2 = nullptr;
    fw::Object* lookAt = nullptr;
    fw::Object* recordCamera = nullptr;
    fw::Object* controllerCamRecord = nullptr;
    fw::Object* globe = nullptr;     // "Globe_Rotation"
    fw::Object* jawGlobe = nullptr;  // "Globe_Rotation_Jaw"
    fw::Object* light = nullptr;
    fw::Object* ground = nullptr;
    fw::Object* animationController = nullptr;
    fw::Object* sounds = nullptr;
    fw::Object* uiHandler = nullptr;
    fw::Object* microphone = nullptr;  // carries Microhphone and the source holding the take
    fw::Object* micPlayer = nullptr;   // its source previews recordings from the list
    EditorUI ui;
};

EditorScene buildEditorScene(fw::Scene& scene);

// Registers the app's scenes with the engine.
void registerScenes(fw::Engine& engine);

}  // namespace vantrel::scenes
