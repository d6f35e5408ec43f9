// Rendering the carousel's pictures with our renderer: slide shows of each character in three
// poses and framings, and the character picture on a transparent background.
#include <cmath>
#include <cstring>
#include <string>

#include "content/characters/characters.h"
#include "content/characters/styles.h"
#include "content/scenes/character_pictures.h"
#include "framework/core/files.h"
#include "framework/image/image.h"
#include "framework/render/camera.h"
#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace vantrel::scenes {
namespace {

using fw::vec3;
using fw::vec4;

// Shots: 0 whole figure turned a little, on the left third; 1 the head close up; 2 whole figure
// cheering (hands up), turned the other way, on the right third; 3 the character picture.
void stage(fw::Scene& scene, const std::string& name, int shot, vec4 background) {
    chars::CharacterParts parts = chars::buildCharacter(scene, name);
    if (!parts.root) return;
    fw::Transform& root = parts.root->transform();
    const float yaw[4] = {-25, -10, 30, -12};
    root.rotate(vec3(0, yaw[shot], 0), true);
    float h = parts.height;
    if (parts.bodyMesh)
        for (vec3 p : parts.bodyMesh->positions) h = std::max(h, p.y);
    if (shot == 2) {
        // Hands up: the arms' IK follows the controllers.
        for (const char* hand : {"Right Hand", "Left Hand"})
            if (fw::Transform* c = root.find(hand))
                c->setLocalPosition(c->localPosition() + vec3(0, h * 0.45f, 0));
    }

    fw::Object& sun = scene.createObject("Sun");
    sun.transform().setEulerAngles({40, 25, 0});
    auto& light = sun.addComponent<fw::Light>();
    light.shadows = shot == 3 ? fw::ShadowType::None : fw::ShadowType::Soft;
    light.shadowStrength = 0.45f;
    light.ambientColor = {0.45f, 0.45f, 0.52f};

    if (shot != 3) {
        fw::Object& floor = scene.createObject("Floor");
        floor.transform().setLocalScale({6, 0.01f, 6});
        const chars::Style* st = chars::findStyle(name);
        vec4 ground =
            st ? glm::mix(st->bottom, vec4(0.92f, 0.9f, 0.84f, 1), 0.7f) : vec4(0.9f, 0.88f, 0.8f, 1);
        floor.addComponent<fw::MeshRenderer>(fw::Mesh::cylinder(1.0f, 1.0f, 64), fw::Material::toon(ground))
            .castShadows = false;
    }

    const float fov = 30;
    const float tanHalf = std::tan(fov * 0.5f * 3.14159265f / 180);
    vec3 look{0, h * 0.5f, 0};
    float dist = (h * 0.62f) / tanHalf;
    float side = 0;  // where the figure sits across the picture, in half-widths of the view
    if (shot == 0) side = -0.33f;
    if (shot == 1) look = {0, h * 0.8f, 0}, dist = (h * 0.26f) / tanHalf;
    if (shot == 2) side = 0.33f, dist = (h * 0.72f) / tanHalf;
    if (shot == 3) dist = (h * 0.6f) / tanHalf;
    fw::Object& camObj = scene.createObject("Camera");
    // The camera looks along +Z at the character, which faces -Z.
    vec3 eye = look + vec3(0, h * 0.08f, -dist);
    float aspect =
        float(scene.engine().platform().screenWidth()) / float(scene.engine().platform().screenHeight());
    vec3 shift{-side * dist * tanHalf * aspect, 0, 0};
    camObj.transform().setPosition(eye + shift);
    camObj.transform().setRotation(fw::lookRotation(look - eye));  // shifted sideways, looking straight on
    auto& cam = camObj.addComponent<fw::Camera>();
    cam.fieldOfView = fov;
    cam.nearClip = 0.05f;
    cam.farClip = 60;
    cam.backgroundColor = background;
    cam.cullingMask = ~(1u << chars::kControllerLayer);  // no controllers in the pictures
    cam.isMain = true;
}

bool shoot(fw::Engine& engine, const std::string& name, int shot, vec4 background,
           std::vector<std::uint8_t>& rgba, int& w, int& h) {
    std::string sceneName = "Picture " + name + " " + std::to_string(shot);
    engine.scenes().registerScene(sceneName, [=](fw::Scene& s) { stage(s, name, shot, background); });
    if (!engine.scenes().load(sceneName)) return false;
    engine.step(1.0f / 60);  // poses the skeleton
    engine.step(1.0f / 60);  // and lets the shadows settle
    fw::Renderer* r = fw::renderer(engine);
    return r && r->hasDevice() && r->readScreenPixels(rgba, w, h);
}

// Screen rows run bottom to top, image rows top to bottom.
fw::Bitmap toBitmap(const std::vector<std::uint8_t>& rgba, int w, int h, int channels) {
    fw::Bitmap out;
    out.width = w;
    out.height = h;
    out.channels = channels;
    out.pixels.resize(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                out.pixels[(size_t(y) * w + x) * channels + c] = rgba[(size_t(h - 1 - y) * w + x) * 4 + c];
    return out;
}

bool save(const fw::Bitmap& bmp, const std::string& path, std::string* error) {
    std::vector<std::uint8_t> png;
    if (!fw::image::encodePng(bmp, png, error)) return false;
    if (!fw::files::writeAtomic(path,
                                std::string_view(reinterpret_cast<const char*>(png.data()), png.size()))) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool renderSlides(fw::Engine& engine, std::string_view character, const std::string& dir,
                  std::string* error) {
    const std::string name(character);
    const chars::Style* st = chars::findStyle(name);
    if (!st) {
        if (error) *error = "no character named " + name;
        return false;
    }
    for (int k = 0; k < kSlideCount; ++k) {
        // A sky in the character's colours, a different tint per picture.
        vec4 sky = glm::mix(k == 1 ? st->top : st->accent, vec4(1), 0.55f + 0.1f * float(k));
        sky.w = 1;
        std::vector<std::uint8_t> rgba;
        int w = 0, h = 0;
        if (!shoot(engine, name, k, sky, rgba, w, h)) {
            if (error) *error = "no graphics device";
            return false;
        }
        if (!save(toBitmap(rgba, w, h, 3), fw::files::join(dir, slideFileName(name, k)), error)) return false;
    }
    return true;
}

bool renderPortrait(fw::Engine& engine, std::string_view character, const std::string& dir,
                    std::string* error) {
    const std::string name(character);
    if (!chars::findStyle(name)) {
        if (error) *error = "no character named " + name;
        return false;
    }
    // Drawn on black and on white: where the two differ the background shows through, which
    // gives the alpha of every pixel, edges included.
    std::vector<std::uint8_t> black, white;
    int w = 0, h = 0, w2 = 0, h2 = 0;
    if (!shoot(engine, name, 3, vec4(0, 0, 0, 1), black, w, h) ||
        !shoot(engine, name, 3, vec4(1, 1, 1, 1), white, w2, h2) || w != w2 || h != h2) {
        if (error) *error = "no graphics device";
        return false;
    }
    // Premultiplied first, so that shrinking to half size (which smooths the edges) mixes the
    // colours by their cover.
    std::vector<std::uint8_t> rgba(black.size());
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        int diff = 0;
        for (int c = 0; c < 3; ++c) diff += int(white[i * 4 + c]) - int(black[i * 4 + c]);
        float a = 1.0f - std::clamp(diff / (3.0f * 255.0f), 0.0f, 1.0f);
        if (a < 2.0f / 255) a = 0;  // nothing but background
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = a > 0 ? black[i * 4 + c] : 0;
        rgba[i * 4 + 3] = std::uint8_t(a * 255 + 0.5f);
    }
    fw::Bitmap big = toBitmap(rgba, w, h, 4);
    fw::Bitmap small = fw::image::resizeBilinear(big, kPortraitWidth, kPortraitHeight);
    for (size_t i = 0; i + 3 < small.pixels.size(); i += 4) {
        float a = small.pixels[i + 3] / 255.0f;
        for (int c = 0; c < 3; ++c)
            small.pixels[i + c] =
                a > 0 ? std::uint8_t(std::clamp(small.pixels[i + c] / a, 0.0f, 255.0f) + 0.5f) : 0;
    }
    return save(small, fw::files::join(dir, portraitFileName(name)), error);
}

}  // namespace vantrel::scenes
