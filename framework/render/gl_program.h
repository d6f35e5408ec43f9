#pragma once
// Builds a GL program from a vertex and a fragment stage. The version line is prepended here, and
// `defines` follow it, so shader sources keep to the GLSL shared by desktop and ES builds.
#include <string>
#include <vector>

namespace fw::gl {

// 0 (and a log line naming `what`) when a stage does not compile or the program does not link.
// `feedback` names transform-feedback outputs, captured interleaved.
unsigned buildProgram(const char* vertex, const char* fragment, const std::string& defines = {},
                      const std::vector<const char*>& feedback = {}, const char* what = "shader");

}  // namespace fw::gl
