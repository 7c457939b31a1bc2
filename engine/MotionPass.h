#pragma once
// The motion field: where the picture changed, decaying over frames, at the
// field grid.
//
// Caller: the frame pipeline (engine/FramePipeline.cpp), on the host's render
// thread with the instance's GL context current. Once per frame, after the
// mask smoothing, with the engine's motion controls on. The pipeline builds
// the program at GL creation (engine motion only) and owns it and the field's
// two copies; the source stays the caller's. The pass binds its program, its
// textures and its target over the target's whole size (engine/PassDraw.h),
// and puts every binding and the viewport back as it found them.

#include "engine/EngineParams.h"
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
    float sens = SpecOf(EngineParam::MotionSens).defaultValue;
    float decay = 0.0f;
    float warm = 0.0f;
};
void RunMotion(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
               const MotionInputs& in, const ffglex::FrameBuffer& target);

} // namespace nuvfx
