// The sun's shadow map: its fit around the casters, what it holds of each, drawing only what
// changed, and where on screen a receiver can show a shadow.
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "framework/core/log.h"
#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/renderer_impl.h"

namespace fw {

void Renderer::Impl::initShadowMap() {
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kShadowMapSize, kShadowMapSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        logError("shadow map framebuffer is incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The world size of a screen pixel at the casters, for the camera that sees them finest; 0
// when no camera sees them.
float Renderer::Impl::finestPixel(const Bounds& casters, std::uint32_t layers) {
    float best = 0.0f;
    float reach = glm::length(casters.extents());
    for (Camera* c : Camera::allEnabled()) {
        PixelRect vp = c->pixelRect();
        if (!(c->cullingMask & layers) || vp.height <= 0) continue;
        float size = 2.0f * c->orthographicSize / vp.height;
        if (!c->orthographic) {
            float d =
                glm::dot(casters.center() - c->transform().position(), c->transform().forward()) - reach;
            d = std::max(d, c->nearClip);
            size = frustumHeightAt(c->fieldOfView, d) / vp.height;
        }
        if (size > 0.0f && (best == 0.0f || size < best)) best = size;
    }
    return best;
}

// Whether a fit still holds every caster across the light and every receiver along it, and
// is not much larger than wanted.
bool Renderer::Impl::fitHolds(const ShadowFit& f, vec3 dir, float radius) const {
    if (!f.valid || glm::dot(f.dir, dir) < 0.99999f || f.radius > radius * 1.5f || f.radius < radius)
        return false;
    bool ok = true;
    forCorners(f.view, true, [&](vec3 p) {
        ok = ok && std::abs(p.x) <= f.radius && std::abs(p.y) <= f.radius && p.z >= f.nearZ;
    });
    forCorners(f.view, false, [&](vec3 p) { ok = ok && p.z <= f.farZ; });
    return ok;
}

// The sun's shadow map, fitted around every shadow caster. The fit is kept while the casters
// stay inside it, so a character that moves redraws only its own part of the map (and its
// shadow's edges do not crawl from frame to frame).
void Renderer::Impl::renderShadows(Light* sun, RenderStats& stats, bool coarse) {
    shadowActive = false;
    Bounds box;
    bool any = false;
    for (const DrawItem& it : items) {
        if (!it.castShadows) continue;
        if (!any)
            box = it.bounds;
        else {
            box.encapsulate(it.bounds.min);
            box.encapsulate(it.bounds.max);
        }
        any = true;
    }
    if (!sun || sun->shadows == ShadowType::None || !any) {
        fit.valid = false;
        casters.clear();
        return;
    }
    // A change of the side redraws the map whole; the texels beyond a smaller map are
    // cleared with it, so that they never read as an old shadow. A coarse map has a quarter of
    // the side: a moving character's part of it is redrawn every frame, and at half the side
    // that still cost a fifth of a frame while the shadow looks the same under a reduced view.
    const int size = coarse ? kShadowMapSize / 4 : kShadowMapSize;
    const bool resized = size != mapSize;
    mapSize = size;
    vec3 dir = glm::normalize(sun->direction());
    // The map spans the casters, but its texels need not be much finer than half a screen
    // pixel: a far or small character then fills less of it, and redrawing it costs less.
    std::uint32_t layers = 0;
    for (const DrawItem& it : items)
        if (it.castShadows) layers |= 1u << (it.layer & 31);
    float r =
        std::max({glm::length(box.extents()), 0.25f * kShadowMapSize * finestPixel(box, layers), 1e-3f});
    bool refit = !fitHolds(fit, dir, r);
    if (refit) {
        // A little room, so small moves keep the fit.
        fit.radius = r * 1.15f;
        fit.dir = dir;
        vec3 c = box.center();
        vec3 up = std::abs(dir.y) > 0.99f ? vec3(0, 0, 1) : vec3(0, 1, 0);
        fit.view = glm::lookAtLH(c - dir * (2.0f * fit.radius), c, up);
        // Along the light the map reaches every receiver, however far behind the casters.
        float nearZ = fit.radius, farZ = 3.0f * fit.radius;
        forCorners(fit.view, true, [&](vec3 p) { nearZ = std::min(nearZ, p.z); });
        forCorners(fit.view, false, [&](vec3 p) { farZ = std::max(farZ, p.z); });
        fit.nearZ = std::max(nearZ - 0.1f * fit.radius, 1e-3f);
        fit.farZ = farZ + 0.1f * fit.radius;
        fit.valid = true;
    }
    shadowViewProjection =
        glm::orthoLH_NO(-fit.radius, fit.radius, -fit.radius, fit.radius, fit.nearZ, fit.farZ) * fit.view;
    shadowToWorld = glm::inverse(shadowViewProjection);
    // The lookup maps the fit onto the part of the texture in use.
    const float k = float(mapSize) / kShadowMapSize;
    shadowLookup = glm::translate(mat4(1.0f), vec3(k - 1.0f, k - 1.0f, 0.0f)) *
                   glm::scale(mat4(1.0f), vec3(k, k, 1.0f)) * shadowViewProjection;
    shadowExtent = 2.0f * fit.radius;
    shadowActive = true;

    // Each caster's footprint in the map (receivers outside all of them are drawn without
    // the map), and the texels to redraw: where casters that changed were and are now.
    shadowRects.clear();
    for (auto& [source, state] : casters) state.seen = false;
    PixelRect dirty{0, 0, 0, 0};
    auto addDirty = [&](const PixelRect& t) {
        if (isEmpty(t)) return;
        dirty = isEmpty(dirty) ? t : unite(dirty, t);
    };
    const PixelRect whole{0, 0, mapSize, mapSize};
    for (DrawItem& it : items) {
        if (!it.castShadows) continue;
        vec3 c[8];
        corners(it.bounds, c);
        vec4 rect(1e9f, 1e9f, -1e9f, -1e9f);
        for (const vec3& p : c) {
            vec4 q = shadowViewProjection * vec4(p, 1.0f);
            vec2 uv = vec2(q.x, q.y) / q.w * 0.5f + 0.5f;
            rect = vec4(glm::min(vec2(rect.x, rect.y), uv), glm::max(vec2(rect.z, rect.w), uv));
        }
        shadowRects.push_back(rect);
        int x0 = static_cast<int>(std::floor(rect.x * mapSize)) - 2;
        int y0 = static_cast<int>(std::floor(rect.y * mapSize)) - 2;
        int x1 = static_cast<int>(std::ceil(rect.z * mapSize)) + 2;
        int y1 = static_cast<int>(std::ceil(rect.w * mapSize)) + 2;
        it.shadowTexels = intersect({x0, y0, x1 - x0, y1 - y0}, whole);

        std::uint64_t fp = 14695981039346656037ull;
        std::uint64_t version = it.mesh->version();
        bool twoSided = it.material->doubleSided;
        hashBytes(fp, &it.mesh, sizeof it.mesh);
        hashBytes(fp, &version, sizeof version);
        hashBytes(fp, &it.model, sizeof it.model);
        hashBytes(fp, &it.pose, sizeof it.pose);
        hashBytes(fp, &twoSided, sizeof twoSided);
        CasterState& state = casters[it.source];
        if (state.fingerprint != fp || !sameRect(state.texels, it.shadowTexels)) {
            addDirty(state.texels);
            addDirty(it.shadowTexels);
        }
        state = {fp, it.shadowTexels, true};
    }
    for (auto i = casters.begin(); i != casters.end();) {
        if (i->second.seen) {
            ++i;
            continue;
        }
        addDirty(i->second.texels);
        i = casters.erase(i);
    }
    if (refit || resized) dirty = whole;
    if (isEmpty(dirty)) return;  // nothing that casts moved: the map holds
    if (sameRect(dirty, whole))
        mapChangedWhole = true;
    else
        mapChanged = isEmpty(mapChanged) ? dirty : unite(mapChanged, dirty);

    // Only the dirty texels are cleared and drawn into: the map is large, and filling it is
    // much of a frame on a software rasterizer.
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, mapSize, mapSize);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // A whole redraw clears the whole texture, beyond a smaller map too.
    bool partial = !sameRect(dirty, whole);
    if (partial) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(dirty.x, dirty.y, dirty.width, dirty.height);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    glClear(GL_DEPTH_BUFFER_BIT);
    // The winding and depth test are set here, not left from the frame before: the first frame
    // of a context starts from the defaults, and a map drawn then with them holds the casters'
    // far sides, which texels no later redraw reaches would keep.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // left-handed space, as the cameras: outward faces wind clockwise
    glCullFace(GL_BACK);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(depth.id);
    glUniformMatrix4fv(depth.viewProjection, 1, GL_FALSE, glm::value_ptr(shadowViewProjection));
    for (const DrawItem& it : items) {
        if (!it.castShadows || isEmpty(intersect(it.shadowTexels, dirty))) continue;
        if (it.material->doubleSided) glDisable(GL_CULL_FACE);
        setModel(depth, it);
        drawMesh(it, stats);
        stats.shadowCasters++;
        if (it.material->doubleSided) glEnable(GL_CULL_FACE);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SCISSOR_TEST);
}

// Half the soft penumbra in map coordinates: at least a texel and a half, so soft shadows are
// never harder than hard ones.
float Renderer::Impl::softUv(Light* sun) const {
    return sun ? std::max(sun->shadowSoftness * 0.5f / shadowExtent, 1.5f / float(mapSize)) : 0.0f;
}

// Footprint i grown by the widest tap and a texel either side: where its shadow can fall.
vec4 Renderer::Impl::shadowReach(size_t i, Light* sun) const {
    float m = softUv(sun) + 2.0f / float(mapSize);
    return shadowRects[i] + vec4(-m, -m, m, m);
}

// Where the camera can see a shadow on a receiver: for each footprint, the part of the
// receiver's box inside the footprint's column along the light, on screen.
PixelRect Renderer::Impl::shadowScreenRect(const Camera& cam, Light* sun, const Bounds& receiver) const {
    PixelRect vp = cam.pixelRect();
    vec3 box[8];
    corners(receiver, box);
    std::vector<vec3> points;
    for (size_t i = 0; i < shadowRects.size(); ++i) columnPoints(shadowReach(i, sun), receiver, box, points);
    if (points.empty()) return {vp.x, vp.y, 0, 0};
    return screenRect(cam.viewProjectionMatrix(), vp, points.data(), static_cast<int>(points.size()));
}

// The corners of where a column of the map (a rectangle of map coordinates, along the light)
// passes through a receiver's box, in the world.
void Renderer::Impl::columnPoints(vec4 reach, const Bounds& receiver, const vec3 box[8],
                                  std::vector<vec3>& points) const {
    const mat4& toWorld = shadowToWorld;
    vec4 r = reach * 2.0f - 1.0f;
    // The column is a box in the map's clip space, the receiver's box in the world: the
    // corners of their intersection lie where an edge of one passes through the other.
    Bounds column;
    column.min = vec3(r.x, r.y, -1.0f);
    column.max = vec3(r.z, r.w, 1.0f);
    vec3 col[8], inMap[8], colWorld[8];
    corners(column, col);
    for (int k = 0; k < 8; ++k) {
        vec4 q = shadowViewProjection * vec4(box[k], 1.0f);
        inMap[k] = vec3(q) / q.w;
        vec4 w = toWorld * vec4(col[k], 1.0f);
        colWorld[k] = vec3(w) / w.w;
    }
    for (const auto& [a, b] : kBoxEdges) {
        vec3 p0, p1;
        if (clipSegment(inMap[a], inMap[b], column, p0, p1)) {
            vec4 w0 = toWorld * vec4(p0, 1.0f), w1 = toWorld * vec4(p1, 1.0f);
            points.push_back(vec3(w0) / w0.w);
            points.push_back(vec3(w1) / w1.w);
        }
        if (clipSegment(colWorld[a], colWorld[b], receiver, p0, p1)) {
            points.push_back(p0);
            points.push_back(p1);
        }
    }
}

}  // namespace fw
