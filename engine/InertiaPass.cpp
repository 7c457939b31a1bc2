#include "engine/InertiaPass.h"

#include "engine/PassDraw.h"
#include "gl/ScopedShaderBinding.h"

namespace nuvfx
{

// The nine-tap golden-angle disc the main template would otherwise evaluate
// per output pixel, computed once per field texel instead. The disc is round
// in pixels, hence the aspect factor on x.
const char* const kInertiaFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D physTex;
uniform float aspYX;
void main()
{
    vec2 sum = vec2( 0.0 );
    for( int k = 0; k < 9; ++k )
    {
        float angle = 2.39996 * float( k );
        float radius = k == 0 ? 0.0 : 0.04 * sqrt( float( k ) / 8.0 );
        vec2 offset = vec2( cos( angle ) * radius * aspYX, sin( angle ) * radius );
        float weight = k == 0 ? 2.0 : 1.0;
        sum += weight * texture( physTex, clamp( uv + offset, 0.0, 1.0 ) ).ba;
    }
    fragColor = vec4( sum / 10.0, 0.0, 1.0 );
}
)";

void RunInertia(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, GLuint physics,
                float aspYX, const ffglex::FrameBuffer& target)
{
    ffglex::ScopedShaderBinding use(program.ProgramName());
    program.SetInt("physTex", 0);
    program.SetFloat("aspYX", aspYX);
    TextureBindings textures{{0, physics}};
    DrawPass(quad, target);
}

} // namespace nuvfx
