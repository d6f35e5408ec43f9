// Passes over a whole view: the glow camera effect, and texture copies.
#include <glm/gtc/type_ptr.hpp>

#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/post_processing.h"
#include "framework/render/renderer_impl.h"
#include "framework/render/texture.h"
#include "framework/scene/object.h"
#include "framework/scene/scene.h"

namespace fw {

void Renderer::Impl::initPasses() {
    copyProgram = link(shaders::kFullscreenVertex, shaders::kCopyFragment);
    copyTint = glGetUniformLocation(copyProgram, "uTint");
    glUseProgram(copyProgram);
    glUniform1i(glGetUniformLocation(copyProgram, "uTexture"), 0);
    stretchProgram = link(shaders::kFullscreenVertex, shaders::kStretchFragment);
    glUseProgram(stretchProgram);
    glUniform1i(glGetUniformLocation(stretchProgram, "uTexture"), 0);
    glowProgram = link(shaders::kFullscreenVertex, shaders::kGlowBlurFragment);
    glowStep = glGetUniformLocation(glowProgram, "uStep");
    glowThreshold = glGetUniformLocation(glowProgram, "uThreshold");
    glUseProgram(glowProgram);
    glUniform1i(glGetUniformLocation(glowProgram, "uTexture"), 0);
    glUseProgram(0);
    glGenVertexArrays(1, &emptyVao);
}

void Renderer::Impl::fullscreen() {
    ++passCount;
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

// What glows: the camera's view of emissive surfaces at quarter size, as lit as on screen;
// every other surface only hides what lies behind it. A bright lit ground must not glow.
// False when no emissive surface is in view.
bool Renderer::Impl::drawGlowSource(Camera& cam, Light* sun, int w, int h, RenderStats& stats) {
    PixelRect vp = cam.pixelRect();
    mat4 viewProjection = cam.viewProjectionMatrix();
    auto seen = [&](const DrawItem& it) { return (cam.cullingMask & (1u << (it.layer & 31))) != 0; };
    auto onScreen = [&](const DrawItem& it) {
        vec3 c[8];
        corners(it.bounds, c);
        return screenRect(viewProjection, vp, c, 8);
    };
    PixelRect glowing{0, 0, 0, 0};
    for (const DrawItem& it : items) {
        if (!seen(it) || !emits(*it.material)) continue;
        PixelRect r = onScreen(it);
        if (!isEmpty(r)) glowing = isEmpty(glowing) ? r : unite(glowing, r);
    }
    if (isEmpty(glowing)) return false;

    glBindFramebuffer(GL_FRAMEBUFFER, glowA->glFramebuffer());
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Only the glowing surfaces' part of the view is drawn.
    float sx = static_cast<float>(w) / vp.width, sy = static_cast<float>(h) / vp.height;
    int x0 = static_cast<int>(std::floor((glowing.x - vp.x) * sx)) - 1;
    int y0 = static_cast<int>(std::floor((glowing.y - vp.y) * sy)) - 1;
    int x1 = static_cast<int>(std::ceil((glowing.x + glowing.width - vp.x) * sx)) + 1;
    int y1 = static_cast<int>(std::ceil((glowing.y + glowing.height - vp.y) * sy)) + 1;
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);

    // Depth of the opaque surfaces that may hide a glowing one.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glUseProgram(depth.id);
    glUniformMatrix4fv(depth.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    for (const DrawItem& it : items) {
        if (!seen(it) || it.material->transparent || emits(*it.material)) continue;
        if (isEmpty(intersect(onScreen(it), glowing))) continue;
        if (it.material->doubleSided) glDisable(GL_CULL_FACE);
        setModel(depth, it);
        drawMesh(it, stats);
        if (it.material->doubleSided) glEnable(GL_CULL_FACE);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    int mode = shadowModeFor(sun);
    GLuint current = 0;
    for (const DrawItem& it : items)
        if (seen(it) && !it.material->transparent && emits(*it.material))
            drawShadedItem(it, mode, cam, sun, current, stats);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    for (const DrawItem& it : items)
        if (seen(it) && it.material->transparent && emits(*it.material))
            drawShadedItem(it, mode, cam, sun, current, stats);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(0);
    return true;
}

// Glow: the glowing surfaces at quarter size, their bright parts blurred and added on top. A
// narrow and a wide blur are added together, so that small parts such as eyes keep a halo
// that shows, while a large glowing area looks as with the wide one alone.
void Renderer::Impl::applyGlow(Camera& cam, unsigned drawFbo, Light* sun, RenderStats& stats,
                               const PixelRect* limit) {
    PixelRect vp = cam.pixelRect();
    if (vp.width < 4 || vp.height < 4) return;
    int w = std::max(1, vp.width / 4), h = std::max(1, vp.height / 4);
    if (!glowA || glowA->width() != w || glowA->height() != h) {
        glowA = std::make_unique<RenderTarget>(w, h, 24, 1);
        glowB = std::make_unique<RenderTarget>(w, h, 0, 1);
        glowC = std::make_unique<RenderTarget>(w, h, 0, 1);
    }
    if (!drawGlowSource(cam, sun, w, h, stats)) return;
    unsigned fboA = glowA->glFramebuffer(), fboB = glowB->glFramebuffer(), fboC = glowC->glFramebuffer();
    GLuint texA = glowA->glTexture(), texB = glowB->glTexture(), texC = glowC->glTexture();
    glUseProgram(glowProgram);
    glViewport(0, 0, w, h);
    glActiveTexture(GL_TEXTURE0);
    float spread = std::max(cam.glowRadius, 0.05f) * 1.5f;
    // Bright pass + horizontal, then vertical (narrow, into A); then a round twice as wide
    // (into C).
    for (int round = 0; round < 2; ++round) {
        glBindFramebuffer(GL_FRAMEBUFFER, fboB);
        glBindTexture(GL_TEXTURE_2D, texA);
        glUniform2f(glowStep, spread * (round + 1) / w, 0.0f);
        glUniform1f(glowThreshold, round == 0 ? std::clamp(cam.glowThreshold, 0.0f, 0.999f) : -1.0f);
        fullscreen();
        glBindFramebuffer(GL_FRAMEBUFFER, round == 0 ? fboA : fboC);
        glBindTexture(GL_TEXTURE_2D, texB);
        glUniform2f(glowStep, 0.0f, spread * (round + 1) / h);
        glUniform1f(glowThreshold, -1.0f);
        fullscreen();
    }
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);  // add light, keep alpha
    glUseProgram(copyProgram);
    glBindFramebuffer(GL_FRAMEBUFFER, fboC);
    glUniform4f(copyTint, 1.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, texA);
    fullscreen();
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
    glViewport(vp.x, vp.y, vp.width, vp.height);
    float k = std::max(cam.glowIntensity, 0.0f) * 0.5f;
    glUniform4f(copyTint, k, k, k, 1.0f);
    glBindTexture(GL_TEXTURE_2D, texC);
    // Added only where the view was redrawn: elsewhere it holds its glow already.
    if (limit) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(limit->x, limit->y, limit->width, limit->height);
    }
    fullscreen();
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

int Renderer::Impl::glowReach(const Camera& cam) {
    // The glow image is a quarter of the view's side; the wide blur takes four taps of twice
    // the spread each way after the narrow one's four taps of the spread, and bilinear
    // filtering reaches a texel further on each side.
    const PixelRect vp = cam.pixelRect();
    const float spread = std::max(cam.glowRadius, 0.05f) * 1.5f;
    const float texels = 12.0f * spread + 2.0f;
    const float perTexel = std::max(float(vp.width) / float(std::max(1, vp.width / 4)),
                                    float(vp.height) / float(std::max(1, vp.height / 4)));
    return static_cast<int>(std::ceil(texels * perTexel)) + 2;
}

// The camera is drawn as if its target were `scale` times the screen (so its outlines and glow
// keep their proportions), then that image is stretched over the screen with bilinear filtering.
// The camera's own target is put back before anything else can see it.
void Renderer::Impl::drawReduced(Camera& cam, GraphicsDevice& device, Light* sun, float scale,
                                 RenderStats& stats, bool screenKept) {
    const int sw = device.screenWidth(), sh = device.screenHeight();
    const int w = std::max(1, static_cast<int>(std::lround(sw * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(sh * scale)));
    if (!reducedView || reducedView->width() != w || reducedView->height() != h) {
        reducedView = std::make_shared<RenderTarget>(w, h, 24, 1);
        reducedState.frame = 0;
    }
    std::shared_ptr<RenderTarget> own = std::move(cam.targetTexture);
    cam.targetTexture = reducedView;
    // A frame after a reduced one redraws only what changed in the view (while a controller is
    // dragged, the character and its shadow), the rest kept from the frame before. The
    // post-processing stack's passes spread pixels over the whole view: it is drawn whole.
    const PixelRect vp = cam.pixelRect();
    PixelRect changed = vp;
    if (!partialRedraw || postProcesses(cam))
        reducedState.frame = 0;
    else
        changed = reducedViewChanges(cam, sun);
    if (sameRect(changed, vp))
        drawCameraWithEffects(cam, device, sun, stats);
    else if (!isEmpty(changed))
        drawCameraWithEffects(cam, device, sun, stats, &changed);
    cam.targetTexture = std::move(own);

    GLuint tex = reducedView->glTexture();
    glBindFramebuffer(GL_FRAMEBUFFER, device.screenFramebuffer());
    glViewport(0, 0, sw, sh);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(stretchProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The screen still holds the last frame's stretch wherever nothing was drawn over it: only
    // the tiles drawn over and those the view's changed part reaches are stretched again.
    const int columns = (sw + kOverlayTile - 1) / kOverlayTile, rows = (sh + kOverlayTile - 1) / kOverlayTile;
    const bool partial = screenKept && !sameRect(changed, vp) && !overlayAll &&
                         overlayFrame + 1 == frameNumber && overlayScreen == glm::ivec2(sw, sh) &&
                         screenFbo == device.screenFramebuffer();
    if (partial) {
        // The tiles drawn over last frame, with those the view's changed part reaches: a screen
        // pixel blends the view's pixels around where it samples.
        if (!isEmpty(changed)) {
            const float kx = float(sw) / float(w), ky = float(sh) / float(h);
            const int pad = static_cast<int>(std::ceil(std::max(kx, ky))) + 1;
            const int x0 = static_cast<int>(std::floor(changed.x * kx)) - pad;
            const int y0 = static_cast<int>(std::floor(changed.y * ky)) - pad;
            const int x1 = static_cast<int>(std::ceil((changed.x + changed.width) * kx)) + pad;
            const int y1 = static_cast<int>(std::ceil((changed.y + changed.height) * ky)) + pad;
            markOverlay({x0, y0, x1 - x0, y1 - y0});
        }
        stretchTiles(overlay, sw, sh);
    } else {
        fullscreen();
    }
    overlay.assign(static_cast<size_t>(columns) * rows, 0);
    overlayColumns = columns;
    overlayRows = rows;
    overlayScreen = glm::ivec2(sw, sh);
    overlayAll = false;
    overlayFrame = frameNumber;
    overlayTracking = true;
    screenFbo = device.screenFramebuffer();
    // The cameras after it start from a cleared depth, as after a full-size draw they clear it.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The stretch is rasterized while the cameras over it are queued.
    glFlush();
}

void Renderer::Impl::markOverlay(const PixelRect& r) {
    if (overlayColumns <= 0 || r.width <= 0 || r.height <= 0) return;
    const int c0 = std::max(0, r.x / kOverlayTile), r0 = std::max(0, r.y / kOverlayTile);
    const int c1 = std::min(overlayColumns - 1, (r.x + r.width - 1) / kOverlayTile);
    const int r1 = std::min(overlayRows - 1, (r.y + r.height - 1) / kOverlayTile);
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x) overlay[static_cast<size_t>(y) * overlayColumns + x] = 1;
}

// A camera drawn on the screen over a reduced view: the pixels its items may cover, or all of
// them when it clears the colour or passes over the whole view.
void Renderer::Impl::markCameraOverlay(Camera& cam) {
    if (!overlayTracking) return;
    const PixelRect vp = cam.pixelRect();
    if (cam.clearFlags == CameraClearFlags::SolidColor || cam.glow || postProcesses(cam)) {
        markOverlay(vp);
        return;
    }
    const mat4 viewProjection = cam.viewProjectionMatrix();
    const float outlineScale = float(std::min(vp.width, vp.height)) / 720.0f;
    for (const DrawItem& it : items) {
        if (!(cam.cullingMask & (1u << (it.layer & 31)))) continue;
        vec3 c[8];
        corners(it.bounds, c);
        const PixelRect r = screenRect(viewProjection, vp, c, 8);
        const float width = it.material->outlineWidth;
        const int pad = width > 0 ? static_cast<int>(std::ceil(width * outlineScale)) + 1 : 0;
        markOverlay({r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad});
    }
}

// The stretch within the marked tiles: a scissored pass per run of tiles in a row, runs that
// repeat in the rows above joined into one.
void Renderer::Impl::stretchTiles(const std::vector<std::uint8_t>& tiles, int sw, int sh) {
    ++passCount;
    glBindVertexArray(emptyVao);
    glEnable(GL_SCISSOR_TEST);
    struct Run {
        int c0, c1, r0, r1;
    };
    std::vector<Run> open, next;
    auto draw = [&](const Run& u) {
        const int x = u.c0 * kOverlayTile, y = u.r0 * kOverlayTile;
        glScissor(x, y, std::min(sw, u.c1 * kOverlayTile) - x, std::min(sh, u.r1 * kOverlayTile) - y);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    for (int r = 0; r <= overlayRows; ++r) {
        next.clear();
        for (int c = 0; r < overlayRows && c < overlayColumns;) {
            if (!tiles[static_cast<size_t>(r) * overlayColumns + c]) {
                ++c;
                continue;
            }
            int e = c;
            while (e < overlayColumns && tiles[static_cast<size_t>(r) * overlayColumns + e]) ++e;
            next.push_back({c, e, r, r + 1});
            c = e;
        }
        for (const Run& u : open) {
            auto same =
                std::find_if(next.begin(), next.end(), [&](Run& n) { return n.c0 == u.c0 && n.c1 == u.c1; });
            if (same != next.end())
                same->r0 = u.r0;
            else
                draw(u);
        }
        std::swap(open, next);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
}

// Whether drawCameraWithEffects takes the camera through the post-processing stack (as
// drawPostProcessed decides): some effect is on, or it sees a lens flare.
bool Renderer::Impl::postProcesses(const Camera& cam) const {
    if (!cam.postProcessing || !post || !engine || cam.clearFlags != CameraClearFlags::SolidColor)
        return false;
    if (postProcessing(*engine).profile.anyEnabled()) return true;
    if (Scene* scene = engine->scene())
        for (LensFlare* f : scene->findComponents<LensFlare>())
            if (seesFlare(cam, *f)) return true;
    return false;
}

PixelRect Renderer::Impl::reducedViewChanges(Camera& cam, Light* sun) {
    ReducedViewState& st = reducedState;
    const PixelRect vp = cam.pixelRect();
    const mat4 viewProjection = cam.viewProjectionMatrix();
    // The camera, the light and the shadow map as the shaders take them.
    std::uint64_t fp = 14695981039346656037ull;
    auto add = [](std::uint64_t& h, const auto& v) { hashBytes(h, &v, sizeof v); };
    const vec3 eye = cam.transform().position();
    add(fp, viewProjection), add(fp, vp), add(fp, eye), add(fp, cam.backgroundColor),
        add(fp, cam.cullingMask);
    add(fp, cam.clearFlags), add(fp, cam.glow), add(fp, cam.glowIntensity), add(fp, cam.glowThreshold);
    add(fp, cam.glowRadius), add(fp, sun), add(fp, shadowActive), add(fp, mapSize), add(fp, shadowLookup);
    add(fp, shadowExtent), add(fp, fit.nearZ), add(fp, fit.farZ);
    if (sun) {
        const vec3 dir = sun->direction();
        add(fp, dir), add(fp, sun->color), add(fp, sun->intensity), add(fp, sun->shadows);
        add(fp, sun->shadowStrength), add(fp, sun->shadowSoftness), add(fp, sun->shadowBias);
        add(fp, sun->ambientColor);
    }
    const bool keep = st.frame != 0 && st.frame + 1 == frameNumber && st.camera == &cam &&
                      st.fingerprint == fp && !mapChangedWhole;
    const PixelRect mapDrawn = mapChanged;
    mapChanged = {0, 0, 0, 0};
    mapChangedWhole = false;
    st.camera = &cam;
    st.frame = frameNumber;
    st.fingerprint = fp;

    PixelRect dirty{0, 0, 0, 0};
    auto addDirty = [&](const PixelRect& r) {
        const PixelRect in = intersect(r, vp);
        if (!isEmpty(in)) dirty = isEmpty(dirty) ? in : unite(dirty, in);
    };
    auto seen = [&](const DrawItem& it) { return (cam.cullingMask & (1u << (it.layer & 31))) != 0; };
    for (auto& [source, state] : st.items) state.seen = false;
    const float outlineScale = float(std::min(vp.width, vp.height)) / 720.0f;
    for (DrawItem& it : items) {
        if (!seen(it)) continue;
        vec3 c[8];
        corners(it.bounds, c);
        PixelRect r = screenRect(viewProjection, vp, c, 8);
        const Material& m = *it.material;
        // The outline's shell reaches past the box by its width on screen.
        const int pad =
            m.outlineWidth > 0 ? static_cast<int>(std::ceil(m.outlineWidth * outlineScale)) + 1 : 0;
        it.viewRect = intersect({r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad}, vp);

        std::uint64_t h = 14695981039346656037ull;
        const Material* mp = &m;
        add(h, it.mesh), add(h, it.mesh->version()), add(h, it.vao), add(h, it.model), add(h, it.pose);
        add(h, it.receiveShadows), add(h, mp), add(h, m.shading), add(h, m.color), add(h, m.shadeColor);
        add(h, m.shadeThreshold), add(h, m.shadeSoftness), add(h, m.deepShadeColor),
            add(h, m.deepShadeThreshold);
        add(h, m.rimColor), add(h, m.rimStrength), add(h, m.rimPower), add(h, m.rimSoftness);
        add(h, m.outlineWidth), add(h, m.outlineColor), add(h, m.emissive), add(h, m.transparent);
        add(h, m.doubleSided);
        if (const Texture* t = m.mainTexture.get()) {
            add(h, t), add(h, t->revision()), add(h, t->filterMode), add(h, t->wrapMode);
            // A render target's image changes with every draw into it.
            if (dynamic_cast<const RenderTarget*>(t)) add(h, frameNumber);
        }
        ViewItemState& state = st.items[it.source];
        if (state.fingerprint != h || !sameRect(state.rect, it.viewRect)) {
            addDirty(state.rect);
            addDirty(it.viewRect);
        }
        state = {h, it.viewRect, true};
    }
    for (auto i = st.items.begin(); i != st.items.end();) {
        if (i->second.seen) {
            ++i;
            continue;
        }
        addDirty(i->second.rect);
        i = st.items.erase(i);
    }
    // Where the map's redrawn texels fall on the receivers, as far as a soft tap and the
    // lookup's offset along the normal reach.
    if (shadowActive && !isEmpty(mapDrawn)) {
        const float k = 1.0f / float(mapSize), reach = softUv(sun) + 3.0f * k;
        const vec4 column = vec4(float(mapDrawn.x) * k - reach, float(mapDrawn.y) * k - reach,
                                 float(mapDrawn.x + mapDrawn.width) * k + reach,
                                 float(mapDrawn.y + mapDrawn.height) * k + reach);
        std::vector<vec3> points;
        for (const DrawItem& it : items) {
            if (!seen(it) || !it.receiveShadows) continue;
            vec3 box[8];
            corners(it.bounds, box);
            points.clear();
            columnPoints(column, it.bounds, box, points);
            if (!points.empty())
                addDirty(
                    intersect(screenRect(viewProjection, vp, points.data(), static_cast<int>(points.size())),
                              it.viewRect));
        }
    }
    if (!keep) return vp;
    if (cam.glow && !isEmpty(dirty)) {
        const int g = glowReach(cam);
        dirty = intersect({dirty.x - g, dirty.y - g, dirty.width + 2 * g, dirty.height + 2 * g}, vp);
    }
    return dirty;
}

void Renderer::drawTexture(Texture& source, RenderTarget& dest, const Material* material,
                           const PixelRect* area) {
    if (!device_) return;
    Impl& im = *impl_;
    // Storage first: making it may bind framebuffers.
    GLuint tex = source.glTexture();
    // A full-target quad covers every sample of every pixel alike: draw the resolved image.
    unsigned fbo = dest.glResolveFramebuffer();
    if (!tex || !fbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, dest.width(), dest.height());
    if (area) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(area->x, area->y, area->width, area->height);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (material) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glUseProgram(im.copyProgram);
    vec4 tint = material ? material->color : vec4(1.0f);
    glUniform4fv(im.copyTint, 1, glm::value_ptr(tint));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    im.fullscreen();
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(0);
    dest.markResolvedDrawn();
    bindScreen();
}

}  // namespace fw
