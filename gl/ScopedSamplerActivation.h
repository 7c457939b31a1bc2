#pragma once
// Makes a texture unit active for the length of a scope.
//
// Caller: any pass, on the host's render thread with its GL context current.
// unit: 0-based (0 is GL_TEXTURE0). The unit active when the guard was made is
// active again when the guard ends (destructor or EndScope, whichever comes
// first). Make it before the texture guards of its unit, so that they end
// while their unit is still active. The guard owns no GL object.

#include <GL/glew.h>

namespace ffglex
{

struct ScopedSamplerActivation
{
    bool bound = false;
    GLenum previous = GL_TEXTURE0;

    explicit ScopedSamplerActivation(GLuint unit)
    {
        GLint current = GL_TEXTURE0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &current);
        previous = static_cast<GLenum>(current);
        glActiveTexture(GL_TEXTURE0 + unit);
        bound = true;
    }
    ~ScopedSamplerActivation() { EndScope(); }
    ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
    ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;

    void EndScope()
    {
        if (!bound) return;
        glActiveTexture(previous);
        bound = false;
    }
};

} // namespace ffglex
