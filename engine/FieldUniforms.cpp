/*
 * Points every field-reading program's samplers at the engine's fixed texture units and gives it
 * the picture's share of the input texture and the size of one field texel.
 */
#include "engine/FieldUniforms.h"

#include "engine/MainUnits.h"

namespace nuvfx
{

void SetFieldUniforms(ffglex::ShaderProgram& program, const FieldUniforms& field)
{
    program.SetInt("inputTexture", int(units::kSource));
    program.SetVec2("maxUV", field.maxU, field.maxV);
    program.SetInt("maskField", int(units::kMaskField));
    // The size of one field texel in uv. SetUpFields makes the fields from a grid, so both sides
    // are at least one whenever it succeeded.
    program.SetVec2("fieldTexel", 1.0f / static_cast<float>(field.fieldWidth),
                    1.0f / static_cast<float>(field.fieldHeight));
    if (field.engineMotion) program.SetInt("motionField", int(units::kMotionField));
    program.SetInt("physField", int(units::kPhysics));
}

} // namespace nuvfx
