#pragma once
// The motion reveal: what moved between two stabilised copies, kept with a
// decay, at the stabilised copy's resolution.
//
// Caller: the frame pipeline (engine/FramePipeline.cpp), on the host's render
// thread with the instance's GL context current. Once per frame, after
// stabilisation, with the engine's motion on and Motion_Mode set. The pipeline
// builds the program on the first frame that needs it (a failed build is kept
// until Clean and the frame goes on without) and owns it and the reveal pair;
// the stabilised copies stay the caller's. The pass binds its program, its
// textures and its target over the target's whole size (engine/PassDraw.h),
// and puts every binding and the viewport back as it found them.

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
