#pragma once
// OpenGL 3.3 core entry points. Mesa's libGL exports every core function, so the prototypes
// are linked directly rather than loaded at run time.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

namespace bl::desktop {

// Compiles and links a program from vertex and fragment sources; 0 with `error` filled on
// failure.
GLuint BuildProgram(const char* vertexSrc, const char* fragmentSrc, std::string& error);

}  // namespace bl::desktop
