/*
 * Builds shared materials from the class defaults; transparency is decided once from the starting
 * alpha, so a later setAlpha() leaves the transparent flag as it was.
 */
#include "framework/render/material.h"

namespace fw {

std::shared_ptr<Material> Material::toon(vec4 color, float outline, float rim) {
    auto m = std::make_shared<Material>(color);
    m->outlineWidth = outline;
    m->rimStrength = rim;
    m->transparent = color.w < 1.0f;
    return m;
}

std::shared_ptr<Material> Material::unlit(vec4 color) {
    auto m = std::make_shared<Material>(color);
    m->shading = ShadingModel::Unlit;
    m->transparent = color.w < 1.0f;
    return m;
}

}  // namespace fw
