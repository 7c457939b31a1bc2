#pragma once
// Binds a framebuffer for both drawing and reading for the length of a scope
// (see gl/ScopedBinding.h for the guard's contract). With RestorePrevious the
// draw and read framebuffers bound when the guard was made (the host's
// output, usually) are bound again when it ends; with ResetToZero both are
// left at 0 and nothing is read.

#include "gl/BindingQuery.h"
#include "gl/ScopedBinding.h"

#include <GL/glew.h>

#include <cstdint>

namespace ffglex
{

// glBindFramebuffer, noted in the frame's known state.
inline void BindFramebuffer(GLenum target, GLuint fbo)
{
    glBindFramebuffer(target, fbo);
    if (target != GL_READ_FRAMEBUFFER) NoteInteger(GL_DRAW_FRAMEBUFFER_BINDING, GLint(fbo));
    if (target != GL_DRAW_FRAMEBUFFER) NoteInteger(GL_READ_FRAMEBUFFER_BINDING, GLint(fbo));
}

struct FramebufferBindingPoint
{
    struct Value
    {
        GLuint draw = 0;
        GLuint read = 0;
    };
    bool restorePrevious = true;

    Value Current() const
    {
        if (!restorePrevious) return {};
        return {CurrentBinding(GL_DRAW_FRAMEBUFFER_BINDING),
                CurrentBinding(GL_READ_FRAMEBUFFER_BINDING)};
    }
    void Bind(Value value) const
    {
        if (value.draw == value.read)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, value.draw);
        }
        else
        {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, value.draw);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, value.read);
        }
        NoteInteger(GL_DRAW_FRAMEBUFFER_BINDING, GLint(value.draw));
        NoteInteger(GL_READ_FRAMEBUFFER_BINDING, GLint(value.read));
    }
};

struct ScopedFBOBinding : ScopedBinding<FramebufferBindingPoint>
{
    enum RestoreMode : uint32_t
    {
        ResetToZero = 0,
        RestorePrevious = 1,
    };

    // Any mode other than RestorePrevious resets to zero.
    ScopedFBOBinding(GLuint fbo, uint32_t mode)
        : ScopedBinding(FramebufferBindingPoint{mode == RestorePrevious}, {fbo, fbo})
    {
    }
};

} // namespace ffglex
