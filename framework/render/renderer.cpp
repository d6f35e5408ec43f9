#include "framework/render/renderer.h"

#include <glm/gtc/type_ptr.hpp>

#include "framework/core/log.h"
#include "framework/render/gpu.h"
#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/mesh_renderer.h"
#include "framework/render/renderer_impl.h"
#include "framework/render/texture.h"
#include "framework/render/window.h"
#include "framework/scene/scene.h"

namespace fw {

namespace {

Renderer* gRenderer = nullptr;  // the renderer whose device is current (for texture copies)

}  // namespace

void MeshProgram::build(const char* fragment, const std::string& defines) {
    id = link(shaders::kMeshVertex, fragment, defines);
    auto u = [this](const char* n) { return glGetUniformLocation(id, n); };
    model = u("uModel");
    normalMatrix = u("uNormalMatrix");
    viewProjection = u("uViewProjection");
    shadowViewProjection = u("uShadowViewProjection");
    outline = u("uOutline");
    color = u("uColor");
    texture = u("uTexture");
    shadeColor = u("uShadeColor");
    shadeThreshold = u("uShadeThreshold");
    shadeSoftness = u("uShadeSoftness");
    deepShadeColor = u("uDeepShadeColor");
    deepShadeThreshold = u("uDeepShadeThreshold");
    rimColor = u("uRimColor");
    rimStrength = u("uRimStrength");
    rimPower = u("uRimPower");
    rimSoftness = u("uRimSoftness");
    emissive = u("uEmissive");
    transparent = u("uTransparent");
    lightDirection = u("uLightDirection");
    lightColor = u("uLightColor");
    ambient = u("uAmbient");
    cameraPosition = u("uCameraPosition");
    shadowMap = u("uShadowMap");
    shadowSoftUv = u("uShadowSoftUv");
    shadowBias = u("uShadowBias");
    shadowSlopeBias = u("uShadowSlopeBias");
    shadowNormalOffset = u("uShadowNormalOffset");
    shadowStrength = u("uShadowStrength");
    outlineColor = u("uOutlineColor");
    shadowTaps = u("uShadowTaps");
    glUseProgram(id);
    if (texture >= 0) glUniform1i(texture, 0);
    if (shadowMap >= 0) glUniform1i(shadowMap, 1);
}

MeshProgram& Renderer::Impl::shadingProgram(const Material& m, int shadowMode) {
    int unlit = m.shading == ShadingModel::Unlit ? 1 : 0;
    int textured = m.mainTexture ? 1 : 0;
    int rim = !unlit && m.rimStrength > 0 ? 1 : 0;
    if (unlit) shadowMode = 0;
    MeshProgram& p = shading[unlit][textured][rim][shadowMode];
    if (!p.id) {
        std::string defines = "#define SHADOWS " + std::to_string(shadowMode) + "\n";
        if (unlit) defines += "#define UNLIT 1\n";
        if (textured) defines += "#define TEXTURED 1\n";
        if (rim) defines += "#define RIM 1\n";
        p.build(shaders::kToonFragment, defines);
    }
    return p;
}

void Renderer::Impl::init() {
    outline.build(shaders::kOutlineFragment, "#define SHADOWS 0\n#define DEPTH_ONLY 1\n#define OUTLINE 1\n");
    depth.build(shaders::kDepthFragment, "#define SHADOWS 0\n#define DEPTH_ONLY 1\n");
    initSkinning();
    initPasses();
    initShadowMap();
    initPost();
    white = std::make_unique<Texture2D>(1, 1);
    white->fill(vec4(1.0f));
}

void Renderer::Impl::shutdown() {
    shutdownPost();
    for (auto& a : shading)
        for (auto& b : a)
            for (auto& c : b)
                for (MeshProgram& p : c)
                    if (p.id) glDeleteProgram(p.id);
    glDeleteProgram(outline.id);
    glDeleteProgram(depth.id);
    glDeleteProgram(skinProgram);
    glDeleteProgram(copyProgram);
    glDeleteProgram(stretchProgram);
    glDeleteProgram(glowProgram);
    glDeleteVertexArrays(1, &emptyVao);
    glDeleteBuffers(1, &bonesUbo);
    glDeleteTextures(1, &shadowTex);
    glDeleteFramebuffers(1, &shadowFbo);
    glowA.reset();
    glowB.reset();
    glowC.reset();
    reducedView.reset();
    white.reset();
}

void Renderer::Impl::setFrameUniforms(const MeshProgram& p, const Camera& cam, Light* sun) {
    mat4 vp = cam.viewProjectionMatrix();
    glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, glm::value_ptr(vp));
    glUniformMatrix4fv(p.shadowViewProjection, 1, GL_FALSE, glm::value_ptr(shadowLookup));
    vec3 dir = sun ? glm::normalize(sun->direction()) : vec3(0, -1, 0);
    vec3 lc = sun ? vec3(sun->color) * sun->intensity : vec3(0);
    vec3 amb = sun ? sun->ambientColor : vec3(0.5f);
    glUniform3fv(p.lightDirection, 1, glm::value_ptr(dir));
    glUniform3fv(p.lightColor, 1, glm::value_ptr(lc));
    glUniform3fv(p.ambient, 1, glm::value_ptr(amb));
    vec3 eye = cam.transform().position();
    glUniform3fv(p.cameraPosition, 1, glm::value_ptr(eye));
    // The taps' offsets are in the whole texture's coordinates, of which the map may use a part.
    glUniform1f(p.shadowSoftUv, softUv(sun) * float(mapSize) / kShadowMapSize);
    // Biases in the map's depth units: its depth runs linearly from fit.nearZ to fit.farZ.
    float texel = shadowExtent / float(mapSize);
    float perWorld = 1.0f / std::max(fit.farZ - fit.nearZ, 1e-3f);
    float tapReach = 0.8f * softUv(sun) * shadowExtent;  // the farthest soft tap, world units
    glUniform1f(p.shadowBias, sun ? (std::max(sun->shadowBias, 0.0f) + texel) * perWorld : 0.0f);
    glUniform1f(p.shadowSlopeBias, sun ? (tapReach + 1.5f * texel) * perWorld : 0.0f);
    glUniform1f(p.shadowNormalOffset, 1.5f * texel);
    glUniform1f(p.shadowStrength, sun ? std::clamp(sun->shadowStrength, 0.0f, 1.0f) : 0.0f);
    glUniform1i(p.shadowTaps, sun && sun->shadows == ShadowType::Soft ? 4 : 1);
}

