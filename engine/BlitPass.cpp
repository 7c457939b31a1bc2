#include "engine/BlitPass.h"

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

} // namespace nuvfx
