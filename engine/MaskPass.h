#pragma once

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text; built with kPassVS.
extern const char* const kMaskFS;

// Mask at the field grid from the source picture. maskMode: 0 alpha, 1 luma
// key, 2 full frame.
struct MaskInputs
{
    GLuint source = 0;
    float maxU = 1.0f, maxV = 1.0f;
    float fieldTexelX = 0.0f, fieldTexelY = 0.0f;
    float maskMode = 0.0f;
    float lumaKey = 0.12f;
};
void RunMask(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const MaskInputs& in,
             const ffglex::FrameBuffer& target);

} // namespace nuvfx
