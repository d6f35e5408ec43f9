// Redrawing every keyframe strip of the real editor scene, drawn offscreen: each of the 137
// curves holds a key on each of the 600 frames, and before each timed pass one key of every
// strip's curve moves to another frame (untimed), so all 43 strips are drawn again. The timed
// pass is updateKeyframes() (snapshots, new textures, marks) followed by the upload of the 43
// textures to the device and a finish, as the first frame that shows them would wait for it.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "app/animation/animation_controller.h"
#include "app/ui/ui_handler.h"
#include "content/scenes/editor_scene.h"
#include "framework/anim/curve.h"
#include "framework/core/log.h"
#include "framework/gui/graphic.h"
#include "framework/render/renderer.h"
#include "framework/render/texture.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

float timeOfFrame(int f) {
    return std::round(static_cast<float>(f) / 60.0f * 1000.0f) / 1000.0f;
}

void BM_StripsRedrawAll(benchmark::State& state) {
    fw::discardLog();
    fw::EngineOptions o;
    o.mode = fw::RunMode::Offscreen;
    o.width = 1280;
    o.height = 720;
    fw::Engine engine(o);
    fw::Renderer& renderer = fw::installRenderer(engine);
    vantrel::scenes::registerScenes(engine);
    engine.prefs().setString("loadChar", "Tilbo");
    engine.prefs().setString("firstTime", "yes");
    engine.scenes().load(vantrel::scenes::kEditorSceneName);
    for (int i = 0; i < 3; ++i) engine.step(1.0f / 60.0f);
    fw::Scene* scene = engine.scene();
    auto* anim = scene ? scene->findComponent<vantrel::AnimationController>() : nullptr;
    auto* ui = scene ? scene->findComponent<vantrel::UIHandler>() : nullptr;
    if (!renderer.hasDevice() || !anim || !ui) {
        state.SkipWithError("no offscreen device or no editor scene");
        return;
    }
    std::vector<fw::Keyframe> full;
    for (int f = 1; f <= 600; ++f) full.emplace_back(timeOfFrame(f), 0.25f);
    for (auto* array :
         {&anim->animationCurves_loc_x,   &anim->animationCurves_loc_y,   &anim->animationCurves_loc_z,
          &anim->animationCurves_rot_w,   &anim->animationCurves_rot_x,   &anim->animationCurves_rot_y,
          &anim->animationCurves_rot_z,   &anim->animationCurves_scale_x, &anim->animationCurves_scale_y,
          &anim->animationCurves_scale_z, &anim->camCurves_focal,         &anim->camCurves_loc_x,
          &anim->camCurves_loc_y,         &anim->camCurves_loc_z,         &anim->camCurves_rot_w,
          &anim->camCurves_rot_x,         &anim->camCurves_rot_y,         &anim->camCurves_rot_z,
          &anim->faceCurves_1_w,          &anim->faceCurves_1_x,          &anim->faceCurves_1_y,
          &anim->faceCurves_1_z,          &anim->faceCurves_2_x,          &anim->faceCurves_2_y,
          &anim->faceCurves_2_z})
        for (fw::AnimationCurve* c : *array)
            if (c) c->setKeys(full);
    // The curve each strip shows (any order: every one moves a key).
    std::vector<fw::AnimationCurve*> shown;
    for (auto* array : {&anim->animationCurves_loc_x, &anim->animationCurves_rot_w,
                        &anim->animationCurves_scale_x, &anim->camCurves_loc_x, &anim->camCurves_rot_w,
                        &anim->camCurves_focal, &anim->faceCurves_1_x, &anim->faceCurves_2_x})
        for (fw::AnimationCurve* c : *array) shown.push_back(c);
    std::vector<fw::RawImage*> rows;
    for (auto* r : {&ui->keyframeImages_loc, &ui->keyframeImages_rot, &ui->keyframeImages_scale,
                    &ui->keyframeImages_cam, &ui->keyframeImages_face_1, &ui->keyframeImages_face_2})
        rows.insert(rows.end(), r->begin(), r->end());
    auto uploadAll = [&] {
        for (fw::RawImage* row : rows)
            if (row->texture) row->texture->glTexture();
        glFinish();
    };
    ui->updateKeyframes();
    uploadAll();

    std::vector<double> ms;
    bool out = false;
    size_t redrawn = 0;
    for (auto _ : state) {
        // Frame 300's key goes past the end, then comes back: every later key shifts an index.
        for (fw::AnimationCurve* c : shown) {
            c->removeKey(out ? c->length() - 1 : 299);
            c->addKey(timeOfFrame(out ? 300 : 601), 0.25f);
        }
        out = !out;
        Clock::time_point t0 = Clock::now();
        ui->updateKeyframes();
        uploadAll();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        redrawn = ui->lastRedrawnRows.size();
    }
    state.counters["strips_redraw_all_ms|ms"] = median(ms);
    state.counters["strips_redrawn_rows"] = static_cast<double>(redrawn);
}
BENCHMARK(BM_StripsRedrawAll)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
