#pragma once
// Makes a GL program current for the length of a scope.
//
// Caller: any pass, on the host's render thread with its GL context current.
// The program current when the guard was made is made current again when the guard ends (destructor
// or EndScope, whichever comes first; the second does nothing). Guards end in the reverse order
// they were made. The guard owns no GL object.

#include <GL/glew.h>

namespace ffglex
{

struct ScopedShaderBinding
{
    bool bound = false;
    GLuint previous = 0;

    explicit ScopedShaderBinding(GLuint program)
    {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        previous = static_cast<GLuint>(current);
        glUseProgram(program);
        bound = true;
    }
    ~ScopedShaderBinding() { EndScope(); }
    ScopedShaderBinding(const ScopedShaderBinding&) = delete;
    ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;

    void EndScope()
    {
        if (!bound) return;
        glUseProgram(previous);
        bound = false;
    }
};

} // namespace ffglex