void Renderer::Impl::setMaterial(const MeshProgram& p, const Material& m) {
    glUniform4fv(p.color, 1, glm::value_ptr(m.color));
    if (m.mainTexture) {
        GLuint tex = m.mainTexture->glTexture();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex ? tex : white->glTexture());
    }
    glUniform3fv(p.shadeColor, 1, glm::value_ptr(m.shadeColor));
    glUniform1f(p.shadeThreshold, m.shadeThreshold);
    glUniform1f(p.shadeSoftness, std::max(m.shadeSoftness, 1e-4f));
    glUniform3fv(p.deepShadeColor, 1, glm::value_ptr(m.deepShadeColor));
    glUniform1f(p.deepShadeThreshold, m.deepShadeThreshold);
    glUniform4fv(p.rimColor, 1, glm::value_ptr(m.rimColor));
    glUniform1f(p.rimStrength, m.rimStrength);
    glUniform1f(p.rimPower, std::max(m.rimPower, 0.01f));
    glUniform1f(p.rimSoftness, std::clamp(m.rimSoftness, 0.02f, 1.0f));
    glUniform3fv(p.emissive, 1, glm::value_ptr(m.emissive));
    glUniform1i(p.transparent, m.transparent ? 1 : 0);
}

int Renderer::Impl::shadowModeFor(const Light* sun) const {
    return shadowActive ? (sun->shadows == ShadowType::Soft ? 2 : 1) : 0;
}

