#pragma once
// Makes a GL program current for the length of a scope (see
// gl/ScopedBinding.h for the guard's contract).

#include "gl/KnownState.h"
#include "gl/ScopedBinding.h"

#include <GL/glew.h>

namespace ffglex
{

inline void UseProgram(GLuint program)
{
    glUseProgram(program);
    NoteInteger(GL_CURRENT_PROGRAM, GLint(program));
}

using ScopedShaderBinding = ScopedBinding<NameBindingPoint<GL_CURRENT_PROGRAM, UseProgram>>;

} // namespace ffglex
