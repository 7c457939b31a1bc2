#pragma once
// Binds a renderbuffer for the length of a scope (see gl/ScopedBinding.h for
// the guard's contract).

#include "gl/KnownState.h"
#include "gl/ScopedBinding.h"

#include <GL/glew.h>

namespace ffglex
{

inline void BindRenderbuffer(GLuint renderbuffer)
{
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    NoteInteger(GL_RENDERBUFFER_BINDING, GLint(renderbuffer));
}

using ScopedRenderBufferBinding =
    ScopedBinding<NameBindingPoint<GL_RENDERBUFFER_BINDING, BindRenderbuffer>>;

} // namespace ffglex
