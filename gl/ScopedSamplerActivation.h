#pragma once
// Makes a texture unit active for the length of a scope (see
// gl/ScopedBinding.h for the guard's contract). unit: 0-based (0 is
// GL_TEXTURE0). Make it before the texture guards of its unit, so that they
// end while their unit is still active.

#include "gl/KnownState.h"
#include "gl/ScopedBinding.h"

#include <GL/glew.h>

namespace ffglex
{

// unit: GL_TEXTURE0 + n, as GL_ACTIVE_TEXTURE reports it.
inline void ActivateTextureUnit(GLuint unit)
{
    glActiveTexture(unit);
    NoteInteger(GL_ACTIVE_TEXTURE, GLint(unit));
}

struct ScopedSamplerActivation
    : ScopedBinding<NameBindingPoint<GL_ACTIVE_TEXTURE, ActivateTextureUnit>>
{
    explicit ScopedSamplerActivation(GLuint unit) : ScopedBinding(GL_TEXTURE0 + unit) {}
};

} // namespace ffglex
