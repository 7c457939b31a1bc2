#pragma once

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text; built with kPassVS.
extern const char* const kBlitFS;

// Stretches src over the framebuffer and viewport bound by the caller.
void RunBlit(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, GLuint src);

} // namespace nuvfx
