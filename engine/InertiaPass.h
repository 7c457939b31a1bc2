#pragma once
// Generic inertia's once-per-frame low-pass: for a render past
// kLargeOutputPixels the main pass reads the displacement from this target
// instead of tapping the physics field at every pixel.
//
// Caller: the frame pipeline (engine/FramePipeline.cpp), on the host's render
// thread with the instance's GL context current. Once per such frame, after
// the physics, with generic inertia on. The pipeline builds the program at GL
// creation (generic inertia only) and owns it and the target; the physics
// texture stays the caller's. The pass binds its program, its textures and its
// target over the target's whole size (engine/PassDraw.h), and puts every
// binding and the viewport back as it found them.

#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text; built with kPassVS.
extern const char* const kInertiaFS;

// Low-passes the newest displacement once per frame into the inertia target.
// aspYX = output height / output width.
void RunInertia(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, GLuint physics,
                float aspYX, const ffglex::FrameBuffer& target);

} // namespace nuvfx
