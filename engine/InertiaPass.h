#pragma once

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text; built with kPassVS.
extern const char* const kInertiaFS;

// Low-passes the newest displacement once per frame into the inertia target.
// aspYX = output height / output width.
void RunInertia(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, GLuint physics,
                float aspYX, const ffglex::FrameBuffer& target);

} // namespace nuvfx
