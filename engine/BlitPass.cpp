#include "engine/BlitPass.h"

#include "engine/PassDraw.h"
#include "gl/ScopedShaderBinding.h"

namespace nuvfx
{

// Stretches the reduced-size picture over the whole output; the target's
// linear filtering does the scaling.
const char* const kBlitFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main()
{
    fragColor = texture( src, uv );
}
)";

void RunBlit(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, GLuint src)
{
    ffglex::ScopedShaderBinding use(program.ProgramName());
    program.SetInt("src", 0);
    TextureBindings textures{{0, src}};
    quad.Draw();
}

} // namespace nuvfx
