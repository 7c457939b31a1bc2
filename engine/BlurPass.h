#pragma once
// The person field's blurs: the raw mask blurred small and large, what the
// smoothing and the effect read as soft edges.
//
// Caller: the frame pipeline (engine/FramePipeline.cpp), on the host's render
// thread with the instance's GL context current. Once per frame, after the
// mask pass, at the field grid. The pipeline builds the program at GL creation
// and owns it and both work targets. The pass binds its program, its textures
// and its target over the target's whole size (engine/PassDraw.h), and puts
// every binding and the viewport back as it found them.

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text; built with kPassVS.
extern const char* const kBlurFS;

// The two blur passes over the field: a into b horizontally, then b back
// into a vertically. Afterwards a holds mask, small blur, large blur, luma.
void RunBlurs(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
              const ffglex::FrameBuffer& a, const ffglex::FrameBuffer& b);

} // namespace nuvfx
