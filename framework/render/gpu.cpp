/*
 * Tracks which thread and which context generation own GL, and deletes GL names only where that is
 * valid. Releases from other threads wait in a mutex-guarded list until drainReleases runs on the
 * context's thread.
 */
#include "framework/render/gpu.h"

#include <epoxy/gl.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "framework/render/gl_objects.h"

namespace fw::gpu {
namespace {

struct Pending {
    Kind kind;
    unsigned name;
    unsigned generation;
};

std::mutex gMutex;
std::vector<Pending> gPending;
std::atomic<unsigned> gGeneration{0};
// Never reset, so a second context gets generation 2 and names from generation 1 no longer match.
std::atomic<unsigned> gCounter{0};
std::thread::id gThread;

void deleteNow(Kind kind, unsigned name) {
    switch (kind) {
        case Kind::Texture:
            glDeleteTextures(1, &name);
            break;
        case Kind::Buffer:
            glDeleteBuffers(1, &name);
            break;
        case Kind::VertexArray:
            glDeleteVertexArrays(1, &name);
            break;
        case Kind::Framebuffer:
            glDeleteFramebuffers(1, &name);
            break;
        case Kind::Renderbuffer:
            glDeleteRenderbuffers(1, &name);
            break;
    }
}

}  // namespace

bool available() {
    unsigned g = gGeneration.load(std::memory_order_acquire);
    return g != 0 && std::this_thread::get_id() == gThread;
}

unsigned generation() {
    return gGeneration.load(std::memory_order_acquire);
}

void release(Kind kind, unsigned name, unsigned generation) {
    if (name == 0 || generation == 0 || generation != gGeneration.load()) return;
    if (available()) {
        deleteNow(kind, name);
        return;
    }
    std::lock_guard lock(gMutex);
    gPending.push_back({kind, name, generation});
}

void drainReleases() {
    if (!available()) return;
    std::vector<Pending> run;
    {
        std::lock_guard lock(gMutex);
        // Swapping empties the list under the lock but leaves the GL calls outside it, so other
        // threads can release meanwhile.
        run.swap(gPending);
    }
    for (const Pending& p : run)
        if (p.generation == generation()) deleteNow(p.kind, p.name);
}

void deviceStarted() {
    // Written before the generation is published, because available() reads the generation first.
    gThread = std::this_thread::get_id();
    gGeneration.store(++gCounter, std::memory_order_release);
    gl::startCountingObjects();
}

void deviceStopped() {
    // Must come before the generation drops to 0, after which nothing would be deleted.
    drainReleases();
    gGeneration.store(0, std::memory_order_release);
    std::lock_guard lock(gMutex);
    gPending.clear();
}

}  // namespace fw::gpu