// One item with its shading program, whose frame uniforms are set once per camera pass.
void Renderer::Impl::drawShadedItem(const DrawItem& it, int mode, const Camera& cam, Light* sun,
                                    GLuint& current, RenderStats& stats) {
    MeshProgram& p = shadingProgram(*it.material, mode);
    if (p.id != current) {
        glUseProgram(p.id);
        current = p.id;
    }
    if (p.stamp != stamp) {
        setFrameUniforms(p, cam, sun);
        p.stamp = stamp;
    }
    setMaterial(p, *it.material);
    if (it.material->doubleSided) glDisable(GL_CULL_FACE);
    setModel(p, it);
    drawMesh(it, stats);
    if (it.material->doubleSided) glEnable(GL_CULL_FACE);
}

void Renderer::Impl::drawCamera(Camera& cam, unsigned fbo, Light* sun, RenderStats& stats,
                                const PixelRect* limit) {
    PixelRect vp = cam.pixelRect();
    if (vp.width <= 0 || vp.height <= 0) return;
    // What is cleared and drawn: the view, or the part of it to redraw.
    const PixelRect clip = limit ? intersect(*limit, vp) : vp;
    if (isEmpty(clip)) return;
    auto outside = [&](const DrawItem& it) { return limit && isEmpty(intersect(it.viewRect, clip)); };
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(vp.x, vp.y, vp.width, vp.height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(clip.x, clip.y, clip.width, clip.height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    if (cam.clearFlags == CameraClearFlags::SolidColor) {
        vec4 bg = cam.backgroundColor;
        glClearColor(bg.x, bg.y, bg.z, bg.w);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (cam.clearFlags == CameraClearFlags::DepthOnly) {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    stats.cameras++;
    stats.viewPixels += static_cast<long long>(clip.width) * clip.height;

    // This camera's items: layer check, then opaque near to far, transparent far to near.
    std::vector<std::pair<float, const DrawItem*>> opaque, transparent;
    vec3 eye = cam.transform().position();
    vec3 fwd = cam.transform().forward();
    for (const DrawItem& it : items) {
        if (!(cam.cullingMask & (1u << (it.layer & 31)))) continue;
        float d = glm::dot(it.bounds.center() - eye, fwd);
        (it.material->transparent ? transparent : opaque).push_back({d, &it});
    }
    std::stable_sort(opaque.begin(), opaque.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](auto& a, auto& b) { return a.first > b.first; });

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // left-handed space: outward faces wind clockwise on screen
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glActiveTexture(GL_TEXTURE0);

    ++stamp;
    int shadowMode = shadowModeFor(sun);
    mat4 viewProjection = cam.viewProjectionMatrix();
    GLuint current = 0;
    auto draw = [&](const DrawItem& it, int mode) { drawShadedItem(it, mode, cam, sun, current, stats); };
    // Looking the shadow map up is most of a shaded pixel's cost on a software rasterizer, and
    // it cannot skip the lookups per pixel. So a receiver reaching past the shadowed area is
    // drawn in parts: that area with shadows, the bands around it without.
    auto drawShaded = [&](const DrawItem& it) {
        if (outside(it)) return;
        if (!shadowMode || !it.receiveShadows) return draw(it, 0);
        vec3 c[8];
        corners(it.bounds, c);
        PixelRect all = intersect(screenRect(viewProjection, vp, c, 8), clip);
        PixelRect in = intersect(all, shadowScreenRect(cam, sun, it.bounds));
        if (isEmpty(in)) return draw(it, 0);
        if (sameRect(in, all) || it.mesh->gpu().indexCount > kMaxSplitIndices) return draw(it, shadowMode);
        glScissor(in.x, in.y, in.width, in.height);
        draw(it, shadowMode);
        const PixelRect bands[4] = {
            {all.x, all.y, all.width, in.y - all.y},
            {all.x, in.y + in.height, all.width, all.y + all.height - in.y - in.height},
            {all.x, in.y, in.x - all.x, in.height},
            {in.x + in.width, in.y, all.x + all.width - in.x - in.width, in.height}};
        for (const PixelRect& b : bands) {
            if (isEmpty(b)) continue;
            glScissor(b.x, b.y, b.width, b.height);
            draw(it, 0);
        }
        glScissor(clip.x, clip.y, clip.width, clip.height);
    };
    for (auto& [d, it] : opaque) drawShaded(*it);

    // Outlines: the back faces of the pushed-out shell, behind the object's own surface.
    bool anyOutline = false;
    for (auto& [d, it] : opaque) anyOutline |= it->material->outlineWidth > 0;
    if (anyOutline) {
        // Hand the shaded pass to the rasterizer first: a software rasterizer starts on queued
        // draws only at a flush, and the shells are as many triangles again to set up.
        glFlush();
        glUseProgram(outline.id);
        mat4 vpm = cam.viewProjectionMatrix();
        glUniformMatrix4fv(outline.viewProjection, 1, GL_FALSE, glm::value_ptr(vpm));
        glCullFace(GL_FRONT);
        // Widths are pixels of a view whose shorter side is 720, so a video of any size looks
        // like the editor; in clip units a pixel is 2 / the viewport's size on each axis.
        float scale = float(std::min(vp.width, vp.height)) / 720.0f;
        vec2 perPixel(2.0f / float(vp.width), 2.0f / float(vp.height));
        for (auto& [d, it] : opaque) {
            if (it->material->outlineWidth <= 0 || it->mesh->gpu().indexCount == 0 || outside(*it)) continue;
            glUniform2fv(outline.outline, 1, glm::value_ptr(perPixel * (it->material->outlineWidth * scale)));
            glUniform4fv(outline.outlineColor, 1, glm::value_ptr(it->material->outlineColor));
            setModel(outline, *it);
            drawMesh(*it, stats);
        }
        glCullFace(GL_BACK);
    }

    if (!transparent.empty()) {
        current = 0;
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (auto& [d, it] : transparent) drawShaded(*it);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
}

void Renderer::Impl::drawCameraWithEffects(Camera& cam, GraphicsDevice& device, Light* sun,
                                           RenderStats& stats, const PixelRect* limit) {
    RenderTarget* rt = cam.targetTexture.get();
    // Post-processing antialiases the scene in its own buffers and its last pass covers whole
    // pixels, so it goes to the target's resolved image: no samples to store and resolve again.
    if (cam.postProcessing) {
        unsigned fbo = rt ? rt->glResolveFramebuffer() : device.screenFramebuffer();
        if (drawPostProcessed(cam, fbo, rt, sun, stats)) {
            if (rt) rt->markResolvedDrawn();
            return;
        }
    }
    if (rt && cam.clearFlags == CameraClearFlags::SolidColor && !limit) {
        // A clear of the whole target replaces what copying the resolved image into the samples
        // would give them (a copy as costly as a full-screen pass on a software rasterizer).
        const PixelRect vp = cam.pixelRect();
        if (vp.x <= 0 && vp.y <= 0 && vp.x + vp.width >= rt->width() && vp.y + vp.height >= rt->height())
            rt->discardSamples();
    }
    unsigned fbo = rt ? rt->glFramebuffer() : device.screenFramebuffer();
    const int drawsBefore = stats.drawCalls;
    drawCamera(cam, fbo, sun, stats, limit);
    if (cam.glow) applyGlow(cam, fbo, sun, stats, limit);
    // A camera stacked on another that drew nothing left the colour as it was.
    if (rt && (cam.clearFlags == CameraClearFlags::SolidColor || cam.glow || stats.drawCalls != drawsBefore))
        rt->markDrawn();
}
Renderer::Renderer(Engine& engine, std::unique_ptr<GraphicsDevice> device)
    : engine_(engine), device_(std::move(device)), impl_(std::make_unique<Impl>()) {
    impl_->engine = &engine_;
    if (device_) {
        device_->makeCurrent();
        gpu::deviceStarted();
        impl_->init();
        gRenderer = this;
        logf(LogLevel::Info, "renderer: %s (%s)", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
             reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    }
    renderHook_ = engine_.addHook(
        Phase::Render, [this] { renderFrame(); }, 0);
    presentHook_ = engine_.addHook(
        Phase::Present,
        [this] {
            if (device_) device_->present();
        },
        100);
    // A reduced view asked for in a frame that was not drawn is not carried into a later one.
    endFrameHook_ = engine_.addHook(Phase::EndFrame, [this] { reduceRequested_ = false; });
}

Renderer::~Renderer() {
    engine_.removeHook(renderHook_);
    engine_.removeHook(presentHook_);
    engine_.removeHook(endFrameHook_);
    if (device_) {
        device_->makeCurrent();
        impl_->shutdown();
        gpu::deviceStopped();
        if (gRenderer == this) gRenderer = nullptr;
    }
    impl_.reset();
    device_.reset();
}

void Renderer::bindScreen() {
    if (!device_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, device_->screenFramebuffer());
    glViewport(0, 0, device_->screenWidth(), device_->screenHeight());
    glDisable(GL_SCISSOR_TEST);
}

void Renderer::renderCamera(Camera& camera) {
    if (!device_) return;
    Scene* scene = engine_.scene();
    if (!scene) return;
    device_->makeCurrent();
    bindScreen();
    impl_->collect(*scene);
    Light* sun = Light::sun();
    impl_->renderShadows(sun, stats_);
    if (!camera.targetTexture) impl_->overlayAll = true;
    impl_->drawCameraWithEffects(camera, *device_, sun, stats_);
    glUseProgram(0);
    bindScreen();
}

bool Renderer::tracksScreenDrawing(unsigned framebuffer) const {
    return device_ && impl_->overlayTracking && framebuffer == impl_->screenFbo;
}

void Renderer::screenDrawn(const PixelRect& area) {
    impl_->markOverlay(area);
}

// A camera whose view may be drawn reduced: it covers the whole screen with its own clear, and no
// camera after it draws on its depth.
bool Renderer::reducible(const std::vector<Camera*>& cams, size_t i) const {
    const Camera& c = *cams[i];
    if (c.targetTexture || c.clearFlags != CameraClearFlags::SolidColor) return false;
    if (c.rect.x > 0 || c.rect.y > 0 || c.rect.x + c.rect.width < 1 || c.rect.y + c.rect.height < 1)
        return false;
    for (size_t k = i + 1; k < cams.size(); ++k)
        if (!cams[k]->targetTexture && cams[k]->clearFlags == CameraClearFlags::Nothing) return false;
    return true;
}

void Renderer::setPartialRedrawAllowed(bool allowed) {
    impl_->partialRedraw = allowed;
}

float Renderer::reducedViewScale(int width, int height) {
    // The pixels of a 1280x720 view at half scale. A larger screen is usually one of smaller
    // pixels (a phone held upright), and its reduced view costs as much as this one to draw.
    constexpr double kBudget = 640.0 * 360.0;
    const double pixels = std::max(1.0, double(width) * double(height));
    return std::clamp(float(std::sqrt(kBudget / pixels)), 0.25f, kReducedViewScale);
}

void Renderer::renderFrame() {
    stats_ = {};
    impl_->passCount = 0;
    ++impl_->frameNumber;
    impl_->overlayTracking = false;
    if (!device_) return;
    device_->makeCurrent();
    gpu::drainReleases();
    device_->syncSize(engine_);
    Scene* scene = engine_.scene();
    std::vector<Camera*> cams = Camera::allEnabled();
    // Any draw, even the skinning pass that rasterizes nothing, needs a complete framebuffer;
    // a surfaceless context has none until one is bound.
    bindScreen();
    // Keep the screen defined when no camera clears all of it.
    bool covered = false;
    for (Camera* c : cams)
        if (!c->targetTexture && c->clearFlags == CameraClearFlags::SolidColor && c->rect.x <= 0 &&
            c->rect.y <= 0 && c->rect.x + c->rect.width >= 1 && c->rect.y + c->rect.height >= 1)
            covered = true;
    if (!covered) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    const bool reduce = reduceRequested_ && reduceAllowed_;
    reduceRequested_ = false;
    lastViewScale_ = 1.0f;
    if (scene && !cams.empty()) {
        impl_->collect(*scene);
        Light* sun = Light::sun();
        // The shadow map is as coarse as the reduced view only when no camera draws into a
        // target with it.
        bool anyReduced = false, anyTarget = false;
        for (size_t i = 0; i < cams.size(); ++i) {
            anyReduced |= reduce && reducible(cams, i);
            anyTarget |= cams[i]->targetTexture != nullptr;
        }
        impl_->renderShadows(sun, stats_, anyReduced && !anyTarget);
        bool screenDrawn = !covered;
        for (size_t i = 0; i < cams.size(); ++i) {
            Camera& cam = *cams[i];
            if (reduce && reducible(cams, i)) {
                const float scale = reducedViewScale(device_->screenWidth(), device_->screenHeight());
                impl_->drawReduced(cam, *device_, sun, scale, stats_, !screenDrawn);
                lastViewScale_ = scale;
            } else {
                if (!cam.targetTexture) impl_->markCameraOverlay(cam);
                impl_->drawCameraWithEffects(cam, *device_, sun, stats_);
            }
            screenDrawn |= !cam.targetTexture;
        }
    }
    // A reduced frame is followed by a full one, even when nothing changes after it.
    if (lastViewScale_ < 1.0f) engine_.requestRedraw();
    stats_.passes = impl_->passCount;
    glUseProgram(0);
    bindScreen();
    // A software rasterizer starts on queued draws only at a flush: handing it the cameras' now
    // lets it draw them while this thread lays out and queues the UI.
    if (!cams.empty()) glFlush();
}

bool Renderer::readScreenPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) {
    if (!device_) return false;
    width = device_->screenWidth();
    height = device_->screenHeight();
    rgba.resize(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->screenFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    bindScreen();
    return true;
}

Renderer& installRenderer(Engine& engine, std::unique_ptr<GraphicsDevice> device) {
    if (Renderer* r = engine.service<Renderer>()) return *r;
    return engine.provide(std::make_unique<Renderer>(engine, std::move(device)));
}

Renderer& installRenderer(Engine& engine, const std::string& title) {
    if (Renderer* r = engine.service<Renderer>()) return *r;
    return installRenderer(engine, GraphicsDevice::create(engine, engine.mode(), title));
}

Renderer* renderer(Engine& engine) {
    return engine.service<Renderer>();
}

Renderer* screenDrawingTracker(unsigned framebuffer) {
    return gRenderer && gRenderer->tracksScreenDrawing(framebuffer) ? gRenderer : nullptr;
}

void reduceViewThisFrame(Engine& engine) {
    if (Renderer* r = renderer(engine)) r->reduceViewThisFrame();
}

bool graphicsAvailable() {
    return gpu::available();
}

// Texture copies on the GPU (texture.cpp calls this when a device is current).
void gpu::drawTextureInto(Texture& source, RenderTarget& dest, const Material* material,
                          const PixelRect* area) {
    if (gRenderer) gRenderer->drawTexture(source, dest, material, area);
}

}  // namespace fw
