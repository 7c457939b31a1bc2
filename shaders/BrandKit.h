#pragma once
// The brand kit: the last section of the common library. The brand uniforms
// and the functions an effect uses to draw a brand text line, the logo beside
// a line, or the logo anchored to the screen.
//
// A main-program variant defines FX_LOGO_SCREEN_OFF or FX_LOGO_TEXT_OFF when
// the frame's logo would not be drawn there (brand/Brand.h holds the tests).
//
// The uniforms are set only by the brand layer, once per frame. A program of
// an effect without the brand layer leaves them at zero, and then every
// drawing function answers 0 and `brandScreen` gives back its input. Texture
// reads use explicit levels: these functions are called inside per-pixel
// branches, where implicit derivatives are undefined.
//
// P space is uv with x stretched to the aspect ratio (0..ASPECT by 0..1, y
// up); a line box is 1 "line height" high; colours are premultiplied.

namespace shaders
{

inline constexpr const char* kBrandKit = R"GLSL(
// ---------------------------------------------------------------- NuvFX brand
uniform sampler2D brandTex;
uniform sampler2D brandLogo;
uniform vec4 brandRow[16];
uniform int brandLines;
uniform vec4 brandLogoInfo;
uniform vec4 brandLogoPos;

bool brandHasLine(int k) { return k >= 0 && k < min(brandLines, 16); }

// Width of line k in line heights.
float brandW(int k) { return brandHasLine(k) ? brandRow[clamp(k, 0, 15)].w : 0.0; }

// Coverage of line k at q (line heights; q.y 0 at the bottom, 1 at the top).
// The range test is written so that a NaN coordinate fails it too.
float brandInk(int k, vec2 q)
{
    if (!brandHasLine(k)) return 0.0;
    vec4 row = brandRow[clamp(k, 0, 15)];
    if (!(q.y >= 0.0 && q.y <= 1.0 && q.x >= 0.0 && q.x <= row.w)) return 0.0;
    vec2 t = vec2(q.x / max(row.w, 1e-4) * row.x, mix(row.z, row.y, q.y));
    return textureLod(brandTex, t, 0.0).r;
}

float brandText(int k, vec2 P, vec2 org, float h)
{
    if (!(h > 0.0)) return 0.0;
    return brandInk(k, (P - org) / h);
}

bool brandHasLogo() { return brandLogoInfo.x > 0.5; }
bool brandWithText() { return brandLogoInfo.x > 0.5 && int(brandLogoInfo.z + 0.5) == 1; }
float brandLogoAsp() { return max(brandLogoInfo.y, 0.05); }

// The logo at q in [0, 1] x [0, 1] (q.y up) at mip level lod, with its opacity.
vec4 brandLogoPML(vec2 q, float lod)
{
    if (!brandHasLogo()) return vec4(0.0);
    if (!(q.x >= 0.0 && q.x <= 1.0 && q.y >= 0.0 && q.y <= 1.0)) return vec4(0.0);
    return textureLod(brandLogo, vec2(q.x, 1.0 - q.y), lod) * brandLogoInfo.w;
}

// The level at which one logo texel covers about one output pixel for a box h high.
float brandLogoLod(float h)
{
    return max(0.0, log2(max(brandLogoPos.w, 1.0) / max(h * resolution.y, 1.0)));
}

vec4 brandLogoPM(vec2 q) { return brandLogoPML(q, 0.0); }

vec4 brandLogoAt(vec2 P, vec2 org, float h)
{
    return brandLogoPML((P - org) / vec2(h * brandLogoAsp(), h), brandLogoLod(h));
}

// The room the logo takes in front of a line of height h.
float brandLogoGap(float h)
{
    return brandWithText() ? h * 1.25 * brandLogoPos.z * brandLogoAsp() + 0.35 * h : 0.0;
}

vec4 brandLogoBeside(vec2 P, vec2 textOrg, float h)
{
#ifdef FX_LOGO_TEXT_OFF
    return vec4(0.0);
#endif
    if (!brandWithText()) return vec4(0.0);
    float lh = 1.25 * h * brandLogoPos.z;
    vec2 org = vec2(textOrg.x - brandLogoGap(h), textOrg.y + (h - lh) * 0.5);
    return brandLogoAt(P, org + brandLogoPos.xy * 3.0 * h, lh);
}

vec4 brandLogoAfter(vec2 P, vec2 textOrg, float h, float textW)
{
#ifdef FX_LOGO_TEXT_OFF
    return vec4(0.0);
#endif
    if (!brandWithText()) return vec4(0.0);
    float lh = 1.25 * h * brandLogoPos.z;
    vec2 org = vec2(textOrg.x + textW + 0.35 * h, textOrg.y + (h - lh) * 0.5);
    return brandLogoAt(P, org + brandLogoPos.xy * 3.0 * h, lh);
}

float brandL(int k, vec2 P, vec2 org, float h) { return brandText(k, P, org, h); }
float brandR(int k, vec2 P, vec2 org, float h)
{
    return brandText(k, P, org - vec2(brandW(k) * h, 0.0), h);
}
float brandC(int k, vec2 P, vec2 org, float h)
{
    return brandText(k, P, org - vec2(0.5 * brandW(k) * h, 0.0), h);
}

// Bold by a second copy shifted 0.075 b h (b from 0 to 1): to the right for a
// left-aligned line, to the left for a right-aligned one so its end stays put.
float brandLB(int k, vec2 P, vec2 org, float h, float b)
{
    if (b > 0.0) return max(brandL(k, P, org, h), brandL(k, P - vec2(0.075 * b * h, 0.0), org, h));
    return brandL(k, P, org, h);
}
float brandRB(int k, vec2 P, vec2 org, float h, float b)
{
    if (b > 0.0) return max(brandR(k, P, org, h), brandR(k, P + vec2(0.075 * b * h, 0.0), org, h));
    return brandR(k, P, org, h);
}

// The screen-anchored logo over the premultiplied colour c.
vec4 brandScreen(vec4 c, vec2 uv)
{
#ifdef FX_LOGO_SCREEN_OFF
    return c;
#endif
    int pl = int(brandLogoInfo.z + 0.5);
    if (!brandHasLogo() || pl < 2) return c;
    float A = ASPECT();
    float h = 0.16 * brandLogoPos.z;
    float w = h * brandLogoAsp();
    if (w > 0.92 * A)
    {
        h = h * 0.92 * A / w;
        w = 0.92 * A;
    }
    float m = 0.045;
    vec2 org;
    if (pl == 2) org = vec2(m, 1.0 - m - h);
    else if (pl == 3) org = vec2(A - m - w, 1.0 - m - h);
    else if (pl == 4) org = vec2(m, m);
    else if (pl == 5) org = vec2(A - m - w, m);
    else org = vec2((A - w) * 0.5, (1.0 - h) * 0.5);
    org += brandLogoPos.xy * vec2(A, 1.0);
    vec4 l = brandLogoAt(toP(uv), org, h);
    return l + c * (1.0 - l.a);
}
)GLSL";

} // namespace shaders
