#pragma once

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text; built with kPassVS.
extern const char* const kStabiliseFS;

// Stabilisation: inputTexture = the host's input (whole texture), prevTex =
// the current stabilised copy, maxU/maxV = the picture's share of the input.
// amin = 1 - keep.
struct StabiliseInputs
{
    GLuint input = 0;
    GLuint previous = 0;
    float maxU = 1.0f, maxV = 1.0f;
    float amin = 1.0f;
    float warm = 0.0f;
};
void RunStabilise(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
                  const StabiliseInputs& in, const ffglex::FrameBuffer& target);

} // namespace nuvfx
