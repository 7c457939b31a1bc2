#pragma once
// Binds a buffer object to a target for the length of a scope (see
// gl/ScopedBinding.h for the guard's contract). For the element array target
// the guard must end while the same vertex array is bound.

#include "gl/BindingQuery.h"
#include "gl/ScopedBinding.h"

#include <GL/glew.h>

namespace ffglex
{

inline void BindBuffer(GLenum target, GLuint buffer)
{
    glBindBuffer(target, buffer);
    if (const GLenum query = BufferBindingQuery(target)) NoteInteger(query, GLint(buffer));
}

using ScopedBufferBinding = ScopedTargetBinding<TargetBindingPoint<BufferBindingQuery, BindBuffer>>;
using ScopedVBOBinding = ScopedFixedTargetBinding<ScopedBufferBinding, GL_ARRAY_BUFFER>;
using ScopedIBOBinding = ScopedFixedTargetBinding<ScopedBufferBinding, GL_ELEMENT_ARRAY_BUFFER>;
using ScopedUBOBinding = ScopedFixedTargetBinding<ScopedBufferBinding, GL_UNIFORM_BUFFER>;

} // namespace ffglex
