#include "engine/MaskSmoothPass.h"

#include "engine/PassDraw.h"
#include "gl/ScopedShaderBinding.h"

namespace nuvfx
{

// Same rule as the picture stabilisation, per channel of the field: small
// changes are smoothed over time, large ones pass at once. Both fields have
// one level, read without a level choice.
const char* const kMaskSmoothFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;
void main()
{
    vec4 c = textureLod( curTex, uv, 0.0 );
    vec4 p = textureLod( prevTex, uv, 0.0 );
    vec4 a = clamp( vec4( amin ) + smoothstep( vec4( 0.06 ), vec4( 0.35 ), abs( c - p ) ), 0.0, 1.0 );
    fragColor = warm > 0.5 ? mix( p, c, a ) : c;
}
)";

void RunMaskSmooth(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
                   const MaskSmoothInputs& in, const ffglex::FrameBuffer& target)
{
    ffglex::ScopedShaderBinding use(program.ProgramName());
    program.SetInt("curTex", 0);
    program.SetInt("prevTex", 1);
    program.SetFloat("amin", in.amin);
    program.SetFloat("warm", in.warm);
    TextureBindings textures{{0, in.current}, {1, in.previous}};
    DrawPass(quad, target);
}

} // namespace nuvfx
