#pragma once
// The blit: a main pass drawn at reduced size (render scale below 1) into a
// pooled target, stretched over the output.
//
// Caller: the frame pipeline (engine/FramePipeline.cpp), on the host's render
// thread with the instance's GL context current. Once per such frame, after
// the main pass. The pipeline builds the program on the first frame that needs
// it and owns it; src stays the caller's. Draws into the framebuffer and
// viewport the caller bound (the host's). Its program and texture bindings are
// put back afterwards.

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text; built with kPassVS.
extern const char* const kBlitFS;

// Stretches src over the framebuffer and viewport bound by the caller.
void RunBlit(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, GLuint src);

} // namespace nuvfx
