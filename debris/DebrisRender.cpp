/*
 * GLSL texts for the debris passes that follow the simulation, in the order they chain. The atlas
 * pass fills each 32 x 32 tile from the effect around the piece's centre when its S2.b flag is
 * set, and otherwise copies the previous atlas. The bounds pass reduces each piece to a reach
 * circle (row 0) and a floor-shadow reach (row 1). The tiles pass turns those into per-tile piece
 * masks. The render pass, run per tile through the tile vertex stage, draws only what a pixel's
 * tile lists. Bounds and render share the kPieceView text, so reach is measured on the very
 * projection that is drawn.
 */
#include "debris/DebrisShaders.h"

namespace nuvfx
{

// Tile of piece i: column i mod 12, row i div 12 (row 0 at the bottom).
const char* const kDebrisAtlasFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;
void main()
{
    vec2 t = floor( uv * vec2( 12.0, 8.0 ) );
    int i = int( 12.0 * t.y + t.x );
    vec4 S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
    if( S2.b < 0.5 )
    {
        fragColor = texelFetch( prevAtlas, ivec2( gl_FragCoord.xy ), 0 );
        return;
    }
    vec2 loc = fract( uv * vec2( 12.0, 8.0 ) ) * 2.0 - 1.0;
    vec2 c = texelFetch( s0Tex, ivec2( i, 0 ), 0 ).xy;
    fragColor = texture( fxTex, c + loc * S2.r * vec2( 1.0 / aspect, 1.0 ) );
}
)";

namespace
{

// A piece as the pinhole camera two frame heights away sees it, in P units
// (x scaled by the aspect): the bounds pass's reach and the render pass's
// drawing must agree on it, so both programs carry this one text. Needs the
// `aspect` uniform declared before it.
const char* const kPieceView = R"(
const float DCAM = 2.0;
struct PieceView
{
    float persp; // scale of the piece's depth
    vec2 cp;     // projected centre
    vec2 vP;     // projected velocity
    float spd;   // its length
    float sz0;   // projected size
};
PieceView viewPiece( vec4 S0, vec4 S2, vec4 S3 )
{
    PieceView v;
    vec2 Ctr = vec2( aspect * 0.5, 0.5 );
    v.persp = DCAM / max( DCAM + S3.r, 0.35 );
    v.cp = Ctr + ( vec2( S0.r * aspect, S0.g ) - Ctr ) * v.persp;
    v.vP = vec2( S0.b * aspect, S0.a ) * v.persp;
    v.spd = length( v.vP );
    v.sz0 = S2.r * v.persp;
    return v;
}
)";

} // namespace

// The reach of every piece (a circle around its projected centre), worked
// out once per frame instead of once per pixel and piece.
const std::string kDebrisBoundsFS = std::string(R"(#version 410 core
out vec4 fragColor;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float lastDt;
uniform float aspect;
uniform float mStretch, mExpand, mFlutA, mQuant;
uniform int mShape;
)") + kPieceView + R"(
void main()
{
    ivec2 t = ivec2( int( gl_FragCoord.x ), 0 );
    vec4 S0 = texelFetch( s0Tex, t, 0 );
    float life = texelFetch( s1Tex, t, 0 ).r;
    PieceView v = viewPiece( S0, texelFetch( s2Tex, t, 0 ), texelFetch( s3Tex, t, 0 ) );
    if( gl_FragCoord.y >= 1.0 )
    {
        // The render pass's floor shadow is 0.5 exp( -d2 / max( 2 sz0^2, 1e-6 ) )
        // at most, d2 = dx^2 + 25 dy^2 from ( cp.x, 0.03 ): past twelve of
        // that scale it stays under 3e-6, far below one step of 8-bit colour.
        // A piece too high or dead casts none at all.
        float hgt = S0.g - 0.03;
        bool casts = hgt < 0.2 && !( life < 0.001 );
        fragColor = vec4( casts ? 12.0 * max( 2.0 * v.sz0 * v.sz0, 1e-6 ) : -1.0, 0.0, 0.0, 0.0 );
        return;
    }
    // A quantised piece is drawn around its centre snapped to a grid of its
    // size: the snap moves it by at most 0.71 of a cell (q in the render pass,
    // at most 1.35 sz0 (1 + mExpand)), and its motion smear and flutter,
    // which the snap replaces, add nothing.
    // In the first half of its life a Digital box is exactly its box: no
    // swelling, no melting edge, so it reaches its half diagonal (0.99 of
    // its size) from the snapped centre.
    float grown = v.sz0 * ( 1.0 + 8.0 * mStretch * v.spd ) * ( 1.0 + mExpand ) * 1.7;
    float snap = 0.71 * max( 1.35 * v.sz0 * ( 1.0 + mExpand ), 0.004 );
    if( mShape == 8 && life >= 0.5 )
    {
        float s = v.sz0 * ( 1.0 + mExpand );
        grown = 1.0 * s + 1e-4;
        snap = 0.71 * max( s, 0.004 );
    }
    float ext = mQuant > 0.5 ? grown + snap : grown + 0.2 * mFlutA + 1.5 * v.spd * lastDt;
    fragColor = vec4( v.cp, ext, life );
}
)";

