// The GL loader calls every entry point through a global pointer of its own. Once the real
// functions are resolved, the create and delete pointers are pointed at small functions here
// that note the names and call on: one extra call per create or delete, nothing per draw.
#include "framework/render/gl_objects.h"

#include <epoxy/gl.h>

#include <type_traits>
#include <unordered_set>

#include "framework/render/gpu.h"

namespace fw::gl {
namespace {

enum Kind { kTexture, kBuffer, kVertexArray, kFramebuffer, kRenderbuffer, kShader, kProgram, kKinds };

// Names, not a count: a name deleted twice, or one that was never made, must not count twice.
std::unordered_set<GLuint> gLive[kKinds];
std::unordered_set<GLsync> gSyncs;

void made(Kind k, GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; names && i < n; ++i)
        if (names[i]) gLive[k].insert(names[i]);
}

void gone(Kind k, GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; names && i < n; ++i) gLive[k].erase(names[i]);
}

template <class Var>
using Entry = std::remove_pointer_t<Var>;

// glGen* and glDelete* of one kind. The loader resolves a pointer on its first call, so each is
// called once with nothing to do before its real function is taken.
template <Kind K, auto* Gen, auto* Del>
struct Names {
    static inline Entry<decltype(Gen)> realGen = nullptr;
    static inline Entry<decltype(Del)> realDel = nullptr;
    static void APIENTRY gen(GLsizei n, GLuint* names) {
        realGen(n, names);
        made(K, n, names);
    }
    static void APIENTRY del(GLsizei n, const GLuint* names) {
        gone(K, n, names);
        realDel(n, names);
    }
    static void install() {
        GLuint none = 0;
        (*Gen)(0, &none);
        (*Del)(0, &none);
        realGen = *Gen;
        realDel = *Del;
        *Gen = gen;
        *Del = del;
    }
};

using Textures = Names<kTexture, &epoxy_glGenTextures, &epoxy_glDeleteTextures>;
using Buffers = Names<kBuffer, &epoxy_glGenBuffers, &epoxy_glDeleteBuffers>;
using VertexArrays = Names<kVertexArray, &epoxy_glGenVertexArrays, &epoxy_glDeleteVertexArrays>;
using Framebuffers = Names<kFramebuffer, &epoxy_glGenFramebuffers, &epoxy_glDeleteFramebuffers>;
using Renderbuffers = Names<kRenderbuffer, &epoxy_glGenRenderbuffers, &epoxy_glDeleteRenderbuffers>;

Entry<decltype(&epoxy_glCreateShader)> realCreateShader = nullptr;
Entry<decltype(&epoxy_glDeleteShader)> realDeleteShader = nullptr;
Entry<decltype(&epoxy_glCreateProgram)> realCreateProgram = nullptr;
Entry<decltype(&epoxy_glDeleteProgram)> realDeleteProgram = nullptr;
Entry<decltype(&epoxy_glFenceSync)> realFenceSync = nullptr;
Entry<decltype(&epoxy_glDeleteSync)> realDeleteSync = nullptr;

GLuint APIENTRY createShader(GLenum stage) {
    GLuint s = realCreateShader(stage);
    made(kShader, 1, &s);
    return s;
}
void APIENTRY deleteShader(GLuint s) {
    gone(kShader, 1, &s);
    realDeleteShader(s);
}
GLuint APIENTRY createProgram() {
    GLuint p = realCreateProgram();
    made(kProgram, 1, &p);
    return p;
}
void APIENTRY deleteProgram(GLuint p) {
    gone(kProgram, 1, &p);
    realDeleteProgram(p);
}
GLsync APIENTRY fenceSync(GLenum condition, GLbitfield flags) {
    GLsync s = realFenceSync(condition, flags);
    if (s) gSyncs.insert(s);
    return s;
}
void APIENTRY deleteSync(GLsync s) {
    gSyncs.erase(s);
    realDeleteSync(s);
}

void install() {
    Textures::install();
    Buffers::install();
    VertexArrays::install();
    Framebuffers::install();
    Renderbuffers::install();
    // These have no call that makes nothing: one object each is made and deleted to resolve them.
    epoxy_glDeleteShader(epoxy_glCreateShader(GL_VERTEX_SHADER));
    epoxy_glDeleteProgram(epoxy_glCreateProgram());
    epoxy_glDeleteSync(epoxy_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    realCreateShader = epoxy_glCreateShader;
    realDeleteShader = epoxy_glDeleteShader;
    realCreateProgram = epoxy_glCreateProgram;
    realDeleteProgram = epoxy_glDeleteProgram;
    realFenceSync = epoxy_glFenceSync;
    realDeleteSync = epoxy_glDeleteSync;
    epoxy_glCreateShader = createShader;
    epoxy_glDeleteShader = deleteShader;
    epoxy_glCreateProgram = createProgram;
    epoxy_glDeleteProgram = deleteProgram;
    epoxy_glFenceSync = fenceSync;
    epoxy_glDeleteSync = deleteSync;
}

}  // namespace

void startCountingObjects() {
    // The loader's pointers are global to the process, so they are taken over once; every
    // context after the first starts from empty books.
    static const bool installed = (install(), true);
    (void)installed;
    for (auto& names : gLive) names.clear();
    gSyncs.clear();
}

LiveObjects liveObjects() {
    LiveObjects o;
    if (!gpu::available()) return o;
    auto n = [](Kind k) { return static_cast<long>(gLive[k].size()); };
    o.textures = n(kTexture);
    o.buffers = n(kBuffer);
    o.vertexArrays = n(kVertexArray);
    o.framebuffers = n(kFramebuffer);
    o.renderbuffers = n(kRenderbuffer);
    o.shaders = n(kShader);
    o.programs = n(kProgram);
    o.syncs = static_cast<long>(gSyncs.size());
    return o;
}

}  // namespace fw::gl
