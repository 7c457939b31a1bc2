#include "engine/MaskPass.h"

#include "engine/PassDraw.h"
#include "gl/ScopedShaderBinding.h"

namespace nuvfx
{

// One field texel averages a 2x2 patch of the picture around its centre, so
// the field does not alias when the input is much larger than the grid. Taps
// never reach beyond the picture: a host's larger allocation may hold anything
// there, and it would show up as a person along the edges.
const char* const kMaskFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;
float lum( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }
// Picture point p in the input, stopped at the centres of the picture's
// outer texels so nothing beyond the picture is filtered in.
vec2 pictureCoord( vec2 p )
{
    vec2 h = 0.5 / vec2( max( textureSize( inputTexture, 0 ), ivec2( 1 ) ) );
    return clamp( clamp( p, 0.0, 1.0 ) * maxUV, h, max( maxUV - h, h ) );
}
void main()
{
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4]( vec2( -o.x, -o.y ), vec2( o.x, -o.y ), vec2( -o.x, o.y ), vec2( o.x, o.y ) );
    int mode = int( maskMode + 0.5 );
    float m = 0.0;
    float l = 0.0;
    for( int t = 0; t < 4; ++t )
    {
        vec4 c = texture( inputTexture, pictureCoord( uv + taps[t] ) );
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
        float y = lum( s );
        float mm;
        if( mode == 0 )
            mm = c.a;
        else if( mode == 1 )
            mm = smoothstep( lumaKey - 0.04, lumaKey + 0.04, y ) * ( c.a >= 1e-4 ? 1.0 : 0.0 );
        else
            mm = 1.0;
        m += mm;
        l += y * c.a;
    }
    fragColor = vec4( m / 4.0, 0.0, 0.0, l / 4.0 );
}
)";

void RunMask(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, const MaskInputs& in,
             const ffglex::FrameBuffer& target)
{
    ffglex::ScopedShaderBinding use(program.ProgramName());
    program.SetInt("inputTexture", 0);
    program.SetVec2("maxUV", in.maxU, in.maxV);
    program.SetVec2("fieldTexel", in.fieldTexelX, in.fieldTexelY);
    program.SetFloat("maskMode", in.maskMode);
    program.SetFloat("lumaKey", in.lumaKey);
    TextureBindings textures{{0, in.source}};
    DrawPass(quad, target);
}

} // namespace nuvfx
