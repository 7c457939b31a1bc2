#pragma once
// Binds a vertex array for the length of a scope (see gl/ScopedBinding.h for
// the guard's contract).

#include "gl/KnownState.h"
#include "gl/ScopedBinding.h"

#include <GL/glew.h>

namespace ffglex
{

inline void BindVertexArray(GLuint vao)
{
    glBindVertexArray(vao);
    NoteInteger(GL_VERTEX_ARRAY_BINDING, GLint(vao));
}

using ScopedVAOBinding = ScopedBinding<NameBindingPoint<GL_VERTEX_ARRAY_BINDING, BindVertexArray>>;

} // namespace ffglex
