#pragma once
// The mask pass: the person (alpha, luma key or full frame) sampled from the
// frame's source into the field grid, the first of the field passes.
//
// Caller: the frame pipeline (engine/FramePipeline.cpp), on the host's render
// thread with the instance's GL context current. Once per frame, after
// stabilisation. The pipeline builds the program at GL creation and owns it
// and the target; the source texture stays the caller's. The pass binds its
// program, its textures and its target over the target's whole size
// (engine/PassDraw.h), and puts every binding and the viewport back as it
// found them.

#include "engine/EngineParams.h"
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
    float lumaKey = SpecOf(EngineParam::LumaKey).defaultValue;
};
void RunMask(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const MaskInputs& in,
             const ffglex::FrameBuffer& target);

} // namespace nuvfx
