#include "framework/gui/textures.h"

namespace fw::gui {

// Pictures draw as their colour until the renderer's texture types are wired in here.
unsigned glTextureOf(Texture2D&, vec2& size) {
    size = vec2(0);
    return 0;
}

unsigned glTextureOf(RenderTarget&, vec2& size) {
    size = vec2(0);
    return 0;
}

}  // namespace fw::gui