// Every pixel tests all 96 pieces against their reach (one texel read each)
// and draws only those that pass. Pieces are drawn in P space (x scaled by
// the aspect) with a pinhole camera two frame heights away, lit by one key
// light and the effect around them.
const char* const kDebrisTilesFS = R"(#version 410 core
out vec4 fragColor;
uniform sampler2D boundsTex;
uniform float aspect;
uniform vec2 tileSpan; // one tile in uv
uniform int tileRows; // the tile rows; the rows above them hold the floor sets

void main()
{
    // The tile's square in P units, a hair larger so that rounding never
    // leaves out a piece the render pass's own test would keep.
    vec2 t = floor( gl_FragCoord.xy );
    bool floorSet = t.y >= float( tileRows );
    if( floorSet ) t.y -= float( tileRows );
    vec2 lo = vec2( t.x * tileSpan.x * aspect, t.y * tileSpan.y );
    vec2 hi = vec2( ( t.x + 1.0 ) * tileSpan.x * aspect, ( t.y + 1.0 ) * tileSpan.y );
    vec2 slack = 1e-3 * ( hi - lo );
    lo -= slack;
    hi += slack;
    uint w[4] = uint[4]( 0u, 0u, 0u, 0u );
    for( int i = 0; i < 96; ++i )
    {
        vec4 B = texelFetch( boundsTex, ivec2( i, 0 ), 0 );
        if( floorSet )
        {
            float reach2 = texelFetch( boundsTex, ivec2( i, 1 ), 0 ).r;
            if( !( reach2 >= 0.0 ) ) continue;
            float dx = max( max( lo.x - B.x, B.x - hi.x ), 0.0 );
            float dy = max( max( lo.y - 0.03, 0.03 - hi.y ), 0.0 );
            if( dx * dx + 25.0 * dy * dy > reach2 * 1.0001 + 1e-9 ) continue;
        }
        else
        {
            if( B.w <= 0.0 ) continue;
            vec2 d = max( max( lo - B.xy, B.xy - hi ), 0.0 );
            if( dot( d, d ) > B.z * B.z * 1.0001 + 1e-9 ) continue;
        }
        w[i / 24] |= 1u << uint( i % 24 );
    }
    fragColor = vec4( float( w[0] ), float( w[1] ), float( w[2] ), float( w[3] ) );
}
)";

// A software rasteriser runs a loop's body at least once for every pixel,
// with no pixel active in the turn that finds the loop done, so the piece
// drawing would cost its full price at every pixel even with no piece near.
// The render pass is therefore two draws: every pixel through the render
// text without the piece loops (DEBRIS_NO_PIECES), then, through the whole
// text, one quad per tile whose near or floor set is not empty; the vertex
// stage folds the other tiles' quads to nothing. A quad reaches a hair past
// its tile, so that a pixel centre on a tile edge is always drawn by the tile
// its own fragment stage picks; a pixel drawn twice gets the same colour.
const char* const kDebrisTileVS = R"(#version 410 core
layout( location = 0 ) in vec4 vPosition;
layout( location = 1 ) in vec2 vUV;
out vec2 uv;
uniform sampler2D tilesTex;
uniform vec2 renderSize;

