#pragma once
// The pre-pass, tables and state programs: the effect's code compiled again with its `main` renamed
// away and a wrapper `main()` that writes `fxPre` or `fxState` at the picture uv. The headers
// declare `fxUV`, `fxUV0` and `revealField` (left unset) so effect code mentioning them still
// compiles; effect code may test FX_PRE / FX_STATE to know where it is.
//
// The wrappers clamp to +-65000 so a runaway value (or infinity) is stored as
// a large number rather than overflowing a half-float target; memory is never
// negative. A NaN is stored as 0: clamp() leaves a NaN undefined, and
// drivers that compile with fast maths may fold isnan() to false, so the
// test reads the bits (exponent all ones, mantissa not zero).

namespace shaders
{

inline constexpr const char* kPreHeader = R"GLSL(#define FX_PRE 1
vec2 fxUV;
vec2 fxUV0;
uniform sampler2D revealField;
)GLSL";

inline constexpr const char* kStateHeader = R"GLSL(#define FX_STATE 1
vec2 fxUV;
vec2 fxUV0;
uniform sampler2D revealField;
)GLSL";

// The tables program: one texel per value that is the same for a whole frame,
// cell or tile; the effect's fxTables answers for each integer texel.
inline constexpr const char* kTablesHeader = R"GLSL(#define FX_TABLES 1
vec2 fxUV;
vec2 fxUV0;
uniform sampler2D revealField;
)GLSL";

// A table is a full-float target read back with texelFetch, so its values
// pass unrounded; only infinity and NaN are kept out. A folded table's texel
// answers for its place in the unfolded table (tableAt's fxTablesFold).
inline constexpr const char* kTablesWrapper =
    "\nvoid main() { ivec2 t = ivec2( gl_FragCoord.xy ); "
    "if ( fxTablesFold.y > 0 ) { int band = t.y / fxTablesFold.y; "
    "t = ivec2( t.x + band * fxTablesFold.z, t.y - band * fxTablesFold.y ); } "
    "vec4 v = fxTables( t ); "
    "bvec4 nan = greaterThan( floatBitsToUint( v ) & uvec4( 0x7fffffffu ), uvec4( 0x7f800000u ) ); "
    "fragColor = clamp( mix( v, vec4( 0.0 ), nan ), vec4( -1e30 ), vec4( 1e30 ) ); }\n";

// The quiet-tiles program: one texel per tile of the main pass, 1 where the
// effect's fxTileQuiet says a layer may touch it. The tile's picture-uv
// range is widened by fxTileMargin, how far the engine's body-following
// displacement can move what a pixel reads.
inline constexpr const char* kTilesHeader = R"GLSL(#define FX_TILES 1
vec2 fxUV;
vec2 fxUV0;
uniform sampler2D revealField;
uniform vec2 fxTileSpan;
uniform float fxTileMargin;
)GLSL";

inline constexpr const char* kTilesWrapper =
    "\nvoid main() { vec2 lo = ( gl_FragCoord.xy - 0.5 ) * fxTileSpan; "
    "vec2 hi = min( lo + fxTileSpan, vec2( 1.0 ) ); "
    "fragColor = fxTileQuiet( lo - fxTileMargin, hi + fxTileMargin ) ? vec4( 0.0 ) : vec4( 1.0 ); "
    "}\n";

inline constexpr const char* kPreWrapper =
    "\nvoid main() { vec4 v = fxPre( i_uv / maxUV ); "
    "bvec4 nan = greaterThan( floatBitsToUint( v ) & uvec4( 0x7fffffffu ), uvec4( 0x7f800000u ) ); "
    "fragColor = clamp( mix( v, vec4( 0.0 ), nan ), vec4( -65000.0 ), vec4( 65000.0 ) ); }\n";

inline constexpr const char* kStateWrapper =
    "\nvoid main() { vec4 v = fxState( i_uv / maxUV ); "
    "bvec4 nan = greaterThan( floatBitsToUint( v ) & uvec4( 0x7fffffffu ), uvec4( 0x7f800000u ) ); "
    "fragColor = clamp( mix( v, vec4( 0.0 ), nan ), vec4( 0.0 ), vec4( 65000.0 ) ); }\n";

} // namespace shaders
