#pragma once
// The uniforms every program that reads the engine's fields shares: the
// pre-pass, the tables pass, the state passes and the main pass. The frame
// pipeline sets them through this before each of those draws, and the effect's
// frame tests call the same function, so a test frame is wired as a real one.
//
// Caller: the render thread with the instance's context current and `program`
// in use. The samplers point at fixed units: inputTexture 0, maskField 1,
// motionField 3 (only with the engine's motion on), physField 5. Binding the
// textures on those units is the caller's.

#include "gl/ShaderProgram.h"

namespace nuvfx
{

struct FieldUniforms
{
    float maxU = 1.0f, maxV = 1.0f;      // the picture's share of the input texture
    int fieldWidth = 1, fieldHeight = 1; // the person field's size in texels
    bool engineMotion = false;           // the effect reads the motion field
};

void SetFieldUniforms(ffglex::ShaderProgram& program, const FieldUniforms& field);

} // namespace nuvfx
