#include "engine/BlurPass.h"

#include "engine/PassDraw.h"
#include "gl/ScopedShaderBinding.h"

namespace nuvfx
{

// Separable: the horizontal pass blurs the mask (r) into g and b, the vertical
// pass blurs those on. The wide kernel strides three texels so fifteen taps
// reach about twelve texels of sigma. The field has one level: textureLod
// reads the same values as texture without its level choice. The taps keep
// their filtered reads: exact reads at the texel centres give values a hair
// apart, and the masks' thresholds further on turn that into other pixels.
const char* const kBlurFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;
void main()
{
    // The kernels share the centre and the taps three texels either side,
    // at the very same coordinates: each is read once.
    vec4 c = textureLod( src, uv, 0.0 );
    vec4 l3 = textureLod( src, uv + dir * -3.0, 0.0 );
    vec4 r3 = textureLod( src, uv + dir * 3.0, 0.0 );
    bool hor = passIndex < 0.5;
    float smallSum = 0.0;
    float smallW = 0.0;
    for( int i = -4; i <= 4; ++i )
    {
        float w = exp( -float( i * i ) / 8.0 );
        vec4 s = i == 0 ? c : i == -3 ? l3 : i == 3 ? r3 : textureLod( src, uv + dir * float( i ), 0.0 );
        smallSum += w * ( hor ? s.r : s.g );
        smallW += w;
    }
    float largeSum = 0.0;
    float largeW = 0.0;
    for( int i = -7; i <= 7; ++i )
    {
        float w = exp( -float( i * i ) / 32.0 );
        vec4 s = i == 0 ? c : i == -1 ? l3 : i == 1 ? r3 : textureLod( src, uv + dir * float( i ) * 3.0, 0.0 );
        largeSum += w * ( hor ? s.r : s.b );
        largeW += w;
    }
    fragColor = vec4( c.r, smallSum / smallW, largeSum / largeW, c.a );
}
)";

void RunBlurs(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad,
              const ffglex::FrameBuffer& a, const ffglex::FrameBuffer& b)
{
    ffglex::ScopedShaderBinding use(program.ProgramName());
    program.SetInt("src", 0);
    {
        program.SetVec2("dir", 1.0f / static_cast<float>(a.Width()), 0.0f);
        program.SetFloat("passIndex", 0.0f);
        TextureBindings textures{{0, a.Texture()}};
        DrawPass(quad, b);
    }
    {
        program.SetVec2("dir", 0.0f, 1.0f / static_cast<float>(a.Height()));
        program.SetFloat("passIndex", 1.0f);
        TextureBindings textures{{0, b.Texture()}};
        DrawPass(quad, a);
    }
}

} // namespace nuvfx
