#pragma once
// Binds a vertex array for the length of a scope.
//
// Caller: any pass, on the host's render thread with its GL context current.
// The vertex array bound when the guard was made is bound again when the guard ends (destructor or
// EndScope, whichever comes first; the second does nothing). Guards end in the
// reverse order they were made. The guard owns no GL object.

#include <GL/glew.h>

namespace ffglex
{

struct ScopedVAOBinding
{
    bool bound = false;
    GLuint previous = 0;

    explicit ScopedVAOBinding(GLuint vao)
    {
        GLint current = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &current);
        previous = static_cast<GLuint>(current);
        glBindVertexArray(vao);
        bound = true;
    }
    ~ScopedVAOBinding() { EndScope(); }
    ScopedVAOBinding(const ScopedVAOBinding&) = delete;
    ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;

    void EndScope()
    {
        if (!bound) return;
        glBindVertexArray(previous);
        bound = false;
    }
};

} // namespace ffglex
