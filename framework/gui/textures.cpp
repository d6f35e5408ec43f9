/*
 * Reads a picture's pixel size and GL texture name through one overloaded call for textures and
 * render targets.
 */
#include "framework/gui/textures.h"

#include "framework/render/texture.h"

namespace fw::gui {

unsigned glTextureOf(Texture2D& texture, vec2& size) {
    size = vec2(texture.width(), texture.height());
    return texture.glTexture();
}

unsigned glTextureOf(RenderTarget& target, vec2& size) {
    size = vec2(target.width(), target.height());
    return target.glTexture();
}

}  // namespace fw::gui
