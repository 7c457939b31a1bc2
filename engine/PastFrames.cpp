#include "engine/PastFrames.h"

namespace nuvfx
{

// A past frame holds exactly the visible picture, so it is read with plain
// 0..1 coordinates later.
const char* const kCopyFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
void main()
{
    fragColor = texture( inputTexture, uv * maxUV );
}
)";

} // namespace nuvfx
