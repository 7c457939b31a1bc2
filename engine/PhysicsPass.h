#pragma once
// The body physics: a spring that follows the person field, giving the
// velocity and displacement that inertia and debris read.
//
// Caller: the frame pipeline (engine/FramePipeline.cpp), on the host's render
// thread with the instance's GL context current. Once per frame, after the
// field passes. The pipeline builds both programs at GL creation and owns them
// and the pairs (PhysicsPairs, made for the field grid); the mask field stays
// the caller's. The pass binds its program, its textures and its target over
// the target's whole size (engine/PassDraw.h), and puts every binding and the
// viewport back as it found them.

#include "engine/EngineParams.h"
#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment texts; built with kPassVS. The slope pass runs first and the
// physics draw reads its target.
extern const char* const kPhysicsSlopeFS;
extern const char* const kPhysicsFS;

// The physics pair (velocity, displacement) and the spring pair (spring
// velocity, last mask samples) share one index and one warm-up counter.
struct PhysicsPairs
{
    ffglex::FrameBuffer phys[2];
    ffglex::FrameBuffer spring[2];
    GLuint both[2] = {};        // spring [i] and phys [i] as colour 0 and 1 of one framebuffer
    ffglex::FrameBuffer slope;  // this frame's mask gradient and change, float, 1-texel border
    ffglex::FrameBuffer around; // the mask and the body velocity the spread reads, same border
    GLuint slopeBoth = 0;       // slope and around as colour 0 and 1 of one framebuffer
    int index = 0;
    int warmup = 2;

    bool Make(int width, int height); // half-float, cleared; releases first
    void Release();
    bool Exists() const;
    const ffglex::FrameBuffer& Physics() const { return phys[index]; }

private:
    static bool MakeBoth(GLuint& fbo, GLuint colour0, GLuint colour1);
};

// The slope draw (slope and around), then one physics draw into the next
// spring and physics copies, reading the current ones, the slope and around;
// then the flip and the warm-up count-down.
struct PhysicsInputs
{
    GLuint maskField = 0;
    float fieldTexelX = 0.0f, fieldTexelY = 0.0f;
    float dt = 1.0f / 60.0f;
    float inertia = SpecOf(EngineParam::Inertia).defaultValue;
};
void RunPhysics(ffglex::ShaderProgram& program, ffglex::ShaderProgram& slopeProgram,
                const ffglex::ScreenQuad& quad, const PhysicsInputs& in, PhysicsPairs& pairs);

} // namespace nuvfx
