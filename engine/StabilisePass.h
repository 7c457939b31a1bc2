#pragma once
// Stabilisation: the host's input blended over the previous stabilised copy,
// so the fields and the reveal read a picture without single-frame flicker.
//
// Caller: the frame pipeline (engine/FramePipeline.cpp), on the host's render
// thread with the instance's GL context current. Once per frame, first of the
// passes (after the person matte), when Edge_Smooth or the reveal is on. The
// pipeline builds the program at GL creation and owns it and the stabilised
// pair; the input stays the host's. The pass binds its program, its textures
// and its target over the target's whole size (engine/PassDraw.h), and puts
// every binding and the viewport back as it found them.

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
