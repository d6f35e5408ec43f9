#pragma once
// Internal to the renderer: which thread owns the GL context, and deferred deletion of GL
// objects. GL names carry the generation of the context they were made in, so a name from a
// context that is gone is never deleted in (or mistaken for one of) a new one.
#include <vector>

namespace fw {
class Texture;
class RenderTarget;
class Material;
struct PixelRect;
}  // namespace fw

namespace fw::gpu {

enum class Kind { Texture, Buffer, VertexArray, Framebuffer, Renderbuffer };

// A device's context is current on the calling thread.
bool available();
// Generation of the current device's context (0: none).
unsigned generation();
// Deletes now when the name's context is current here, later (next frame) when it is alive on
// another thread, never when its context is gone.
void release(Kind kind, unsigned name, unsigned generation);
// Runs the deferred deletions (renderer, each frame).
void drainReleases();
// The renderer announces its device's context on this thread, or its end.
void deviceStarted();
void deviceStopped();

// Draws `source` as a full quad into `dest`'s framebuffer: replacing (no material) or blended
// through a material. Implemented by the renderer.
void drawTextureInto(Texture& source, RenderTarget& dest, const Material* material,
                     const PixelRect* area = nullptr);

}  // namespace fw::gpu
