#pragma once

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text; built with kPassVS.
extern const char* const kMotionFS;

// Motion history at the field grid into the next motion copy.
struct MotionInputs
{
    GLuint source = 0;
    GLuint previous = 0; // the current motion copy
    float maxU = 1.0f, maxV = 1.0f;
    float fieldTexelX = 0.0f, fieldTexelY = 0.0f;
    float sens = 0.6f;
    float decay = 0.0f;
    float warm = 0.0f;
};
void RunMotion(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
               const MotionInputs& in, const ffglex::FrameBuffer& target);

} // namespace nuvfx
