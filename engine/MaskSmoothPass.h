#pragma once

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text; built with kPassVS.
extern const char* const kMaskSmoothFS;

// Temporal smoothing of the blurred field into the next mask field copy.
struct MaskSmoothInputs
{
    GLuint current = 0;  // field work A after the blurs
    GLuint previous = 0; // the current mask field copy
    float amin = 1.0f;
    float warm = 0.0f;
};
void RunMaskSmooth(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
                   const MaskSmoothInputs& in, const ffglex::FrameBuffer& target);

} // namespace nuvfx
