#pragma once
// Binds a renderbuffer for the length of a scope.
//
// Caller: any pass, on the host's render thread with its GL context current.
// The renderbuffer bound when the guard was made is bound again when the guard ends (destructor or
// EndScope, whichever comes first; the second does nothing). Guards end in the
// reverse order they were made. The guard owns no GL object.

#include <GL/glew.h>

namespace ffglex
{

struct ScopedRenderBufferBinding
{
    bool bound = false;
    GLuint previous = 0;

    explicit ScopedRenderBufferBinding(GLuint name)
    {
        GLint current = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &current);
        previous = static_cast<GLuint>(current);
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        bound = true;
    }
    ~ScopedRenderBufferBinding() { EndScope(); }
    ScopedRenderBufferBinding(const ScopedRenderBufferBinding&) = delete;
    ScopedRenderBufferBinding& operator=(const ScopedRenderBufferBinding&) = delete;

    void EndScope()
    {
        if (!bound) return;
        glBindRenderbuffer(GL_RENDERBUFFER, previous);
        bound = false;
    }
};

} // namespace ffglex
