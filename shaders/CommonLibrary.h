/*
 * Supplies the GLSL text shared by engine programs as one raw string constant, and builds the full
 * library text by appending the brand kit to it. The text holds uniform declarations and function
 * definitions only, with no entry point. It must therefore sit inside a program whose earlier
 * headers declare the names it uses but does not declare itself.
 */
#pragma once
// The common GLSL library every engine program carries: the engine's shared
// uniforms and one vocabulary for effect code (coordinates, hashes, noise,
// input and mask access, the physics look-ups, volume lighting, the Studio 3D
// conversion and the rules for valid premultiplied output), followed by the
// brand kit as its last section.
//
// The text is written with the plain built-ins (smoothstep, normalize, sqrt,
// pow, atan, log2, log); the engine redirects those calls to the safe maths
// block before compiling, so every formula here runs on the safe versions.
//
// Names used but not declared here: `resolution` and `time` (plug-in base
// header), `inputTexture` (effect header) and the float uniforms of the
// engine's parameters `Scope`, `Mask_Source`, `Luma_Key` and `Inertia`.

#include "shaders/BrandKit.h"

#include <string>

namespace shaders
{

inline constexpr const char* kCommonLibrary = R"GLSL(
// ---------------------------------------------------------------- NuvFX common
#define PI 3.14159265359
#define TAU 6.28318530718

uniform vec2 maxUV;
uniform sampler2D maskField;
uniform vec2 fieldTexel;
uniform float beatClock;
uniform sampler2D motionField;
uniform sampler2D physField;
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
uniform sampler2D preTex;
uniform vec2 preTexel;
uniform sampler2D fxTablesTex;
uniform ivec3 fxTablesFold;
// The picture as the host handed it, laid out in its texture's lower-left
// hostMaxUV part: the input itself unless the engine keyed the input. A
// program that is not given them (unit 0, hostMaxUV 0) reads the input.
uniform sampler2D hostPicture;
uniform vec2 hostMaxUV;

// Texture access. Every read stays inside its texture: reads outside the
// picture repeat the edge.

// Where picture point p lies in a texture laid out like the input (the picture
// in its lower-left maxUV part; `size` is the texture's size in texels). The
// coordinate stops at the centres of the picture's outer texels: hosts often
// hand over a larger allocation whose spare texels hold anything, and a
// filtered read at the picture's edge would otherwise blend half a texel of it
// in. For a picture that fills its texture this changes no read.
vec2 pictureCoord(vec2 p, ivec2 size, vec2 m)
{
    vec2 h = 0.5 / vec2(max(size, ivec2(1)));
    return clamp(clamp(p, 0.0, 1.0) * m, h, max(m - h, h));
}
vec2 pictureCoord(vec2 p, ivec2 size) { return pictureCoord(p, size, maxUV); }
vec4 srcPM(vec2 p) { return texture(inputTexture, pictureCoord(p, textureSize(inputTexture, 0))); }
vec4 hostPM(vec2 p)
{
    vec2 m = hostMaxUV.x > 0.0 ? hostMaxUV : maxUV;
    return texture(hostPicture, pictureCoord(p, textureSize(hostPicture, 0), m));
}
vec3 srcRGB(vec2 p)
{
    vec4 c = srcPM(p);
    return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}
vec4 field(vec2 p) { return texture(maskField, clamp(p, 0.0, 1.0)); }
vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }
vec2 bodyVel(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }
vec4 stateAt(vec2 p) { return texture(stateTex, clamp(p, 0.0, 1.0)); }
vec4 stateCell(vec2 p)
{
    ivec2 size = textureSize(stateTex, 0);
    ivec2 i = clamp(ivec2(p * vec2(size)), ivec2(0), max(size - 1, ivec2(0)));
    return texelFetch(stateTex, i, 0);
}
vec4 preAt(vec2 p) { return texture(preTex, clamp(p, 0.0, 1.0)); }
vec4 preCell(vec2 p)
{
    ivec2 size = textureSize(preTex, 0);
    ivec2 i = clamp(ivec2(p * vec2(size)), ivec2(0), max(size - 1, ivec2(0)));
    return texelFetch(preTex, i, 0);
}
// One texel of the frame's tables (the tables pass, run before the main
// pass); outside the table, the nearest edge texel. A table wider than a
// texture may be is folded into bands of fxTablesFold.z columns stacked
// upwards, each fxTablesFold.y rows high; fxTablesFold.xy is the table's own
// size (0: not given, the texture is the table).
vec4 tableAt(int x, int y)
{
    ivec2 size = textureSize(fxTablesTex, 0);
    ivec2 t = ivec2(x, y);
    if (fxTablesFold.y > 0 && fxTablesFold.z > 0)
    {
        t = clamp(t, ivec2(0), max(fxTablesFold.xy - 1, ivec2(0)));
        int band = t.x / fxTablesFold.z;
        t = ivec2(t.x - band * fxTablesFold.z, t.y + band * fxTablesFold.y);
    }
    return texelFetch(fxTablesTex, clamp(t, ivec2(0), max(size - 1, ivec2(0))), 0);
}
vec4 echoAt(int i, vec2 p)
{
    vec2 q = clamp(p, 0.0, 1.0);
    if (i == 0) return texture(echoTex0, q);
    if (i == 1) return texture(echoTex1, q);
    if (i == 2) return texture(echoTex2, q);
    return texture(echoTex3, q);
}

