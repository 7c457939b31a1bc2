#pragma once
// The debris GLSL texts, each built with the engine's pass vertex stage
// (`uv` 0..1 over the target). Their uniforms are set by debris/Debris.cpp.

#include <string>

namespace nuvfx
{

// One state texture of the 96 pieces per pass (`stage` 0..3): every pass
// computes the whole update and keeps its own four channels.
extern const char* const kDebrisSimFS;
// The 384 x 256 atlas: a piece's 32 x 32 tile snapshots the effect on the
// frame the piece is born and is copied unchanged afterwards.
extern const char* const kDebrisAtlasFS;
// Where each piece can touch the picture, one 96 x 1 texel per piece: its
// projected centre in P units, its reach and its life. Drawn after the atlas
// pass, read by the render pass.
extern const std::string kDebrisBoundsFS;
// Which pieces can touch each 16 x 16 pixel tile of the picture, one texel
// per tile: the 96 pieces as four 24-bit integers (exact in a float). Drawn
// after the bounds pass, read by the render pass.
extern const char* const kDebrisTilesFS;
inline constexpr int kDebrisTilePixels = 16;
// The host's output: the effect with the pieces behind and in front of it.
extern const std::string kDebrisRenderFS;

} // namespace nuvfx
