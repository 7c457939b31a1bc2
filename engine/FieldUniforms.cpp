#include "engine/FieldUniforms.h"

namespace nuvfx
{

void SetFieldUniforms(ffglex::ShaderProgram& program, const FieldUniforms& field)
{
    program.SetInt("inputTexture", 0);
    program.SetVec2("maxUV", field.maxU, field.maxV);
    program.SetInt("maskField", 1);
    program.SetVec2("fieldTexel", 1.0f / static_cast<float>(field.fieldWidth),
                    1.0f / static_cast<float>(field.fieldHeight));
    if (field.engineMotion) program.SetInt("motionField", 3);
    program.SetInt("physField", 5);
}

} // namespace nuvfx
