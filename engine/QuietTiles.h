#pragma once
// Quiet tiles: the main pass drawn in two programs, split by screen tiles.
//
// Why: a software rasteriser runs every branch of the main program at every
// pixel, so a layer that covers a tenth of the picture costs as much as one
// that covers all of it. An effect that knows where its layers can reach
// (from its tables pass) answers, per tile, whether any of them may touch
// it; the tiles they cannot touch are then drawn by a main-program variant
// with those layers left out, the others by the frame's own program. Both
// programs are the same text apart from code that changes no pixel of the
// tiles it draws, so the picture is the one a single draw gives.
//
// The pieces, all owned by the frame pipeline and used on the host's render
// thread with the instance's context current:
// - the tiles pass: the effect's `bool fxTileQuiet(vec2 lo, vec2 hi)` at one
//   texel per tile (kTilesHeader / kTilesWrapper), after the tables pass,
//   with the tables bound; lo and hi bound the picture uv the tile's pixels
//   read, widened by QuietTileMargin;
// - kMainTileVS, the vertex stage of every main-program variant: the whole
//   viewport as the effect's own vertex stage draws it (fxTileDraw 0), or one
//   instance per tile folded to nothing unless the tile is of the kind
//   drawn (1: busy, 2: quiet).

#include "engine/FrameRules.h"

namespace nuvfx
{

// kMainTileVS's fxTileDraw: what one draw of the main pass covers.
enum class TileDraw : int
{
    Whole = 0, // the whole viewport, as the effect's own vertex stage draws it
    Busy = 1,  // the tiles some layer may reach
    Quiet = 2, // the tiles no layer reaches
};

// A tile's side in render pixels.
inline constexpr int kQuietTilePixels = 32;

// Tiles across and down a render of width x height (at least 1 x 1).
Size QuietTileGrid(int width, int height);

// How far, in picture uv, the body-following displacement may move what a
// pixel reads: the main template moves by at most 0.02 of the picture times
// Inertia, and not at all when Inertia is not above 0. A negative answer
// (an Inertia that is not finite, or a reach past 0.05 of the picture, which
// the effect's tables do not cover) means the frame is drawn whole.
float QuietTileMargin(bool genericInertia, float inertia);

extern const char* const kMainTileVS;

} // namespace nuvfx
