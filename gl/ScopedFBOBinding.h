#pragma once
// Binds a framebuffer for both drawing and reading for the length of a scope.
//
// Caller: any pass, on the host's render thread with its GL context current.
// With RestorePrevious the draw and read framebuffers bound when the guard was
// made (the host's output, usually) are bound again when the guard ends; with
// ResetToZero both are left at 0. Ends at the destructor or at EndScope,
// whichever comes first. The guard owns no GL object.

#include <GL/glew.h>

#include <cstdint>

namespace ffglex
{

struct ScopedFBOBinding
{
    enum RestoreMode : uint32_t
    {
        ResetToZero = 0,
        RestorePrevious = 1,
    };

    bool bound = false;
    uint32_t restoreMode;
    GLuint previousDraw = 0;
    GLuint previousRead = 0;

    ScopedFBOBinding(GLuint fbo, uint32_t mode) : restoreMode(mode)
    {
        if (restoreMode == RestorePrevious)
        {
            GLint draw = 0, read = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
            previousDraw = static_cast<GLuint>(draw);
            previousRead = static_cast<GLuint>(read);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        bound = true;
    }
    ~ScopedFBOBinding() { EndScope(); }
    ScopedFBOBinding(const ScopedFBOBinding&) = delete;
    ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

    void EndScope()
    {
        if (!bound) return;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, previousDraw);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, previousRead);
        bound = false;
    }
};

} // namespace ffglex
