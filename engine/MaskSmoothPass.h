#pragma once
// The mask smoothing: the blurred field blended over time into the person
// field's next copy (Edge_Smooth sets how much of the old one stays).
//
// Caller: the frame pipeline (engine/FramePipeline.cpp), on the host's render
// thread with the instance's GL context current. Once per frame, after the
// blurs. The pipeline builds the program at GL creation and owns it and the
// field's two copies. The pass binds its program, its textures and its target
// over the target's whole size (engine/PassDraw.h), and puts every binding and
// the viewport back as it found them.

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
