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
// Where each piece can touch the picture, 96 x 2 texels: in row 0 a piece's
// projected centre in P units, its reach and its life; in row 1 the squared
// reach of its floor shadow (negative: it casts none). Drawn after the atlas
// pass, read by the tiles and render passes.
extern const std::string kDebrisBoundsFS;
// Which pieces can touch each 16 x 16 pixel tile of the picture, one texel
// per tile: the 96 pieces as four 24-bit integers (exact in a float). The
// target is twice the tile rows high: the upper half holds, per tile, the
// pieces whose floor shadow can reach it. Drawn after the bounds pass, read by
// the render pass.
extern const char* const kDebrisTilesFS;
inline constexpr int kDebrisTilePixels = 16;
// The host's output: the effect with the pieces behind and in front of it.
// Drawn twice (DrawDebrisRender): with DEBRIS_NO_PIECES defined over every
// pixel with the pass vertex stage, then whole over the tiles that list a
// piece with kDebrisTileVS.
extern const std::string kDebrisRenderFS;
extern const char* const kDebrisTileVS;
// kDebrisRenderFS with DEBRIS_NO_PIECES defined.
std::string DebrisRenderWithoutPieces();

} // namespace nuvfx
