#include "engine/MotionPass.h"

#include "engine/PassDraw.h"
#include "gl/ScopedShaderBinding.h"

namespace nuvfx
{

// Luma change against the previous frame's luma (kept in b), with a history
// in r that diffuses into its neighbours and decays: trails spread and fade,
// they never stick. The history is read at texel centres of its own grid, so
// exact reads clamped to the edge stand in for filtered ones.
const char* const kMotionFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;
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
    float lc = 0.25 * ( lum( texture( inputTexture, pictureCoord( uv + vec2( -o.x, -o.y ) ) ).rgb )
                      + lum( texture( inputTexture, pictureCoord( uv + vec2( o.x, -o.y ) ) ).rgb )
                      + lum( texture( inputTexture, pictureCoord( uv + vec2( -o.x, o.y ) ) ).rgb )
                      + lum( texture( inputTexture, pictureCoord( uv + vec2( o.x, o.y ) ) ).rgb ) );
    ivec2 t = ivec2( gl_FragCoord.xy );
    ivec2 last = textureSize( prevTex, 0 ) - 1;
    vec4 p = texelFetch( prevTex, t, 0 );
    float thr = mix( 0.14, 0.012, sens );
    float raw = smoothstep( thr, 2.5 * thr + 0.02, abs( lc - p.b ) ) * warm;
    float nb = 0.25 * ( texelFetch( prevTex, clamp( t - ivec2( 1, 0 ), ivec2( 0 ), last ), 0 ).r
                      + texelFetch( prevTex, clamp( t + ivec2( 1, 0 ), ivec2( 0 ), last ), 0 ).r
                      + texelFetch( prevTex, clamp( t + ivec2( 0, 1 ), ivec2( 0 ), last ), 0 ).r
                      + texelFetch( prevTex, clamp( t - ivec2( 0, 1 ), ivec2( 0 ), last ), 0 ).r );
    float hist = max( raw, mix( p.r, nb, 0.5 ) * decay );
    fragColor = vec4( hist, raw, lc, 1.0 );
}
)";

void RunMotion(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
               const MotionInputs& in, const ffglex::FrameBuffer& target)
{
    ffglex::ScopedShaderBinding use(program.ProgramName());
    program.SetInt("inputTexture", 0);
    program.SetInt("prevTex", 1);
    program.SetVec2("maxUV", in.maxU, in.maxV);
    program.SetVec2("fieldTexel", in.fieldTexelX, in.fieldTexelY);
    program.SetFloat("sens", in.sens);
    program.SetFloat("decay", in.decay);
    program.SetFloat("warm", in.warm);
    TextureBindings textures{{0, in.source}, {1, in.previous}};
    DrawPass(quad, target);
}

} // namespace nuvfx
