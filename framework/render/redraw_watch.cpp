/*
 * Sums up the drawable settings of a scene's components into one 64-bit hash, and registers a
 * check that tells the engine when that hash differs from the one before. The check walks the
 * scene anew on each call, so its cost grows with the number of components. The hash depends on
 * order, so reordering components also counts as a change.
 */
#include "framework/render/redraw_watch.h"

#include "framework/render/camera.h"
#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/mesh.h"
#include "framework/render/mesh_renderer.h"
#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw {
namespace {

void addMaterial(StateHash& h, const Material* m) {
    h.add(m);
    if (!m) return;
    h.add(m->shading).add(m->color).add(m->shadeColor).add(m->shadeThreshold).add(m->shadeSoftness);
    h.add(m->rimColor).add(m->rimStrength).add(m->rimPower).add(m->outlineWidth).add(m->outlineColor);
    h.add(m->emissive).add(m->transparent).add(m->doubleSided).add(m->castShadows).add(m->receiveShadows);
    h.add(m->mainTexture.get());
}

// The address catches a swapped mesh, the version an edit within the same one. A null mesh still
// feeds its zero bytes in, so clearing the field changes the sum.
void addMesh(StateHash& h, const Mesh* m) {
    h.add(m);
    if (m) h.add(m->version());
}

std::uint64_t drawnState(const Scene& scene) {
    StateHash h;
    for (const Component* c : scene.components()) {
        if (auto* cam = dynamic_cast<const Camera*>(c)) {
            h.add(cam->fieldOfView).add(cam->orthographic).add(cam->orthographicSize).add(cam->nearClip);
            h.add(cam->farClip)
                .add(cam->depth)
                .add(cam->cullingMask)
                .add(cam->clearFlags)
                .add(cam->backgroundColor);
            h.add(cam->rect.x).add(cam->rect.y).add(cam->rect.width).add(cam->rect.height);
            h.add(cam->targetTexture.get()).add(cam->isMain).add(cam->glow).add(cam->glowIntensity);
            h.add(cam->glowThreshold).add(cam->glowRadius);
        } else if (auto* l = dynamic_cast<const Light*>(c)) {
            h.add(l->type).add(l->color).add(l->intensity).add(l->shadows).add(l->shadowStrength);
            h.add(l->shadowBias).add(l->shadowSoftness);
        } else if (auto* r = dynamic_cast<const MeshRenderer*>(c)) {
            addMesh(h, r->mesh.get());
            addMaterial(h, r->material.get());
            h.add(r->visible).add(r->castShadows).add(r->receiveShadows);
        } else if (auto* s = dynamic_cast<const SkinnedMeshRenderer*>(c)) {
            addMesh(h, s->mesh.get());
            addMaterial(h, s->material.get());
            // The count goes in ahead of the bones to mark where this list ends. Bones count by
            // address: replacing one changes the sum, moving one does not.
            h.add(s->visible).add(s->castShadows).add(s->receiveShadows).add(s->bones.size());
            for (const Transform* b : s->bones) h.add(b);
        }
    }
    return h.value();
}

// Its presence as an engine service marks the engine as already watched.
struct DrawnStateWatch {
    int check = 0;
};

}  // namespace

void watchDrawnState(Engine& engine) {
    if (engine.service<DrawnStateWatch>()) return;
    auto& watch = engine.provide(std::make_unique<DrawnStateWatch>());
    Engine* e = &engine;
    watch.check = engine.addRedrawCheck([e, last = std::uint64_t(0)]() mutable {
        Scene* s = e->scene();
        // No scene gives 0, equal to the starting value, so nothing is reported until a scene
        // appears.
        std::uint64_t now = s ? drawnState(*s) : 0;
        bool changed = now != last;
        last = now;
        return changed;
    });
}

}  // namespace fw
