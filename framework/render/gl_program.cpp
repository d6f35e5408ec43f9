/*
 * Turns a vertex and a fragment source into a linked program. Each stage is compiled separately,
 * and any failure is logged and answered with 0, after the GL objects made so far are deleted. A
 * GL context must be current.
 */
#include "framework/render/gl_program.h"

#include <epoxy/gl.h>

#include "framework/core/log.h"

namespace fw::gl {
namespace {

GLuint compile(GLenum stage, const char* body, const std::string& defines, const char* what) {
    // GLSL wants the version line first. The pieces are joined as they are, so defines must end in
    // a newline or the body's first line would run into the last define.
    const char* sources[] = {"#version 330 core\n", defines.c_str(), body};
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 3, sources, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        logf(LogLevel::Error, "%s does not compile: %s", what, log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

unsigned buildProgram(const char* vertex, const char* fragment, const std::string& defines,
                      const std::vector<const char*>& feedback, const char* what) {
    GLuint v = compile(GL_VERTEX_SHADER, vertex, defines, what);
    GLuint f = compile(GL_FRAGMENT_SHADER, fragment, defines, what);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // The outputs to capture are read at link time, so they must be set before glLinkProgram.
    if (!feedback.empty())
        glTransformFeedbackVaryings(p, static_cast<GLsizei>(feedback.size()), feedback.data(),
                                    GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(p);
    // An attached shader is only marked here and goes away with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        logf(LogLevel::Error, "%s does not link: %s", what, log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace fw::gl