void main()
{
    ivec2 grid = textureSize( tilesTex, 0 ) / ivec2( 1, 2 );
    ivec2 tile = ivec2( gl_InstanceID % grid.x, gl_InstanceID / grid.x );
    bool used = texelFetch( tilesTex, tile, 0 ) != vec4( 0.0 )
             || texelFetch( tilesTex, tile + ivec2( 0, grid.y ), 0 ) != vec4( 0.0 );
    // The screen quad's corner, mapped into the tile; its position follows
    // from the quad's own uv-to-position map, flipped or not.
    vec2 span = 16.0 / max( renderSize, vec2( 1.0 ) ); // kDebrisTilePixels
    vec2 lo = vec2( tile ) * span - 1e-3 * span;
    vec2 hi = vec2( tile + 1 ) * span + 1e-3 * span;
    uv = mix( lo, hi, vUV );
    vec2 slope = ( vUV - 0.5 ) / vPosition.xy;
    gl_Position = used ? vec4( ( uv - 0.5 ) / slope, 0.0, 1.0 ) : vec4( -2.0, -2.0, 0.0, 1.0 );
}
)";

// Colour is premultiplied throughout. Each piece that survives the bit loops is laid over the
// earlier ones, so a higher-numbered piece lands on top. Pieces with dz below -0.05 go in front of
// the effect and the rest behind. Emissive light is summed apart into glowF and glowB, whose alpha
// is their largest channel. Bottom to top: floor shadow, back glow, back pieces, effect, front
// glow, front pieces. Tile words carry 24 bits each, and a float holds such integers exactly; they
// are repacked into 32-bit words, e.g. piece 30 is bit 6 of w.y, and w.y << 24 moves it to bit 30
// of near.x. takeLowestPiece is only reached with some bit set, since each loop breaks on all-zero
// first.
const std::string kDebrisRenderFS = std::string(R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D boundsTex;
uniform sampler2D tilesTex;
uniform vec2 renderSize;
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant, mFlutA, mFlutW;
uniform int mShape;
)") + kPieceView + R"(
const vec3 Lk = vec3( -0.4472, 0.6202, 0.6202 );

float h21( vec2 p )
{
    vec2 q = fract( p * vec2( 123.34, 456.21 ) );
    q += dot( q, q + 45.32 );
    return fract( q.x * q.y );
}
float satan( float y, float x ) { return abs( x ) + abs( y ) < 1e-20 ? 0.0 : atan( y, x ); }
vec3 unpm( vec4 c, vec3 d ) { return c.a > 1e-3 ? c.rgb / c.a : d; }

// The pieces as bits (piece i is bit i % 32 of component i / 32); the lowest
// is taken first, so pieces are drawn in their order.
int takeLowestPiece( inout uvec3 bits )
{
    if( bits.x != 0u )
    {
        int b = findLSB( bits.x );
        bits.x &= bits.x - 1u;
        return b;
    }
    if( bits.y != 0u )
    {
        int b = findLSB( bits.y );
        bits.y &= bits.y - 1u;
        return 32 + b;
    }
    int b = findLSB( bits.z );
    bits.z &= bits.z - 1u;
    return 64 + b;
}

void main()
{
    vec4 f = texture( fxTex, uv );
    vec2 P = vec2( uv.x * aspect, uv.y );
    vec4 front = vec4( 0.0 ), back = vec4( 0.0 );
    vec3 glowF = vec3( 0.0 ), glowB = vec3( 0.0 );
    float floorShadow = 0.0;
    vec3 env = vec3( 0.0 );

#ifndef DEBRIS_NO_PIECES
    // First the pieces that can touch this pixel's tile (the tiles pass), then
    // the full drawing of those that can touch the pixel only. A software
    // rasteriser runs a loop body for every pixel of a group until the
    // busiest one is done, skipped pieces included, so a piece far away
    // would otherwise cost as much as one that is drawn.
    ivec2 tileGrid = textureSize( tilesTex, 0 ) / ivec2( 1, 2 );
    ivec2 tile = clamp( ivec2( floor( uv * renderSize / 16.0 ) ), ivec2( 0 ), tileGrid - 1 ); // kDebrisTilePixels
    uvec4 w = uvec4( texelFetch( tilesTex, tile, 0 ) );
    uvec3 near = uvec3( w.x | ( w.y << 24 ), ( w.y >> 8 ) | ( w.z << 16 ), ( w.z >> 16 ) | ( w.w << 8 ) );

    // The floor shadow of low pieces, only near the bottom edge (a group of
    // pixels above it leaves this loop at once) and only of the pieces whose
    // shadow can reach this tile.
    uvec3 under = uvec3( 0u );
    if( uv.y < 0.08 )
    {
        uvec4 f = uvec4( texelFetch( tilesTex, tile + ivec2( 0, tileGrid.y ), 0 ) );
        under = uvec3( f.x | ( f.y << 24 ), ( f.y >> 8 ) | ( f.z << 16 ), ( f.z >> 16 ) | ( f.w << 8 ) );
    }
    for( int k = 0; k < 96; ++k )
    {
        if( under == uvec3( 0u ) ) break;
        int i = takeLowestPiece( under );
        vec4 S0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
        float hgt = S0.g - 0.03;
        if( !( hgt < 0.2 ) ) continue;
        PieceView v = viewPiece( S0, texelFetch( s2Tex, ivec2( i, 0 ), 0 ),
                                 texelFetch( s3Tex, ivec2( i, 0 ), 0 ) );
        vec2 sp = vec2( P.x - v.cp.x, 5.0 * ( P.y - 0.03 ) );
        float alive = step( 0.001, texelFetch( s1Tex, ivec2( i, 0 ), 0 ).r );
        floorShadow = max( floorShadow, exp( -dot( sp, sp ) / max( 2.0 * v.sz0 * v.sz0, 1e-6 ) )
                                        * exp( -12.0 * max( hgt, 0.0 ) ) * alive * 0.5 );
    }

    // The tile's pieces whose reach holds this very pixel, kept as bits: the
    // drawing loop below then runs as many turns as the busiest pixel of a
    // group has such pieces, not as many as the whole tile lists, because a
    // skipped turn of a loop costs a rasteriser as much as a drawn one.
    uvec3 hit = uvec3( 0u );
    for( int k = 0; k < 96; ++k )
    {
        if( near == uvec3( 0u ) ) break;
        int i = takeLowestPiece( near );
        vec4 B = texelFetch( boundsTex, ivec2( i, 0 ), 0 );
        vec2 dq = P - B.xy;
        if( dot( dq, dq ) > B.z * B.z || B.w <= 0.0 ) continue;
        uint bit = 1u << uint( i % 32 );
        if( i < 32 )
            hit.x |= bit;
        else if( i < 64 )
            hit.y |= bit;
        else
            hit.z |= bit;
    }

    // What the pixel's surroundings and the floor below it light a piece
    // with: the same for every piece, so read once here and not in every
    // turn of the loop (a turn's reads cost every pixel of the group).
    vec2 eo = vec2( 0.05 / aspect, 0.05 );
    vec4 envS = texture( fxTex, uv + vec2( eo.x, 0.0 ) ) + texture( fxTex, uv - vec2( eo.x, 0.0 ) )
              + texture( fxTex, uv + vec2( 0.0, eo.y ) ) + texture( fxTex, uv - vec2( 0.0, eo.y ) );
    env = unpm( envS / 4.0, vec3( 0.0 ) ) * min( envS.a / 4.0 + 0.15, 1.0 );
    vec3 floorLight = unpm( texture( fxTex, vec2( uv.x, 0.04 ) ), env ) * 0.25;

    for( int k = 0; k < 96; ++k )
    {
        if( hit == uvec3( 0u ) ) break;
        int i = takeLowestPiece( hit );
        float fi = float( i );
        vec4 S0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
        vec4 S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
        vec4 S3 = texelFetch( s3Tex, ivec2( i, 0 ), 0 );
        PieceView v = viewPiece( S0, S2, S3 );
        float persp = v.persp;
        vec2 cp = v.cp;
        vec2 vP = v.vP;
        float spd = v.spd;
        float sz0 = v.sz0;
        vec2 dp0 = P - cp;

        vec4 S1 = texelFetch( s1Tex, ivec2( i, 0 ), 0 );
        float life = S1.r;

        float age = ( 1.0 - life ) * mLife;
        float ph = S2.g;
        float endB = 1.0 - smoothstep( 0.0, 0.5, life );
        float sz = sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB );
        vec2 dp = dp0 - vec2( mFlutA / max( mFlutW, 1e-3 ) * sin( mFlutW * age + ph ), 0.0 ) * persp;

        float blurLen = spd * lastDt * 0.5 / max( sz, 1e-4 );
        if( spd > 1e-4 && mShape != 3 && mShape != 6 )
        {
            vec2 e = vP / spd;
            dp -= e * dot( dp, e ) * ( 1.0 - 1.0 / ( 1.0 + blurLen ) );
        }
        if( mQuant > 0.5 )
        {
            float q = max( sz, 0.004 );
            dp = P - ( floor( cp / q ) + 0.5 ) * q;
        }

        float ang = S1.b;
        float tilt = S3.b;
        if( mFlutW > 0.0 )
        {
            ang += 0.7 * sin( mFlutW * age + 1.3 * ph );
            tilt += 0.9 * sin( 0.7 * mFlutW * age + ph );
        }
        float ct = cos( tilt );
        float fore = max( abs( ct ), mShape == 2 ? 0.38 : 0.2 );
        float ca = cos( ang ), sa = sin( ang );
        vec2 l = vec2( ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y ) / sz;
        vec2 lf = vec2( l.x / fore, l.y );

        vec3 n = normalize( vec3( ca * sin( tilt ), sa * sin( tilt ), ct ) );
        float dif = abs( dot( n, Lk ) );
        float backside = ct < 0.0 ? 0.62 : 1.0;

        vec2 tile = vec2( float( i % 12 ), float( i / 12 ) );
        vec2 tuv = clamp( lf * 0.5 + 0.5, 0.02, 0.98 );
        const vec2 kGrid = vec2( 12.0, 8.0 );
        vec4 tileCentre = texture( atlasTex, ( tile + 0.5 ) / kGrid );
        float m = 0.0;
        vec4 c = vec4( 0.0 );
        float emissive = 0.0;
        float thick = 0.0;
        if( mShape == 0 )
        {
            float th = satan( lf.y, lf.x );
            float rr = 0.72 + 0.14 * sin( 3.0 * th + ph ) + 0.08 * sin( 5.0 * th + 1.7 * ph );
            float r = length( lf );
            m = 1.0 - smoothstep( rr - 0.06, rr, r );
            thick = 0.35 * smoothstep( rr - 0.12 - 0.25 * ( 1.0 - fore ), rr - 0.04, r );
            c = texture( atlasTex, ( tile + tuv ) / kGrid );
        }
        else if( mShape == 1 )
        {
            float nn = 3.0 + floor( 3.0 * fract( 0.37 * ph ) );
            float th = satan( lf.y, lf.x ) + ph;
            float rp = cos( 3.14159 / nn ) / cos( mod( th, 6.28318 / nn ) - 3.14159 / nn );
            float r = length( lf );
            m = 1.0 - smoothstep( 0.82 * rp - 0.03, 0.82 * rp, r );
            thick = smoothstep( 0.82 * rp - 0.1 - 0.35 * ( 1.0 - fore ), 0.82 * rp - 0.02, r );
            c = texture( atlasTex, ( tile + tuv ) / kGrid );
            c.rgb += 0.3 * thick * c.a;
        }
        else if( mShape == 2 )
        {
            float w = 0.42 * pow( max( 1.0 - lf.y * lf.y, 0.0 ), 0.7 );
            m = ( 1.0 - smoothstep( w - 0.05, w, abs( lf.x ) ) ) * step( abs( lf.y ), 1.0 );
            thick = 0.25 * smoothstep( w - 0.1, w - 0.02, abs( lf.x ) );
            c = texture( atlasTex, ( tile + tuv ) / kGrid );
            c.rgb *= 0.85 + 0.3 * smoothstep( -0.4, 0.4, lf.x );
            c.rgb += vec3( 0.12, 0.14, 0.05 ) * exp( -90.0 * lf.x * lf.x ) * c.a;
        }
        else if( mShape == 3 )
        {
            vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, -1.0 );
            vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
            q.x /= 1.0 + 8.0 * mStretch * spd + blurLen;
            float r = length( q );
            m = 1.0 - smoothstep( 0.85, 1.0, r );
            vec3 body = unpm( tileCentre, vec3( 0.6 ) );
            vec3 nd = vec3( 0.9 * q, sqrt( max( 1.0 - 0.81 * dot( q, q ), 0.0 ) ) );
            float fr = pow( 1.0 - nd.z, 3.0 );
            vec3 col = mix( 1.05 * body + 0.08, env + 0.6 * body + 0.25, fr );
            col += vec3( 1.0 ) * pow( max( dot( reflect( -Lk, nd ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 50.0 ) * 1.6;
            c = vec4( col, 0.85 + 0.15 * fr );
            n = nd;
            dif = 1.0;
            backside = 1.0;
        }
        else if( mShape == 4 )
        {
            float rot = age * ( 0.6 + 0.4 * fract( ph ) );
            vec2 o1 = 0.45 * vec2( cos( ph + rot ), sin( ph + rot ) );
            vec2 o2 = 0.4 * vec2( cos( 1.7 * ph - rot ), sin( 1.7 * ph - rot ) );
            float r = length( l );
            m = 0.32 * ( exp( -2.2 * r * r ) + 0.7 * exp( -3.0 * dot( l - o1, l - o1 ) )
                         + 0.6 * exp( -3.5 * dot( l - o2, l - o2 ) ) );
            c = vec4( unpm( texture( atlasTex, ( tile + clamp( 0.15 * l + 0.5, 0.02, 0.98 ) ) / kGrid ),
                            vec3( 0.5 ) ), 1.0 );
            emissive = mAdditive;
        }
        else if( mShape == 5 )
        {
            float r = length( l );
            float tw = 0.55 + 0.45 * sin( ptime * ( 14.0 + 10.0 * fract( ph ) ) + 5.0 * ph );
            m = ( exp( -14.0 * r * r ) + 0.5 * ( exp( -22.0 * abs( l.x ) ) * exp( -1.5 * l.y * l.y )
                                             + exp( -22.0 * abs( l.y ) ) * exp( -1.5 * l.x * l.x ) ) )
              * mix( 1.0, tw, mTwinkle );
            c = vec4( 1.6 * mix( unpm( tileCentre, vec3( 1.0 ) ), vec3( 1.0 ), 0.35 ), 1.0 );
            emissive = 1.0;
        }
        else if( mShape == 6 )
        {
            vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, 1.0 );
            vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
            float len = 1.0 + 14.0 * mStretch * spd + blurLen;
            float along = clamp( q.x / len, -1.0, 0.3 );
            m = exp( -6.0 * q.y * q.y ) * smoothstep( -1.0, -0.2, along )
              * ( 1.0 - smoothstep( 0.0, 0.3, q.x / len ) )
              * mix( 1.0, 0.7 + 0.3 * sin( 30.0 * ptime + 7.0 * ph ), mTwinkle );
            float cool = smoothstep( 0.0, 1.0, age / max( mLife, 1e-3 ) );
            c = vec4( mix( 1.8 * mix( unpm( tileCentre, vec3( 1.0, 0.7, 0.3 ) ), vec3( 1.0, 0.95, 0.8 ), 0.4 ),
                           vec3( 1.0, 0.35, 0.08 ), 0.6 * cool ), 1.0 );
            emissive = 1.0;
        }
        else if( mShape == 7 )
        {
            m = 1.0 - smoothstep( 0.7, 1.0, length( l ) );
            c = vec4( unpm( tileCentre, vec3( 0.7 ) ) * ( 0.8 + 0.4 * h21( vec2( fi, 3.0 ) ) ), 1.0 );
        }
        else
        {
            // A flicker re-rolled 15 times a second.
            if( h21( vec2( fi, floor( 15.0 * ptime ) ) ) < 0.18 ) continue;
            vec2 lq = dp / sz;
            float box = max( abs( lq.x ), abs( lq.y ) );
            m = box <= 0.7 ? 1.0 : 0.0;
            thick = box >= 0.55 ? 0.4 : 0.0;
            c = texture( atlasTex, ( tile + clamp( lq * 0.5 + 0.5, 0.02, 0.98 ) ) / kGrid );
        }

        if( emissive < 0.5 && mShape != 3 )
        {
            vec3 alb = unpm( c, vec3( 0.5 ) );
            float nearFloor = exp( -10.0 * max( S0.g - 0.03, 0.0 ) );
            vec3 floorBounce = floorLight * nearFloor;
            vec3 col = alb * ( 0.34 + 0.8 * dif ) * backside + 0.45 * env * alb + floorBounce * alb;
            col = mix( col, 0.55 * col, thick );
            if( mShape == 1 || mShape == 8 )
                col += vec3( 1.0 ) * pow( max( dot( reflect( -Lk, n ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 40.0 ) * 0.8;
            c = vec4( min( col, vec3( 1.0 ) ) * c.a, c.a );
        }
        c.rgb *= 0.72 + 0.56 * fract( 3.17 * ph );
        if( mShape == 4 ) m /= ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + mExpand * ( 1.0 - life ) );
        if( mShape == 5 ) m += 0.18 / ( 1.0 + 10.0 * dot( l, l ) );

        // End of life: the edges melt into a blur while it fades.
        float rb = length( lf );
        float blob = 0.85 * exp( -1.6 * rb * rb );
        m = mix( m, min( m, blob ) + 0.35 * blob, endB ) * ( 1.0 - 0.85 * endB );

        float dz = S3.r;
        float dof = clamp( 0.35 * abs( dz ), 0.0, 0.6 );
        m *= 1.0 - 0.35 * dof;
        if( dz > 0.0 ) c.rgb *= 1.0 - clamp( 0.18 * dz, 0.0, 0.45 );
        m *= smoothstep( 0.0, 0.3, life ) / ( 1.0 + 0.3 * blurLen );
        if( m <= 0.001 ) continue;

        bool isFront = dz < -0.05;
        if( emissive > 0.0 )
        {
            if( isFront )
                glowF += c.rgb * m * emissive;
            else
                glowB += c.rgb * m * emissive;
            c *= 1.0 - emissive;
        }
        c *= m;
        if( isFront )
            front = c + front * ( 1.0 - c.a );
        else
            back = c + back * ( 1.0 - c.a );
    }
#endif

    vec4 gB = vec4( glowB, clamp( max( glowB.r, max( glowB.g, glowB.b ) ), 0.0, 1.0 ) );
    vec4 gF = vec4( glowF, clamp( max( glowF.r, max( glowF.g, glowF.b ) ), 0.0, 1.0 ) );
    vec4 behind = back + gB * ( 1.0 - back.a );
    behind = behind + vec4( 0.0, 0.0, 0.0, floorShadow ) * ( 1.0 - behind.a );
    vec4 res = f + behind * ( 1.0 - f.a );
    vec4 infront = front + gF * ( 1.0 - front.a );
    vec4 o = infront + res * ( 1.0 - infront.a );
    o.a = clamp( o.a, 0.0, 1.0 );
    fragColor = vec4( clamp( o.rgb, vec3( 0.0 ), vec3( o.a ) ), o.a );
}
)";

// Builds the text for the first render draw, the one every pixel goes through. It is the render
// fragment text with DEBRIS_NO_PIECES defined, so all three piece loops vanish. front, back, both
// glows and floorShadow then stay zero, and fragColor is just the effect texel, with alpha clamped
// to 0..1 and colour clamped to that alpha.
std::string DebrisRenderWithoutPieces()
{
    // A copy, so the shared kDebrisRenderFS keeps its piece loops for the per-tile pieces draw.
    std::string text = kDebrisRenderFS;
    // The define goes right after the first line, "#version 410 core", because GLSL allows only
    // comments and white space before #version. Any point between there and the #ifndef would
    // work; this is simply the earliest legal one.
    text.insert(text.find('\n') + 1, "#define DEBRIS_NO_PIECES 1\n");
    return text;
}

} // namespace nuvfx
