/*
 * Puts a character on a lit floor in front of two cameras and turns such views into images.
 * stageCharacter builds the figure and sizes the view from its height. renderCharacter registers a
 * scene that calls it, loads that scene, steps the engine and copies the screen into a bitmap
 * through grab; renderContactSheet repeats this for each name and tiles the results. Failures come
 * back as false with an optional message, and the sheet stops at the first one.
 */
#include "content/characters/character_stage.h"

#include <cmath>
#include <cstring>

#include "content/characters/styles.h"
#include "framework/render/camera.h"
#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel::chars {

CharacterStage stageCharacter(fw::Scene& scene, std::string_view name) {
    CharacterStage stage;
    stage.parts = buildCharacter(scene, name);
    // An unknown name ends here, before the light, floor and cameras are made, so both camera
    // pointers stay null.
    if (!stage.parts.root) return stage;

    fw::Object& sun = scene.createObject("Sun");
    sun.transform().setEulerAngles({40, 25, 0});  // from over the camera's left shoulder
    auto& light = sun.addComponent<fw::Light>();
    light.shadows = fw::ShadowType::Soft;
    light.shadowStrength = 0.45f;
    light.ambientColor = {0.42f, 0.42f, 0.5f};

    fw::Object& floor = scene.createObject("Floor");
    floor.transform().setLocalScale({1, 0.01f, 1});
    auto floorMat = fw::Material::toon(kLightGround);
    floor.addComponent<fw::MeshRenderer>(fw::Mesh::cylinder(0.75f, 1.0f, 48), floorMat).castShadows = false;

    // Frame the whole figure, hats and ears included, from slightly above the eyes.
    float h = stage.parts.height;
    // parts.height starts from the crown of the head, and a higher body vertex raises it. Without
    // a mesh the loop runs over an empty list and the crown counts.
    for (fw::vec3 p : stage.parts.bodyMesh ? stage.parts.bodyMesh->positions : std::vector<fw::vec3>{})
        h = std::max(h, p.y);
    const float fov = 30;
    fw::vec3 look{0, h * 0.5f, 0};
    // Far enough that half the view's height is 0.62 of the figure's.
    float dist = h * 0.62f / (0.5f * fw::frustumHeightAt(fov, 1.0f));
    // buildCharacter leaves the root facing -Z, so the eye goes out on that side. With fov 30 and
    // h = 1, dist is 0.62 / 0.268 = 2.31 and the eye stands at y = 0.62, looking slightly down at
    // 0.5.
    fw::vec3 eye = look + stage.parts.root->transform().forward() * dist + fw::vec3(0, h * 0.12f, 0);

    fw::Object& camObj = scene.createObject("Camera");
    camObj.transform().setPosition(eye);
    camObj.transform().setRotation(fw::lookRotation(look - eye));
    auto& cam = camObj.addComponent<fw::Camera>();
    cam.fieldOfView = fov;
    cam.nearClip = 0.05f;
    cam.farClip = 50;
    cam.backgroundColor = {0.62f, 0.78f, 0.92f, 1};
    cam.cullingMask = ~(1u << kControllerLayer);
    cam.isMain = true;
    stage.camera = &cam;

    // A child of the main camera, so it shares its pose; the field of view must match too, or the
    // controllers would drift off the joints. Clearing only depth keeps the picture below and lets
    // the controllers show through the body.
    fw::Object& overObj = scene.createObject("Controller Camera", &camObj);
    auto& over = overObj.addComponent<fw::Camera>();
    over.fieldOfView = fov;
    over.nearClip = 0.05f;
    over.farClip = 50;
    over.depth = 1;
    over.clearFlags = fw::CameraClearFlags::DepthOnly;
    over.cullingMask = 1u << kControllerLayer;
    stage.overlay = &over;
    return stage;
}

namespace {

bool grab(fw::Engine& engine, fw::Bitmap& out, std::string* error) {
    fw::Renderer* r = fw::renderer(engine);
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    if (!r || !r->hasDevice() || !r->readScreenPixels(rgba, w, h)) {
        if (error) *error = "no graphics device";
        return false;
    }
    out.width = w;
    out.height = h;
    out.channels = 4;
    out.pixels.resize(size_t(w) * h * 4);
    // Screen rows are bottom to top; image rows top to bottom.
    for (int y = 0; y < h; ++y)
        std::memcpy(&out.pixels[size_t(y) * w * 4], &rgba[size_t(h - 1 - y) * w * 4], size_t(w) * 4);
    for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    return true;
}

}  // namespace

bool renderCharacter(fw::Engine& engine, std::string_view name, fw::Bitmap& out, std::string* error) {
    if (!isCharacterName(name)) {
        if (error) *error = "no character named " + std::string(name);
        return false;
    }
    std::string sceneName = "Character " + std::string(name);
    // `name` is only a view; the scene function may run after the caller's text is gone, so it
    // captures its own string.
    std::string keep(name);
    engine.scenes().registerScene(sceneName, [keep](fw::Scene& s) { stageCharacter(s, keep); });
    if (!engine.scenes().load(sceneName)) {
        if (error) *error = "cannot load the character view";
        return false;
    }
    // One frame poses the skeleton and draws it; a second lets shadows settle on the floor.
    engine.step(1.0f / 60);
    engine.step(1.0f / 60);
    return grab(engine, out, error);
}

bool renderContactSheet(fw::Engine& engine, fw::Bitmap& out, std::string* error) {
    const int cols = 5, rows = 3;
    fw::Bitmap cell;
    for (size_t i = 0; i < kCharacterNames.size(); ++i) {
        if (!renderCharacter(engine, kCharacterNames[i], cell, error)) return false;
        // The sheet can be sized only once the first cell exists, and later cells must have that
        // same size.
        if (i == 0) {
            out.width = cell.width * cols;
            out.height = cell.height * rows;
            out.channels = 4;
            out.pixels.assign(size_t(out.width) * out.height * 4, 255);
        }
        int cx = int(i) % cols, cy = int(i) / cols;
        // Index 7 gives column 2, row 1: with cells of 100 x 80 the sheet is 500 wide, and the
        // cell's first row starts at pixel 80 * 500 + 200 = 40200.
        for (int y = 0; y < cell.height; ++y)
            std::memcpy(&out.pixels[(size_t(cy * cell.height + y) * out.width + size_t(cx) * cell.width) * 4],
                        &cell.pixels[size_t(y) * cell.width * 4], size_t(cell.width) * 4);
    }
    return true;
}

}  // namespace vantrel::chars
