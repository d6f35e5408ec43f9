#pragma once
// A small lit scene for the screenshot command, the renderer's benchmarks and its tests: a
// skinned, outlined cartoon figure that moves its arms, a ground, a few props, a sun with
// shadows, a main camera and a second camera stacked over it (drawing one layer of markers).
#include <string>

#include "framework/render/light.h"

namespace fw {

class Camera;
class Scene;
class SkinnedMeshRenderer;

struct SampleSceneOptions {
    int figureTriangles = 6000;  // the figure's mesh is tessellated to about this many
    ShadowType shadows = ShadowType::Soft;
    bool outline = true;
    bool stackedCamera = true;
    bool glow = false;
    bool props = true;
    float cameraDistance = 4.0f;  // from the figure's chest, along -Z
    float fieldOfView = 40.0f;
    int markerLayer = 8;  // what the stacked camera draws
};

struct SampleScene {
    Camera* camera = nullptr;
    Camera* overlay = nullptr;
    SkinnedMeshRenderer* figure = nullptr;
    Light* sun = nullptr;
};

SampleScene buildSampleScene(Scene& scene, const SampleSceneOptions& options = {});

}  // namespace fw
