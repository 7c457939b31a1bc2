#pragma once
// Binds a buffer object to a target for the length of a scope.
//
// Caller: any pass, on the host's render thread with its GL context current.
// The buffer bound to the target when the guard was made is bound again when
// the guard ends (destructor or EndScope, whichever comes first; the second
// does nothing). Guards end in the reverse order they were made; for the
// element array target that includes leaving the same vertex array bound.
// The guard owns no GL object.

#include "gl/BindingQuery.h"

#include <GL/glew.h>

namespace ffglex
{

class ScopedBufferBinding
{
public:
    ScopedBufferBinding(GLenum target, GLuint buffer)
        : target_(target), previous_(CurrentBinding(BufferBindingQuery(target)))
    {
        glBindBuffer(target_, buffer);
        bound_ = true;
    }
    virtual ~ScopedBufferBinding() { EndScope(); }
    ScopedBufferBinding(const ScopedBufferBinding&) = delete;
    ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;

    void EndScope()
    {
        if (!bound_) return;
        glBindBuffer(target_, previous_);
        bound_ = false;
    }

private:
    GLenum target_;
    bool bound_ = false;
    GLuint previous_;
};

class ScopedVBOBinding : public ScopedBufferBinding
{
public:
    explicit ScopedVBOBinding(GLuint buffer) : ScopedBufferBinding(GL_ARRAY_BUFFER, buffer) {}
};

class ScopedIBOBinding : public ScopedBufferBinding
{
public:
    explicit ScopedIBOBinding(GLuint buffer) : ScopedBufferBinding(GL_ELEMENT_ARRAY_BUFFER, buffer)
    {
    }
};

class ScopedUBOBinding : public ScopedBufferBinding
{
public:
    explicit ScopedUBOBinding(GLuint buffer) : ScopedBufferBinding(GL_UNIFORM_BUFFER, buffer) {}
};

} // namespace ffglex