// Coordinates: uv covers the picture 0..1; P space is uv with x stretched to
// the aspect ratio, so distances in it are isotropic.
float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
float PX() { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }
mat2 rot2(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// Hashes, all in [0, 1).
float hash11(float p)
{
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}
float hash21(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}
vec2 hash22(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.xx + q.yz) * q.zy);
}
vec3 hash32(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

// Noise.
float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash21(i);
    float b = hash21(i + vec2(1.0, 0.0));
    float c = hash21(i + vec2(0.0, 1.0));
    float d = hash21(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

vec3 nuvMod289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 nuvMod289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 nuvPermute(vec4 x) { return nuvMod289(((x * 34.0) + 1.0) * x); }
vec4 nuvTaylorInvSqrt(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

// The widely published 3D simplex noise (skew 1/3, unskew 1/6, gradients on a
// 7x7 ring), about -1..1.
float snoise(vec3 v)
{
    const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
    const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);

    vec3 i = floor(v + dot(v, C.yyy));
    vec3 x0 = v - i + dot(i, C.xxx);

    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g.xyz, l.zxy);
    vec3 i2 = max(g.xyz, l.zxy);

    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - D.yyy;

    i = nuvMod289(i);
    vec4 p = nuvPermute(nuvPermute(nuvPermute(i.z + vec4(0.0, i1.z, i2.z, 1.0)) + i.y +
                                   vec4(0.0, i1.y, i2.y, 1.0)) +
                        i.x + vec4(0.0, i1.x, i2.x, 1.0));

    float n_ = 0.142857142857; // 1/7
    vec3 ns = n_ * D.wyz - D.xzx;

    vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
    vec4 x_ = floor(j * ns.z);
    vec4 y_ = floor(j - 7.0 * x_);

    vec4 x = x_ * ns.x + ns.yyyy;
    vec4 y = y_ * ns.x + ns.yyyy;
    vec4 h = 1.0 - abs(x) - abs(y);

    vec4 b0 = vec4(x.xy, y.xy);
    vec4 b1 = vec4(x.zw, y.zw);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));

    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

    vec3 p0 = vec3(a0.xy, h.x);
    vec3 p1 = vec3(a0.zw, h.y);
    vec3 p2 = vec3(a1.xy, h.z);
    vec3 p3 = vec3(a1.zw, h.w);

    vec4 norm = nuvTaylorInvSqrt(vec4(dot(p0, p0), dot(p1, p1), dot(p2, p2), dot(p3, p3)));
    p0 *= norm.x;
    p1 *= norm.y;
    p2 *= norm.z;
    p3 *= norm.w;

    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(p0, x0), dot(p1, x1), dot(p2, x2), dot(p3, x3)));
}

float fbm2(vec2 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int i = 0; i < 5; ++i)
    {
        s += a * vnoise(p);
        p = rot2(0.5) * p * 2.03 + 11.7;
        a *= 0.5;
    }
    return s / 0.96875;
}

float fbm3(vec3 p)
{
    float s = 0.0;
    float a = 0.5;
    for (int i = 0; i < 4; ++i)
    {
        s += a * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        a *= 0.5;
    }
    return 0.5 + 0.5 * s / 0.9375;
}

// Colour.
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0) return mix(a, b, t);
    if (t < 2.0) return mix(b, c, t - 1.0);
    return mix(c, d, t - 2.0);
}
vec3 hex(int h) { return vec3((h >> 16) & 255, (h >> 8) & 255, h & 255) / 255.0; }

