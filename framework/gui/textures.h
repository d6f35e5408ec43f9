#pragma once
// Where UI drawing gets GL textures for pictures: the renderer's textures and render targets.
#include "framework/core/math.h"

namespace fw {
class Texture2D;
class RenderTarget;
namespace gui {

// The GL texture name of a picture (uploading it if needed) and its size in pixels; 0 when it
// has none on this device.
unsigned glTextureOf(Texture2D& texture, vec2& size);
unsigned glTextureOf(RenderTarget& target, vec2& size);

}  // namespace gui
}  // namespace fw
