#include "engine/StabilisePass.h"

#include "engine/PassDraw.h"
#include "gl/ScopedShaderBinding.h"

namespace nuvfx
{

// Alpha edges from a keyer flicker from frame to frame; small alpha changes are
// smoothed over time, large ones (a real movement) pass at once. Colour is
// carried un-premultiplied so a fading edge keeps its colour instead of
// darkening towards black.
//
// The copy covers the whole input texture, but only the picture (the lower-left
// maxUV part) is read: the texels beyond it repeat the picture's edge. A host's
// larger allocation may hold anything there, and every later pass reads this
// copy with filtering and neighbourhoods that reach across the picture's edge.
const char* const kStabiliseFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform float amin;
uniform float warm;
void main()
{
    vec2 h = 0.5 / vec2( max( textureSize( inputTexture, 0 ), ivec2( 1 ) ) );
    vec4 c = texture( inputTexture, clamp( uv, h, max( maxUV - h, h ) ) );
    vec4 p = texture( prevTex, uv );
    float k = clamp( amin + smoothstep( 0.1, 0.45, abs( c.a - p.a ) ), 0.0, 1.0 );
    float as = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;
    vec3 rgb = vec3( 0.0 );
    if( c.a > 0.02 )
        rgb = c.rgb / c.a;
    else if( p.a > 0.001 )
        rgb = p.rgb / p.a;
    fragColor = vec4( rgb * as, as );
}
)";

void RunStabilise(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
                  const StabiliseInputs& in, const ffglex::FrameBuffer& target)
{
    ffglex::ScopedShaderBinding use(program.ProgramName());
    program.SetInt("inputTexture", 0);
    program.SetInt("prevTex", 1);
    program.SetVec2("maxUV", in.maxU, in.maxV);
    program.SetFloat("amin", in.amin);
    program.SetFloat("warm", in.warm);
    TextureBindings textures{{0, in.input}, {1, in.previous}};
    DrawPass(quad, target);
}

} // namespace nuvfx
