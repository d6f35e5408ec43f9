/*
 * Finds the sun by searching the current scene afresh on each call; without an engine, scene or
 * match it gives null.
 */
#include "framework/render/light.h"

#include "framework/scene/engine.h"
#include "framework/scene/scene.h"

namespace fw {

Light* Light::sun() {
    if (!Engine::exists() || !Engine::current().scene()) return nullptr;
    for (Light* l : Engine::current().scene()->findComponents<Light>())
        if (l->type == LightType::Directional) return l;
    return nullptr;
}

}  // namespace fw
