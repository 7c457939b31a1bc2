#include "debris/DebrisShaders.h"

namespace nuvfx
{

// Piece state, texel x = piece index:
//   s0 (pos.xy, vel.xy)   s1 (life, grav, ang, spin)
//   s2 (size, phase, spawned, lifeS)   s3 (z, vz, tilt, tiltSpeed)
// Velocity and position follow the exact solution of linear drag towards the
// terminal velocity, so the motion does not depend on the frame rate. A piece
// whose state turns non-finite (or absurdly large) is written back dead and
// is born again like any other.
const char* const kDebrisSimFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;
uniform sampler2D fieldTex;
uniform sampler2D motionTex;
uniform sampler2D s3Tex;
uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float stage;
uniform float aspect;
uniform float mG, mTau, mInherit, mPop, mSpin, mLife, mSizeMin, mSizeMax, mSpawn, mDrip, mTurb,
              mSizeBy, mRest, mFric, mCollide, mFloor;

float h21( vec2 p )
{
    vec2 q = fract( p * vec2( 123.34, 456.21 ) );
    q += dot( q, q + 45.32 );
    return fract( q.x * q.y );
}
vec2 wideGradient( vec2 p )
{
    const float e = 0.004;
    return vec2( texture( fieldTex, p + vec2( e, 0.0 ) ).b - texture( fieldTex, p - vec2( e, 0.0 ) ).b,
                 texture( fieldTex, p + vec2( 0.0, e ) ).b - texture( fieldTex, p - vec2( 0.0, e ) ).b );
}
// By the exponent bits: comparisons alone may be folded as if NaN did not exist.
bool finite4( vec4 v )
{
    uvec4 e = floatBitsToUint( v ) & uvec4( 0x7f800000u );
    return all( notEqual( e, uvec4( 0x7f800000u ) ) ) && all( lessThan( abs( v ), vec4( 1e18 ) ) );
}

void main()
{
    int i = int( gl_FragCoord.x );
    float fi = float( i );
    vec4 S0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
    vec4 S1 = texelFetch( s1Tex, ivec2( i, 0 ), 0 );
    vec4 S2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
    vec4 S3 = texelFetch( s3Tex, ivec2( i, 0 ), 0 );
    vec2 pos = S0.xy, vel = S0.zw;
    float life = S1.x, grav = S1.y, ang = S1.z, spin = S1.w;
    float size = S2.x, phase = S2.y, spawned = 0.0;
    float lifeS = S2.w > 0.1 ? S2.w : 1.0;
    float z = S3.x, vz = S3.y, tilt = S3.z, tiltSpeed = S3.w;

    if( life > 0.0 )
    {
        float sizeMid = ( mSizeMin + mSizeMax ) * 0.5;
        float tau = mTau * clamp( size / max( sizeMid, 1e-4 ), 0.35, 2.8 );
        float k = exp( -dt / tau );
        vec2 gv = vec2( 0.0, -grav * tau );
        vec2 vPrev = vel;
        vel = gv + ( vPrev - gv ) * k;
        vel += vec2( h21( vec2( fi, seed ) ) - 0.5, h21( vec2( seed, fi + 5.0 ) ) - 0.5 ) * mTurb
             * vec2( 1.0 / aspect, 1.0 ) * sqrt( dt ) * 4.0;
        pos += gv * dt + ( vPrev - gv ) * tau * ( 1.0 - k );
        float age = ( 1.0 - life ) * mLife;

        // The moving body: pieces at its depth, not just born.
        if( mCollide > 0.0 && age > 0.08 && abs( z ) < 0.28 )
        {
            vec4 Fc = texture( fieldTex, pos );
            if( Fc.r > 0.5 )
            {
                vec2 gn = wideGradient( pos );
                vec2 gP = vec2( gn.x / aspect, gn.y );
                float gl = length( gP );
                if( gl > 1e-6 )
                {
                    vec2 n = -gP / gl;
                    vec2 vP = vec2( vel.x * aspect, vel.y );
                    vec2 bP = 1.6 * texture( physTex, pos ).rg;
                    bP.x *= aspect;
                    vec2 vr = vP - bP;
                    float vn = dot( vr, n );
                    if( vn < 0.0 )
                    {
                        vec2 vt = vr - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        vr = -r * vn * n + vt * ( 1.0 - fr );
                        spin += ( vt.x * n.y - vt.y * n.x ) * 40.0 * fr;
                        tiltSpeed += abs( vn ) * 6.0 * fr;
                        vP = bP + vr;
                        vel = vec2( vP.x / aspect, vP.y );
                    }
                    float pen = max( ( Fc.g - 0.5 ) * 0.03, 0.0 ) + 0.004;
                    pos += vec2( n.x / aspect, n.y ) * pen * mCollide;
                }
            }
        }

        // The floor, for pieces that fall.
        if( mFloor > 0.5 && mCollide > 0.0 && grav > 0.05 )
        {
            float fy = 0.03 + size * 0.5;
            if( pos.y < fy )
            {
                pos.y = fy;
                if( vel.y < 0.0 )
                {
                    vel.y = -vel.y * mRest;
                    if( vel.y < 0.06 ) vel.y = 0.0;
                    vel.x *= 1.0 - 0.7 * mFric;
                    spin *= 0.4;
                    tiltSpeed *= 0.3;
                }
                vel.x *= exp( -6.0 * mFric * dt );
                tilt = mix( tilt, 3.14159 * floor( tilt / 3.14159 + 0.5 ), 0.25 );
            }
        }

        if( mCollide > 0.0 )
        {
            if( pos.x < 0.0 && vel.x < 0.0 ) { pos.x = 0.0; vel.x = -vel.x * mRest; }
            if( pos.x > 1.0 && vel.x > 0.0 ) { pos.x = 1.0; vel.x = -vel.x * mRest; }
        }

        vz *= k;
        z = clamp( z + vz * dt, -1.1, 3.0 );
        ang += spin * dt;
        spin *= exp( -dt / 1.5 );
        tilt += tiltSpeed * dt;
        tiltSpeed *= exp( -dt / 2.0 );
        life -= dt / ( mLife * lifeS );
        if( pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35 ) life = 0.0;
    }
    else if( h21( vec2( fi, seed ) ) < min( 0.6 * amount * mSpawn, 0.95 ) )
    {
        for( int kk = 0; kk < 24; ++kk )
        {
            float k = float( kk );
            vec2 c = vec2( h21( vec2( 1.37 * fi + k, 1.1 * seed ) ),
                           h21( vec2( 2.11 * k + fi, 1.7 * seed + 3.0 ) ) );
            vec2 bv = 1.6 * texture( physTex, c ).rg;
            float spd = length( bv * vec2( aspect, 1.0 ) );
            float edge = 1.0 - 2.0 * abs( texture( fieldTex, c ).b - 0.5 );
            float mot = useMotion > 0.5 ? texture( motionTex, c ).r : 1.0;
            if( edge < 0.35 || mot < 0.3 || texture( fxTex, c ).a < 0.6 ) continue;
            vec2 gn = wideGradient( c );
            float gnl = length( gn );
            vec2 nout = gnl > 1e-5 ? -gn / gnl : vec2( 0.0 );
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if( spd < 0.15 && !drip ) continue;
            if( drip && h21( vec2( fi + 3.0, 2.3 * seed ) ) > 0.25 ) continue;

            vec4 hh = vec4( h21( vec2( fi, seed + 7.0 ) ), h21( vec2( fi + 9.0, seed ) ),
                            h21( vec2( seed, 3.0 * fi ) ), h21( vec2( 0.7 * seed, fi + 11.0 ) ) );
            float strong = smoothstep( 0.15, 1.2, spd );
            vec2 B = bv * mInherit * inertia;
            pos = c;
            if( drip )
                vel = vec2( 0.0, -0.05 );
            else
                vel = B + nout * mPop * ( 0.6 + 0.8 * hh.z ) * ( 0.5 + strong ) * vec2( 1.0 / aspect, 1.0 ) * inertia
                    + vec2( hh.x - 0.5, hh.y - 0.5 ) * vec2( 0.14 / aspect, 0.14 ) * ( 0.5 + strong );
            z = 0.0;
            vz = drip ? 0.0 : ( hh.w - 0.5 ) * 2.0 * ( 1.8 * mPop + 0.15 ) * ( 0.4 + strong ) * inertia;
            life = 1.0;
            grav = ( mG >= 0.0 && mG < 0.5 ) ? 0.02 + 0.12 * hh.x : mG * ( 0.8 + 0.4 * hh.x );
            ang = 0.0;
            spin = ( hh.y - 0.5 ) * 2.0 * mSpin * ( 0.5 + strong );
            tilt = 0.0;
            tiltSpeed = ( hh.z - 0.5 ) * 2.0 * ( 1.2 * mSpin + 0.4 ) * ( 0.4 + strong );
            float sMid = ( mSizeMin + mSizeMax ) * 0.5;
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix( sMid, target, strong * abs( mSizeBy ) ) * ( 0.65 + 0.7 * hh.z );
            size *= exp( ( hh.w - 0.5 ) * 1.9 );
            size = clamp( size, 0.4 * mSizeMin, 2.0 * mSizeMax );
            float massK = clamp( size / max( sMid, 1e-4 ), 0.4, 2.5 );
            if( !drip ) vel = ( vel - B ) / sqrt( massK ) + B * ( 0.7 + 0.6 * fract( 5.3 * hh.y ) );
            lifeS = 0.6 + 0.8 * fract( 7.31 * hh.x + hh.w );
            phase = 97.0 * hh.x;
            spawned = 1.0;
            break;
        }
    }

    vec4 o0 = vec4( pos, vel );
    vec4 o1 = vec4( max( life, 0.0 ), grav, ang, spin );
    vec4 o2 = vec4( size, phase, spawned, lifeS );
    vec4 o3 = vec4( z, vz, tilt, tiltSpeed );
    if( !( finite4( o0 ) && finite4( o1 ) && finite4( o2 ) && finite4( o3 ) ) )
    {
        o0 = vec4( 0.0 );
        o1 = vec4( 0.0 );
        o2 = vec4( 0.0 );
        o3 = vec4( 0.0 );
    }
    if( stage < 0.5 )
        fragColor = o0;
    else if( stage < 1.5 )
        fragColor = o1;
    else if( stage < 2.5 )
        fragColor = o2;
    else
        fragColor = o3;
}
)";

} // namespace nuvfx
