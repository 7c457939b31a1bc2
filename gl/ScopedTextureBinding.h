#pragma once
// Binds a texture to a target of the active texture unit for the length of a
// scope (see gl/ScopedBinding.h for the guard's contract).
//
// The restore goes to whatever unit is active then, so a guard must end while
// the unit it was made on is active again: make the unit's
// ScopedSamplerActivation first and let it end last.

#include "gl/BindingQuery.h"
#include "gl/ScopedBinding.h"

#include <GL/glew.h>

namespace ffglex
{

inline void BindTexture(GLenum target, GLuint texture)
{
    glBindTexture(target, texture);
    if (const GLenum query = TextureBindingQuery(target)) NoteInteger(query, GLint(texture));
}

using ScopedTextureBinding =
    ScopedTargetBinding<TargetBindingPoint<TextureBindingQuery, BindTexture>>;
using Scoped2DTextureBinding = ScopedFixedTargetBinding<ScopedTextureBinding, GL_TEXTURE_2D>;

} // namespace ffglex
