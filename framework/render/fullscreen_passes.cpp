// Passes over a whole view: the glow camera effect, and texture copies.
#include <glm/gtc/type_ptr.hpp>

#include "framework/render/light.h"
#include "framework/render/material.h"
#include "framework/render/renderer_impl.h"
#include "framework/render/texture.h"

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
void Renderer::Impl::applyGlow(Camera& cam, unsigned drawFbo, Light* sun, RenderStats& stats) {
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
    fullscreen();
    glDisable(GL_BLEND);
}

// The camera is drawn as if its target were `scale` times the screen (so its outlines and glow
// keep their proportions), then that image is stretched over the screen with bilinear filtering.
// The camera's own target is put back before anything else can see it.
void Renderer::Impl::drawReduced(Camera& cam, GraphicsDevice& device, Light* sun, float scale,
                                 RenderStats& stats) {
    const int sw = device.screenWidth(), sh = device.screenHeight();
    const int w = std::max(1, static_cast<int>(std::lround(sw * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(sh * scale)));
    if (!reducedView || reducedView->width() != w || reducedView->height() != h)
        reducedView = std::make_shared<RenderTarget>(w, h, 24, 1);
    std::shared_ptr<RenderTarget> own = std::move(cam.targetTexture);
    cam.targetTexture = reducedView;
    drawCameraWithEffects(cam, device, sun, stats);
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
    fullscreen();
    // The cameras after it start from a cleared depth, as after a full-size draw they clear it.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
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
