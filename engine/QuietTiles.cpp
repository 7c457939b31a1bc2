#include "engine/QuietTiles.h"

#include <algorithm>
#include <cmath>

namespace nuvfx
{

Size QuietTileGrid(int width, int height)
{
    return {std::max(1, (width + kQuietTilePixels - 1) / kQuietTilePixels),
            std::max(1, (height + kQuietTilePixels - 1) / kQuietTilePixels)};
}

float QuietTileMargin(bool genericInertia, float inertia)
{
    // The slack covers the rounding of the displacement and of the uv.
    constexpr float kSlack = 1e-4f;
    if (!genericInertia) return kSlack;
    if (!std::isfinite(inertia)) return -1.0f;
    if (!(inertia > 0.0f)) return kSlack;
    const float reach = 0.02f * inertia * 1.001f + kSlack;
    return reach <= 0.05f ? reach : -1.0f;
}

// The quad's corners are moved onto the tile's. A tile edge is worked out
// from the tile index alone, so two neighbours put their shared edge at the
// same position and every pixel centre falls in exactly one tile. The uv is
// the one the whole quad has at that point (the engine's quad is not
// flipped: vUV is (vPosition + 1) / 2).
const char* const kMainTileVS = R"(#version 410 core
uniform vec2 maxUV;
uniform int fxTileDraw;
uniform sampler2D fxTileTex;
uniform vec2 fxTileSpan; // a tile's share of the viewport
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 i_uv;
void main()
{
    if( fxTileDraw == 0 )
    {
        gl_Position = vPosition;
        i_uv = vUV * maxUV;
        return;
    }
    ivec2 grid = textureSize( fxTileTex, 0 );
    ivec2 tile = ivec2( gl_InstanceID % grid.x, gl_InstanceID / grid.x );
    bool busy = texelFetch( fxTileTex, tile, 0 ).r > 0.5;
    vec2 q = min( ( vec2( tile ) + vUV ) * fxTileSpan, vec2( 1.0 ) );
    i_uv = q * maxUV;
    gl_Position = busy == ( fxTileDraw == 1 ) ? vec4( q * 2.0 - 1.0, 0.0, 1.0 )
                                              : vec4( -2.0, -2.0, 0.0, 1.0 );
}
)";

} // namespace nuvfx
