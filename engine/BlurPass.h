#pragma once

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text; built with kPassVS.
extern const char* const kBlurFS;

// The two blur passes over the field: a into b horizontally, then b back
// into a vertically. Afterwards a holds mask, small blur, large blur, luma.
void RunBlurs(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
              const ffglex::FrameBuffer& a, const ffglex::FrameBuffer& b);

} // namespace nuvfx