// The person mask at full resolution, honouring the engine's mask controls.
float maskAt(vec2 p)
{
    if (Scope < 0.5) return 1.0;
    vec4 c = srcPM(p);
    if (int(Mask_Source + 0.5) == 1)
    {
        vec3 rgb = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(rgb)) * step(1e-4, c.a);
    }
    return c.a;
}

// Central-difference gradient of one field channel (0..3 = r, g, b, a) in uv
// units; for the mask channels it points into the person.
vec2 fieldGrad(vec2 p, int ch)
{
    int k = clamp(ch, 0, 3);
    vec2 e = 1.5 * fieldTexel;
    float x1 = field(p + vec2(e.x, 0.0))[k];
    float x0 = field(p - vec2(e.x, 0.0))[k];
    float y1 = field(p + vec2(0.0, e.y))[k];
    float y0 = field(p - vec2(0.0, e.y))[k];
    return vec2((x1 - x0) / max(2.0 * e.x, 1e-9), (y1 - y0) / max(2.0 * e.y, 1e-9));
}

// Output rules. Everything an effect writes is premultiplied.
vec4 outPM(vec3 c, float a)
{
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * a, a);
}
// The final guard of every effect: no NaN or infinity (tested on the bits, so
// no compiler can fold the test away) and always valid premultiplied colour.
vec4 safePM(vec4 c)
{
    bvec4 bad = equal(floatBitsToUint(c) & uvec4(0x7f800000u), uvec4(0x7f800000u));
    if (any(bad)) return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    c.rgb = min(c.rgb, vec3(c.a));
    return c;
}
vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

// Volume lighting: the blurred mask as an inflated height field plus luma
// relief, lit so that a locally flat field gives back the input colour.
vec3 vol3D(vec3 col, vec2 uv, float amt)
{
    if (amt <= 0.001) return col;
    vec2 e = 2.0 * fieldTexel;
    vec4 F = field(uv);
    vec4 Fx1 = field(uv + vec2(e.x, 0.0));
    vec4 Fx0 = field(uv - vec2(e.x, 0.0));
    vec4 Fy1 = field(uv + vec2(0.0, e.y));
    vec4 Fy0 = field(uv - vec2(0.0, e.y));
    vec2 gB = vec2(0.65 * Fx1.b + 0.35 * Fx1.g - (0.65 * Fx0.b + 0.35 * Fx0.g),
                   0.65 * Fy1.b + 0.35 * Fy1.g - (0.65 * Fy0.b + 0.35 * Fy0.g));
    vec2 gL = vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a) * step(0.2, F.r);
    vec2 gM = vec2(Fx1.r - Fx0.r, Fy1.r - Fy0.r);
    vec3 N = normalize(vec3(-(7.0 * gB + 1.2 * gM + 1.8 * gL), 1.0));
    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 Hv = normalize(Ld + vec3(0.0, 0.0, 1.0));
    float flatD = 0.3 + Ld.z;
    float flatS = pow(Hv.z, 40.0);
    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, Hv), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = 0.55 + 0.45 * smoothstep(0.0, 0.6, F.b);
    vec3 lit = col * dif * ao + (0.6 * col + 0.4) * rim * 0.7 + spc * 0.55;
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + 0.5 * F.g));
}
vec4 vol3DPM(vec4 pm, vec2 uv, float amt)
{
    vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0);
    return vec4(vol3D(c, uv, amt) * pm.a, pm.a);
}

// ---------------------------------------------------------------- physics (P space)
vec2 bodyVelP(vec2 p)
{
    vec2 v = bodyVel(p) * 1.6;
    v.x *= ASPECT();
    return v;
}
vec2 inertiaP(vec2 p)
{
    vec2 d = inertiaD(p);
    d.x *= ASPECT();
    return d * Inertia;
}

