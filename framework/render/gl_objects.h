#pragma once
// Live GL objects of the current device's context: the names made minus the names deleted, per
// kind. Every create and delete call of the process is counted, wherever it is made, so a soak
// can tell a leak from a steady state without each call site keeping books.
namespace fw::gl {

struct LiveObjects {
    long textures = 0;
    long buffers = 0;
    long vertexArrays = 0;
    long framebuffers = 0;
    long renderbuffers = 0;
    long shaders = 0;
    long programs = 0;
    long syncs = 0;

    long total() const {
        return textures + buffers + vertexArrays + framebuffers + renderbuffers + shaders + programs + syncs;
    }
};

// The counts since the current context started (all zero without one). Call on the context's
// thread.
LiveObjects liveObjects();

// The renderer's device started a context, current on this thread: it holds no objects yet.
// The first call puts the counting in front of the GL entry points.
void startCountingObjects();

}  // namespace fw::gl
