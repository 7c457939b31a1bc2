#include "engine/RevealPass.h"

#include "engine/PassDraw.h"
#include "gl/ScopedShaderBinding.h"

namespace nuvfx
{

// A texel counts as moving only when most of its 3x3 neighbourhood changed:
// one noisy texel never reveals, a moving region does. The old reveal is
// spread a little and decays so trails fade instead of sticking.
const char* const kRevealFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;
float lum( vec3 c ) { return dot( c, vec3( 0.299, 0.587, 0.114 ) ); }
float rawAt( vec2 q )
{
    vec4 cur = texture( curTex, q );
    vec4 prev = texture( prevTex, q );
    float d = max( abs( lum( cur.rgb ) - lum( prev.rgb ) ), 0.8 * abs( cur.a - prev.a ) );
    return d >= thr ? 1.0 : 0.0;
}
void main()
{
    float n = 0.0;
    for( int j = -1; j <= 1; ++j )
        for( int i = -1; i <= 1; ++i )
            n += rawAt( uv + vec2( float( i ), float( j ) ) * texel );
    float raw = smoothstep( 2.5, 5.0, n ) * warm;
    float hb = 0.5 * texture( histTex, uv ).r
             + 0.125 * ( texture( histTex, uv + vec2( 2.0 * texel.x, 0.0 ) ).r
                       + texture( histTex, uv - vec2( 2.0 * texel.x, 0.0 ) ).r
                       + texture( histTex, uv + vec2( 0.0, 2.0 * texel.y ) ).r
                       + texture( histTex, uv - vec2( 0.0, 2.0 * texel.y ) ).r );
    float h = max( raw, hb * decay );
    fragColor = vec4( h, raw, 0.0, 1.0 );
}
)";

void RunReveal(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
               const RevealInputs& in, const ffglex::FrameBuffer& target)
{
    ffglex::ScopedShaderBinding use(program.ProgramName());
    program.SetInt("curTex", 0);
    program.SetInt("prevTex", 1);
    program.SetInt("histTex", 2);
    program.SetVec2("texel", in.texelX, in.texelY);
    program.SetFloat("thr", in.thr);
    program.SetFloat("decay", in.decay);
    program.SetFloat("warm", in.warm);
    TextureBindings textures{{0, in.current}, {1, in.previous}, {2, in.history}};
    DrawPass(quad, target);
}

} // namespace nuvfx
