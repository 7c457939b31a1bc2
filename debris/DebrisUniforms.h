#pragma once
// The uniforms of the four debris passes. The debris driver sets them each
// frame through these, and the shader probes call the same functions, so a
// probe draws each pass exactly as a frame does.
//
// Caller: the render thread with the instance's context current and
// `program` in use (built from the matching text in DebrisShaders.h). Each
// function points the pass's samplers at fixed units, listed with it; binding
// the textures on those units is the caller's.

#include "debris/Debris.h"
#include "debris/Materials.h"
#include "gl/ShaderProgram.h"

namespace nuvfx
{

// The simulation: fxTex 0, s0Tex 1, s1Tex 2, s2Tex 3, physTex 4, fieldTex 5,
// motionTex 6, s3Tex 7. The controls and material come from `frame`; the
// stage uniform is set per draw by the caller.
void SetDebrisSimUniforms(ffglex::ShaderProgram& program, const DebrisFrame& frame, float seed,
                          float aspect);

// The atlas: fxTex 0, prevAtlas 1, s0Tex 2, s2Tex 3.
void SetDebrisAtlasUniforms(ffglex::ShaderProgram& program, float aspect);

// The bounds pass: s0Tex .. s3Tex on 0 .. 3.
void SetDebrisBoundsUniforms(ffglex::ShaderProgram& program, const DebrisMaterial& m, float lastDt,
                             float aspect);

// The tiles pass, `width` x `height` the render size: boundsTex 0.
void SetDebrisTilesUniforms(ffglex::ShaderProgram& program, float aspect, int width, int height);

// The render pass: fxTex 0, atlasTex 1, s0Tex .. s3Tex on 2 .. 5, boundsTex 6,
// tilesTex 7. A program built for one material shape has no mShape uniform;
// setting it there does nothing.
void SetDebrisRenderUniforms(ffglex::ShaderProgram& program, const DebrisMaterial& m, float lastDt,
                             float aspect, float ptime, int width, int height);

} // namespace nuvfx
