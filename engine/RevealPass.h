#pragma once

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text; built with kPassVS.
extern const char* const kRevealFS;

// Reveal at the stabilised copy's resolution. texel = 1 / that size;
// thr = 0.14 - 0.11 x Motion_Sens.
struct RevealInputs
{
    GLuint current = 0;  // the new stabilised copy
    GLuint previous = 0; // the previous stabilised copy
    GLuint history = 0;  // the current reveal copy
    float texelX = 0.0f, texelY = 0.0f;
    float thr = 0.074f;
    float decay = 0.0f;
    float warm = 0.0f;
};
void RunReveal(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
               const RevealInputs& in, const ffglex::FrameBuffer& target);

} // namespace nuvfx