// ---------------------------------------------------------------- 2D to 3D
// A glossy tube along a contour of the wide mask channel: the 3D edge of a
// converted effect.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset,
              float lumpy)
{
    if (width <= 0.001) return vec4(0.0);
    float hw = 0.05 + 0.14 * width;
    float cb = 0.5 + 0.2 * inset;
    vec2 pp = uv * vec2(ASPECT(), 1.0);
    float nz = (fbm2(7.0 * pp + vec2(0.0, 0.1 * time)) - 0.5) * lumpy * 1.2;
    float b = field(uv).b;
    float w = 1.0 - abs(b - cb) / hw + nz;
    if (w <= 0.0) return vec4(0.0);
    vec2 e = 1.5 * fieldTexel;
    float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
    float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);
    float prof = sqrt(clamp(w, 0.0, 1.0));
    vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + 0.6 * nz, 1.0));
    vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
    float df = max(dot(N, Ld), 0.0);
    float sp = pow(max(dot(reflect(-Ld, N), vec3(0.0, 0.0, 1.0)), 0.0), 20.0 + 60.0 * gloss);
    float fr = (1.0 - N.z) * (1.0 - N.z);
    vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = smoothstep(0.0, 0.15, w);
    return vec4(col * al, al);
}

// Studio 3D: turns any effect's finished colour into a lit figure with a rim
// tube of its own material and a drop shadow. The lighting deliberately pushes
// colours past the gamut (tone map, saturation boost, glossy rim), and the main
// template applies no guard after it, so the result is made valid
// premultiplied colour here.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
    vec2 e = 2.0 * fieldTexel;
    vec4 F = field(uv);
    vec4 Fx1 = field(uv + vec2(e.x, 0.0));
    vec4 Fx0 = field(uv - vec2(e.x, 0.0));
    vec4 Fy1 = field(uv + vec2(0.0, e.y));
    vec4 Fy0 = field(uv - vec2(0.0, e.y));
    vec2 gB = vec2(0.65 * Fx1.b + 0.35 * Fx1.g - (0.65 * Fx0.b + 0.35 * Fx0.g),
                   0.65 * Fy1.b + 0.35 * Fy1.g - (0.65 * Fy0.b + 0.35 * Fy0.g));
    vec2 gL = vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a) * step(0.2, F.r);
    vec3 N = normalize(vec3(-(7.5 * gB + 2.2 * gL) * relief, 1.0));

    vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3(0.0);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

    // The key light swings with the body so reflections slide as on a turning object.
    vec2 bv = 1.6 * bodyVel(uv);
    vec3 V = vec3(0.0, 0.0, 1.0);
    vec3 Lk = normalize(vec3(-0.45 - 0.5 * bv.x, 0.62 - 0.5 * bv.y, 0.62));
    vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));

    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = pow(1.0 - max(N.z, 0.0), 2.5);
    vec3 Hk = normalize(Lk + V);
    float nh = max(dot(N, Hk), 0.0);
    float coat = pow(nh, 110.0);
    float broad = pow(nh, 14.0);
    float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));

    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * 0.28 * df + 0.4) * ao +
               vec3(1.0, 0.97, 0.92) * (0.95 * coat + 0.18 * broad) +
               mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    lit = 1.0 - exp(-1.7 * lit);
    lit = mix(vec3(luma(lit)), lit, 1.18);
    vec4 r = vec4(mix(c, lit, clamp(1.1 * relief, 0.0, 1.0)) * fx.a, fx.a);

    vec2 g = fieldGrad(uv, 2);
    vec2 inw = length(g) > 1e-3 ? 0.015 * normalize(g) : vec2(0.0);
    vec4 s4 = srcPM(uv + inw);
    vec3 tint = fx.a > 0.25 ? c : (s4.a > 1e-3 ? s4.rgb / s4.a : vec3(0.6));
    vec4 rim = rimTube3(uv, edge, 0.3 * tint, 1.15 * tint + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
    vec4 res = over(rim, r);

    // A soft drop shadow and a tight contact shadow, falling right of and below the figure.
    float sh = 0.55 * smoothstep(0.05, 0.55, field(vec2(uv.x - 0.02, uv.y + 0.032)).b) +
               0.35 * smoothstep(0.3, 0.6, field(vec2(uv.x - 0.004, uv.y + 0.006)).b);
    return safePM(over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a))));
}

// Lays a premultiplied overlay onto a straight colour plus coverage, keeping
// soft edges right over transparent areas.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
    float na = hud.a + alpha * (1.0 - hud.a);
    if (na > 1e-4) col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}
)GLSL";

// The whole library text as the engine places it into a program: the common
// sections followed by the brand kit.
inline std::string CommonLibraryText()
{
    // The brand kit comes last because its functions call ASPECT and toP from the common text, and
    // GLSL needs a function defined before its first use; a new string is built on each call.
    return std::string(kCommonLibrary) + kBrandKit;
}

} // namespace shaders
