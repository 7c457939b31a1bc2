/*
 * Composites the look over the keyed picture, bottom to top: an optional green or host background,
 * the picture, a drag layer of big palette-snapped pixels with sideways-shifted face blocks, a
 * cascade of pop-up windows hung under the top of the head, and two cursor swarms. Per-frame work
 * is split across passes. fxPre stores each cell's two flow directions, which cursorTable reads
 * through preCell, so the pre-pass must run before the tables pass. fxTables then fills one table
 * that main, dragLayer, windowsLayer, cursorLayer and fxTileQuiet read through tableAt. finish
 * blends colour and coverage with the input by Mix.
 */
#pragma once
// The look of Nuv Brindlecast as one GLSL text: the effect's own fragment code,
// which the engine wraps with the common library and the main template before
// compiling it into the main program and into the pre-pass program.
//
// Contract with the engine (who reads this: the effect's constructor hands it to
// the engine's set-up once; nothing else touches it):
// - The entry point is written exactly "void main()"; the engine renames it in
//   both programs, and in the main program every "i_uv" reads the body-following
//   coordinate instead, so SETUP below sees the displaced picture.
// - Every parameter of the effect is a float uniform of the same name, declared
//   by the plug-in base ahead of this text; the text declares none of its own.
// - The text never contains "bodyVel" or "inertia" (lower case, even inside a
//   longer word), so the engine keeps moving the whole look with the body
//   itself: its set-up searches the raw text for those two, comments included,
//   and either one switches that motion off.
// - smoothstep, normalize, sqrt, pow and atan are redirected to the library's
//   guarded versions, so only their float/vecN forms that the guarded versions
//   offer may be used (no vector atan, for instance).
//
// Each section is its own literal: some compilers cap a single string literal
// at 16 KB, while adjacent literals may be joined to far more.

namespace brindlecast
{

inline constexpr char kShaderCode[] =
    // ------------------------------------------------------------------ helpers
    R"GLSL(
// ---------------------------------------------------------------- Osko helpers
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP(uv); float px = PX();

vec3 S(vec2 p) { return srcRGB(p); }

// Colour averaged over a ring of radius r pixels: region colours for the drag
// layer, so a big pixel shows the colour of its area instead of one noisy texel.
vec3 blurR(vec2 uv, float r)
{
    vec3 s = 2.0 * S(uv);
    // A zero-sized viewport must not turn the taps into NaN.
    vec2 onePx = 1.0 / max(resolution, vec2(1.0));
    for (int i = 0; i < 8; i++)
    {
        float a = 0.785398 * float(i) + 0.39;
        vec2 d = vec2(cos(a), sin(a)) * onePx;
        s += S(uv + r * d) + 1.5 * S(uv + 0.5 * r * d);
    }
    return s / 22.0;
}

// Blends colour and coverage together from the untouched input (Mix 0) to the
// look (Mix 1); the volume lighting is applied to the look only.
vec4 finish(vec3 col, float alpha, vec2 uv)
{
    vec4 o = srcPM(uv);
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3(0.0);
#ifdef FX_VOLUME_OFF
    vec3 lit = clamp(col, 0.0, 1.0);
#else
    vec3 lit = clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0);
#endif
    vec3 c = mix(orig, lit, Mix);
    float aa = mix(o.a, clamp(alpha, 0.0, 1.0), Mix);
    return safePM(vec4(c * aa, aa));
}
// ---------------------------------------------------------------- end Osko helpers
)GLSL"
    // --------------------------------------------------------------- 5x7 font
    R"GLSL(
// 46 glyphs of 7 rows, top row first; bit 4 is the leftmost column.
// 0-25 A-Z, 26-35 0-9, then space - ! . ? : / % + and the degree sign.
const int FONT57[322] = int[322](
    14, 17, 17, 31, 17, 17, 17,   30, 17, 17, 30, 17, 17, 30,
    14, 17, 16, 16, 16, 17, 14,   30, 17, 17, 17, 17, 17, 30,
    31, 16, 16, 30, 16, 16, 31,   31, 16, 16, 30, 16, 16, 16,
    14, 17, 16, 23, 17, 17, 15,   17, 17, 17, 31, 17, 17, 17,
    14, 4, 4, 4, 4, 4, 14,        7, 2, 2, 2, 2, 18, 12,
    17, 18, 20, 24, 20, 18, 17,   16, 16, 16, 16, 16, 16, 31,
    17, 27, 21, 21, 17, 17, 17,   17, 17, 25, 21, 19, 17, 17,
    14, 17, 17, 17, 17, 17, 14,   30, 17, 17, 30, 16, 16, 16,
    14, 17, 17, 17, 21, 18, 13,   30, 17, 17, 30, 20, 18, 17,
    15, 16, 16, 14, 1, 1, 30,     31, 4, 4, 4, 4, 4, 4,
    17, 17, 17, 17, 17, 17, 14,   17, 17, 17, 17, 17, 10, 4,
    17, 17, 17, 21, 21, 21, 10,   17, 17, 10, 4, 10, 17, 17,
    17, 17, 10, 4, 4, 4, 4,       31, 1, 2, 4, 8, 16, 31,
    14, 17, 19, 21, 25, 17, 14,   4, 12, 4, 4, 4, 4, 14,
    14, 17, 1, 2, 4, 8, 31,       31, 2, 4, 2, 1, 17, 14,
    2, 6, 10, 18, 31, 2, 2,       31, 16, 30, 1, 1, 17, 14,
    6, 8, 16, 30, 17, 17, 14,     31, 1, 2, 4, 8, 8, 8,
    14, 17, 17, 14, 17, 17, 14,   14, 17, 17, 15, 1, 2, 12,
    0, 0, 0, 0, 0, 0, 0,          0, 0, 0, 31, 0, 0, 0,
    4, 4, 4, 4, 4, 0, 4,          0, 0, 0, 0, 0, 12, 12,
    14, 17, 1, 2, 4, 0, 4,        0, 12, 12, 0, 12, 12, 0,
    1, 2, 2, 4, 8, 8, 16,         25, 26, 2, 4, 8, 11, 19,
    0, 4, 4, 31, 4, 4, 0,         12, 18, 18, 12, 0, 0, 0);

// Ink of one glyph in a 6 x 8 cell (lp 0..1, y up); the sixth column and the
// bottom row are the spacing to the next glyph and line.
float glyph57(vec2 lp, int code)
{
    // An out-of-table code would read past the array, which GLSL leaves undefined.
    if (code < 0 || code > 45) return 0.0;
    if (lp.x < 0.0 || lp.y < 0.0 || lp.x >= 1.0 || lp.y >= 1.0) return 0.0;
    int cx = int(floor(6.0 * lp.x));
    int cy = int(floor(8.0 * lp.y));
    if (cx > 4 || cy < 1 || cy > 7) return 0.0;
    int bits = FONT57[7 * code + (7 - cy)];
    return float((bits >> (4 - cx)) & 1);
}
)GLSL"
    // ----------------------------------------------------------- cursor swarm
    R"GLSL(
// Signed distance to the classic arrow, in cursor pixels (tip at the origin,
// y down), negative inside. The crossing test flips the sign whichever way an
// edge runs, so the outline's winding does not matter.
float sdCursor(vec2 p)
{
    const vec2 V[7] = vec2[7](vec2(0.0, 0.0), vec2(0.0, 15.0), vec2(4.0, 11.0), vec2(7.0, 18.0),
                              vec2(9.0, 17.0), vec2(6.0, 10.0), vec2(11.0, 10.0));
    float d = dot(p - V[0], p - V[0]);
    float s = 1.0;
    int j = 6;
    for (int i = 0; i < 7; i++)
    {
        vec2 e = V[j] - V[i];
        vec2 w = p - V[i];
        vec2 b = w - e * clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
        d = min(d, dot(b, b));
        bvec3 c = bvec3(p.y >= V[i].y, p.y < V[j].y, e.x * w.y > e.y * w.x);
        if (all(c) || all(not(c))) s = -s;
        j = i;
    }
    return s * sqrt(d);
}

// One direction per cell: neighbouring cells get similar ones, so the swarm
// drifts like a flock instead of every cursor pointing its own way.
vec2 cellFlowDir(vec2 P, float cs)
{
    vec2 c0 = (floor(P / cs) + 0.5) * cs;
    vec2 flow = vec2(fbm2(1.5 * c0 + vec2(0.25 * time, 1.7)),
                     fbm2(1.5 * c0 + vec2(4.3, -0.22 * time))) - 0.5;
    return normalize(flow + vec2(1e-4, 0.0));
}

// The flow of both cursor layers, worked out once per cell in the small
// pre-pass instead of for every cursor at every pixel (ten fbm octaves each).
vec4 fxPre(vec2 uv)
{
    vec2 P = toP(uv);
    return vec4(cellFlowDir(P, 0.045), cellFlowDir(P, 0.07));
}

// Whether cell id of one swarm holds a cursor, from its hash, the top bias's
// height ramp and the person field: cover 0 keeps to a band along the outline
// of the wide mask, 1 fills the whole body. The placement weight is at most
// the height ramp while Cover and Top_Bias stay within 0..1 (the person
// field's part is at most 1), so a hash above the density times that ramp
// means no cursor whatever the field says.
bool cursorPlaced(vec2 id, float cs, float dens, float cover, float seed, float topBias)
{
    vec3 h = hash32(1.31 * id + seed);
    float top = mix(1.0, smoothstep(0.35, 0.75, toUV((id + 0.5) * cs).y), topBias);
    if (cover >= 0.0 && cover <= 1.0 && topBias >= 0.0 && topBias <= 1.0 &&
        h.z > max(dens, 0.0) * (1.0001 * top + 1e-6))
        return false;
    vec2 cu = toUV((id + 0.5) * cs);
    vec4 F = field(cu);
    float band = smoothstep(0.03, 0.3, F.b) * (1.0 - smoothstep(0.75, 0.98, F.b));
    float near = mix(band, smoothstep(0.05, 0.5, F.b), cover);
    near *= mix(1.0, smoothstep(0.35, 0.75, cu.y), topBias);
    return h.z <= dens * near;
}

// Farthest a cursor's box reaches from its tip, in P units: 25.3 cursor
// pixels at the largest size.
float cursorReach(float sizeMax) { return 25.3 * sizeMax / 19.0; }

// How many cells around its own a pixel must look at. A cursor sits up to 0.65
// cells from its cell centre on each axis; normally the eight neighbours hold
// every cursor that can touch the pixel, but a cursor that is big against its
// cell (a large Cursor_Size at a small render size) would then be sliced along
// the cell borders, so the search widens to what it can reach, up to three.
int cursorRing(float cs, float sizeMax)
{
    return int(clamp(floor(1.15 + cursorReach(sizeMax) / cs), 1.0, 3.0));
}

// One cell of a swarm's table, worked out once per frame: texel 0 the
// cursor's tip and the cosine and sine of its angle, texel 1 its size and,
// as three 17-bit integers, the candidate mask of the pixels in this cell:
// the cells of the search ring (bit (oy + 3) * 7 + (ox + 3), as
// takeLowestCell walks them) holding a cursor that can reach the cell. A
// cursor sways at most 0.3 cells from its resting point, and its box lies
// within 25.3 cursor pixels of its tip; the slack covers rounding.
vec4 cursorTable(vec2 id, int texel, float cs, float sizeMin, float sizeMax, float dens,
                 float cover, float seed, float topBias)
{
    vec3 h = hash32(1.31 * id + seed);
    vec2 c0 = (id + 0.5) * cs;
    float sz = mix(sizeMin, sizeMax, h.x * h.x) / 19.0;
    if (texel == 1)
    {
        int ring = cursorRing(cs, sizeMax);
        vec2 lo = id * cs - 1e-3 * cs;
        vec2 hi = (id + 1.0) * cs + 1e-3 * cs;
        uvec2 bits = uvec2(0u);
        for (int oy = -ring; oy <= ring; oy++)
        {
            for (int ox = -ring; ox <= ring; ox++)
            {
                vec2 n = id + vec2(float(ox), float(oy));
                if (!cursorPlaced(n, cs, dens, cover, seed, topBias)) continue;
                vec3 hn = hash32(1.31 * n + seed);
                float szn = mix(sizeMin, sizeMax, hn.x * hn.x) / 19.0;
                vec2 rest = (n + 0.5) * cs + 0.7 * cs * (hn.xy - 0.5);
                float reach = 1.001 * (0.3 * cs + 25.3 * szn) + 1e-5;
                vec2 d = max(max(lo - rest, rest - hi), 0.0);
                if (dot(d, d) > reach * reach) continue;
                int b = (oy + 3) * 7 + (ox + 3);
                if (b < 32) bits.x |= 1u << b;
                else bits.y |= 1u << (b - 32);
            }
        }
        return vec4(sz, float(bits.x & 0x1FFFFu), float((bits.x >> 17) | ((bits.y & 3u) << 15)),
                    float(bits.y >> 2));
    }
    vec2 cu = toUV(c0);

    // Cells off the picture have no pre-pass texel: work their flow out here.
    vec2 dir;
    if (cu.x < 0.0 || cu.x > 1.0 || cu.y < 0.0 || cu.y > 1.0)
    {
        dir = cellFlowDir(c0, cs);
    }
    else
    {
        vec4 cf = preCell(cu);
        dir = seed < 4.0 ? cf.xy : cf.zw;
    }

    vec2 pos = c0 + 0.7 * cs * (h.xy - 0.5) + 0.3 * cs * sin(time * (0.8 + h.x) + 6.28 * h.y) * dir;
    float ang = atan(dir.y, dir.x) - 2.2 + 0.8 * (h.y - 0.5);
    return vec4(pos, cos(ang), sin(ang));
}

// P in the cursor's own pixels (tip at the origin, y down); c is the cell's
// texel 0 and sz its size (cursorTable).
vec2 cursorPixel(vec2 P, vec4 c, float sz)
{
    vec2 q = P - c.xy;
    q = vec2(q.x * c.z + q.y * c.w, -q.x * c.w + q.y * c.z);
    return vec2(q.x, -q.y) / sz;
}

// Whether a cursor's box holds cp (cursor pixels): outside it the cursor
// leaves the pixel untouched.
bool cursorBoxHolds(vec2 cp) { return cp.x >= -2.0 && cp.x <= 14.0 && cp.y >= -2.0 && cp.y <= 21.0; }

// The cursor at cursor pixel cp, premultiplied.
vec4 cursorInk(vec2 cp, float sz)
{
    float d = sdCursor(cp);
    float aa = PX() / sz;
    float fill = 1.0 - smoothstep(-aa, aa, d);
    float line = 1.0 - smoothstep(1.0 - aa, 1.0 + aa, abs(d));
    vec3 col = mix(vec3(1.0), vec3(0.0), clamp(line * step(-1.6, d), 0.0, 1.0));
    float al = clamp(max(fill, line * step(d, 1.2)), 0.0, 1.0);
    return outPM(col, al);
}

// Where a swarm's cells lie in the frame's tables: from row rowBase, one row
// per cell row and two texels per cell, with a margin of cells around the
// picture wide enough for the search ring (3 cells) and the body-following
// displacement (at most 0.04 of the picture).
ivec2 cursorMargin(float cs)
{
    return ivec2(4 + int(ceil(0.05 * ASPECT() / cs)), 4 + int(ceil(0.05 / cs)));
}
ivec2 cursorTexel(vec2 id, float cs, int rowBase)
{
    ivec2 m = cursorMargin(cs);
    return ivec2(2 * (int(id.x) + m.x), rowBase + int(id.y) + m.y);
}
const int kCursorRows0 = 41; // cells of 0.045: 22 + 1 rows and two margins of 6
const int kCursorRows1 = 76; // cells of 0.07: 14 + 1 rows and two margins of 5

// The cells of a 7 x 7 search as bits, row by row from the bottom left: bit
// (oy + 3) * 7 + (ox + 3), the low 32 in x and the rest in y. Taking the
// lowest bit first walks the cells in the search order.
int takeLowestCell(inout uvec2 cells)
{
    if (cells.x != 0u)
    {
        int b = findLSB(cells.x);
        cells.x &= cells.x - 1u;
        return b;
    }
    int b = 32 + findLSB(cells.y);
    cells.y &= cells.y - 1u;
    return b;
}

vec2 cellOffset(int b) { return vec2(float(b % 7 - 3), float(b / 7 - 3)); }

// One swarm: at most one cursor per cell of size cs, so cursors spread like
// particles without clumping. Cursors found earlier stay on top.
//
// Which cells hold a cursor that can reach this pixel's cell, and where each
// cursor is this frame, come from the tables pass; a pixel only walks that
// candidate mask and draws the cursors whose box holds it. A software
// rasteriser leaves a loop as soon as every pixel of a group is done, so the
// walk costs as many turns as the busiest pixel has candidates.
vec4 cursorLayer(vec2 P, float cs, int rowBase)
{
    vec2 base = floor(P / cs);
    ivec2 t0 = cursorTexel(base, cs, rowBase);
    vec4 m = tableAt(t0.x + 1, t0.y);
    uvec2 cells = uvec2(uint(m.y) | (uint(m.z) << 17), (uint(m.z) >> 15) | (uint(m.w) << 2));

    vec4 acc = vec4(0.0);
    for (int k = 0; k < 49; k++)
    {
        if (cells == uvec2(0u)) break;
        int b = takeLowestCell(cells);
        ivec2 t = cursorTexel(base + cellOffset(b), cs, rowBase);
        float sz = tableAt(t.x + 1, t.y).x;
        vec2 cp = cursorPixel(P, tableAt(t.x, t.y), sz);
        if (!cursorBoxHolds(cp)) continue;
        acc = over(acc, cursorInk(cp, sz));
    }
    return acc;
}
)GLSL"
    // ----------------------------------------------------------- pop-up windows
    R"GLSL(
// Nearest of the look's eight flat colours; green differences weigh most, blue
// least, and the earlier colour wins a tie so the choice never flickers.
vec3 palQ(vec3 c)
{
    const vec3 PAL[8] = vec3[8](vec3(0.93, 0.1, 0.18), vec3(0.12, 0.25, 0.95),
                                vec3(1.0, 0.92, 0.1), vec3(0.15, 0.85, 1.0),
                                vec3(0.7, 1.0, 0.15), vec3(1.0, 1.0, 1.0),
                                vec3(0.04, 0.04, 0.04), vec3(0.2, 0.92, 0.25));
    const vec3 W = vec3(1.0, 1.2, 0.8);
    vec3 best = PAL[0];
    vec3 e0 = (c - PAL[0]) * W;
    float bestErr = dot(e0, e0);
    for (int i = 1; i < 8; i++)
    {
        vec3 e = (c - PAL[i]) * W;
        float err = dot(e, e);
        if (err < bestErr)
        {
            bestErr = err;
            best = PAL[i];
        }
    }
    return best;
}

// Picture colour as a window shows it: where the key left nothing, chroma green,
// so an empty part of the picture reads as green screen and not as black.
vec3 windowSrc(vec2 uv)
{
    vec4 s = srcPM(uv);
    return s.a > 1e-3 ? s.rgb / s.a : vec3(0.0, 0.92, 0.05);
}

// One texel of the cascade's frame table: texel 0 holds whether the head was
// found and the anchor, texel 1 + i window i's centre and half size.
vec4 windowsTable(int x, float rate)
{
    float tk = floor(time * rate);
    vec3 ha = hash32(vec2(tk, 3.0));

    // Top of the head: the highest masked row in a few columns around the middle.
    bool found = false;
    vec2 anchor = vec2(0.0);
    for (int c = 0; c < 5 && !found; c++)
    {
        float n = float((c + 1) / 2) * ((c % 2) == 1 ? -1.0 : 1.0); // 0, -1, 1, -2, 2
        float x = 0.5 + 0.08 * n + 0.05 * (ha.x - 0.5);
        for (int k = 0; k < 14; k++)
        {
            float y = 0.97 - 0.06 * float(k);
            if (field(vec2(x, y)).r > 0.5)
            {
                anchor = toP(vec2(x, y - 0.1));
                found = true;
                break;
            }
        }
    }
    if (x == 0) return vec4(found ? 1.0 : 0.0, anchor, 0.0);

    vec2 stp = vec2((0.016 + 0.018 * ha.x) * (ha.z < 0.5 ? 1.0 : -1.0), -0.02 - 0.018 * ha.y);
    float fw = float(x - 1);
    vec3 h = hash32(vec2(7.13 * fw, 0.37 * tk + fw));
    vec2 cw = anchor + fw * stp + 0.06 * (h.xy - 0.5) * step(0.7, h.z);
    vec2 hw = vec2(0.11 + 0.1 * h.x, 0.11 + 0.1 * h.y);
    return vec4(cw, hw);
}

// A cascade of grey pop-up windows opening from just under the top of the head,
// re-rolled rate times per second; the first window lies on top.
vec4 windowsLayer(vec2 P, float count, float zoom, float rate)
{
    vec4 acc = vec4(0.0);
    float px = PX();
    float tk = floor(time * rate);

    // The anchor and the cascade's rectangles are the same for every pixel:
    // the tables pass works them out once per frame (windowsTable).
    if (tableAt(0, 0).x < 0.5) return acc;

    // Only the first window that holds P is drawn (windows are opaque and the
    // first lies on top). A software rasteriser runs every branch and every
    // loop turn for all pixels of a group, merely masked, so this loop does
    // nothing but find that window: the drawing below then runs once per
    // pixel instead of once per window of the cascade.
    float fi = -1.0;
    vec2 c = vec2(0.0);
    vec2 hs = vec2(0.0);
    for (int i = 0; i < 14; i++)
    {
        float fw = float(i);
        if (fw >= count) break;
        vec4 r = tableAt(1 + i, 0);
        vec2 dw = P - r.xy;
        if (abs(dw.x) > r.z || abs(dw.y) > r.w) continue;
        fi = fw;
        c = r.xy;
        hs = r.zw;
        break;
    }
    if (fi < 0.0) return acc;

    const float bar = 0.022;
    float bw = 1.5 * px;
    vec3 h2 = hash32(vec2(3.7 * fi + 1.0, 0.61 * tk));
    vec2 d = P - c;
    bool border = abs(d.x) > hs.x - bw || abs(d.y) > hs.y - bw;
    vec3 col;
    if (d.y > hs.y - bar)
    {
        float g = (d.y - (hs.y - bar)) / bar;
        col = vec3(mix(0.68, 0.86, g));

        float th = 0.8 * bar;
        vec2 to = vec2(c.x - hs.x + 0.006 + brandLogoGap(th),
                       c.y + hs.y - 0.5 * bar - 0.48 * th);
        // Title and digits stop short of the close box.
        float clipX = c.x + hs.x - 1.3 * bar;
        float ink = P.x < clipX ? brandL(0, P, to, th) : 0.0;
        if (Numbers > 0.5 && P.x < clipX)
        {
            float dh = 0.754 * th;
            vec2 q = (P - vec2(to.x + brandW(0) * th, to.y + 0.062 * th)) / vec2(0.75 * dh, dh);
            float ci = floor(q.x);
            if (ci >= 0.0 && ci < 4.0 && q.y >= 0.0 && q.y < 1.0)
            {
                int num = int(9999.0 * h2.x);
                int cell = int(ci);
                int digit = cell == 0 ? num / 1000
                          : cell == 1 ? (num / 100) % 10
                          : cell == 2 ? (num / 10) % 10
                                      : num % 10;
                ink = max(ink, glyph57(vec2(fract(q.x), q.y), 26 + digit));
            }
        }
        col = mix(col, vec3(0.12), ink);

        // The brand logo sits before the title like an application icon.
        vec4 lg = brandLogoBeside(P, to, th);
        col = col * (1.0 - lg.a) + lg.rgb;

        vec2 xb = P - vec2(c.x + hs.x - 0.65 * bar, c.y + hs.y - 0.5 * bar);
        float box = max(abs(xb.x), abs(xb.y));
        if (box < 0.32 * bar)
        {
            col = vec3(0.9);
            if (min(abs(xb.x - xb.y), abs(xb.x + xb.y)) < 1.2 * px && box < 0.22 * bar)
                col = vec3(0.1);
        }
    }
    else
    {
        // Either one picture row pulled down the whole window, snapped to flat
        // colours with a touch of random grey per narrow column, or a shifted,
        // magnified piece of the face: one picture read serves both.
        bool rowPull = h2.z < 0.3;
        float rowY = c.y + (h2.y - 0.5) * hs.y;
        vec2 sp = vec2(c.x + (P.x - c.x) * (0.35 + 0.5 * h2.x), rowY + 0.04 * (P.y - c.y));
        float z = 1.0 + zoom * (0.3 + 0.8 * h2.y);
        vec2 off = 1.2 * (h2.xy - 0.5) * hs;
        vec3 sc = windowSrc(toUV(rowPull ? sp : c + off + (P - c) / z));
        col = rowPull ? palQ(mix(sc, vec3(hash11(floor(P.x / 0.012) + tk)), 0.15)) : sc;
    }
    if (border) col = vec3(0.55);

    return outPM(col, 1.0);
}
)GLSL"
    // -------------------------------------------------------------- pixel drag
    R"GLSL(
// The body as big flat-colour pixels smeared down and sideways, whole regions
// melting at once, plus a few face blocks slid sideways. Re-rolled 0.5 rate
// times per second.
// The big pixel of one drag cell, premultiplied: the same for every pixel of
// the cell, so the tables pass works it out once per cell (dragTable).
vec4 dragCell(vec2 cell, float amount, float tk)
{
    const float bs = 0.03;
    // Each column pulls its colour from 0..8 cells above (six in ten) or below.
    vec3 hc = hash32(vec2(cell.x, tk));
    float dragY = floor(9.0 * hc.x * hc.x) * bs * (hc.y < 0.6 ? 1.0 : -1.0);
    // About a third of the three-row bands slide sideways.
    vec3 hr = hash32(vec2(floor(cell.y / 3.0), tk + 5.0));
    float dragX = hr.x < 0.35 ? floor(8.0 * (hr.y - 0.5)) * bs : 0.0;

    vec2 su = toUV((cell + 0.5) * bs + vec2(dragX, dragY));
    vec4 s4 = srcPM(su);
    float melt = vnoise(0.22 * cell + vec2(1.7 * tk, 0.9 * tk));

    vec4 res = vec4(0.0);
    if (s4.a >= 0.5 && melt >= 1.0 - amount)
    {
        // The blur gives each region one coherent colour.
        vec3 sblur = blurR(su, 10.0);
        vec3 sc = mix(s4.rgb / max(s4.a, 1e-3), sblur, 0.7);
        float keepSkin = step(0.6, hash21(1.7 * cell + tk)) * smoothstep(0.3, 0.6, luma(sc));
        float keepReal = step(0.45, hash21(floor(cell / 3.0) + 0.7 * tk));
        res = outPM(mix(palQ(1.3 * sc), sc, max(0.8 * keepSkin, keepReal)), 1.0);
    }
    return res;
}

// Face block i of the frame: texel 16 + i of the first table row holds its
// centre and half size (half size -1 where the person is not at its centre,
// so it is never cut), texel 24 + i its sideways shift.
vec4 blockTable(int i, float tk, bool shift)
{
    float fi = float(i);
    vec3 b = hash32(vec2(5.3 * fi, 1.3 * tk));
    if (shift) return vec4((fract(13.0 * b.x) - 0.5) * 0.12, 0.0, 0.0, 0.0);
    vec2 bc = toP(vec2(0.25 + 0.5 * b.x, 0.45 + 0.45 * b.y));
    vec2 bh = vec2(0.05 + 0.12 * b.z, 0.03 + 0.07 * fract(7.0 * b.z));
    // A block is cut only where the person is at its centre.
    return vec4(bc, maskAt(toUV(bc)) > 0.5 ? bh : vec2(-1.0));
}

// Drag cells lie in table rows 1 + kDragMargin + cell.y and columns
// dragMarginX() + cell.x; the margins cover the pixels the body-following
// displacement moves off the picture (at most 0.04 of the picture).
const int kDragMargin = 3;
int dragMarginX() { return kDragMargin + int(ceil(0.05 * ASPECT() / 0.03)); }

// The body as big flat-colour pixels smeared down and sideways, whole regions
// melting at once, plus a few face blocks slid sideways. Re-rolled 0.5 rate
// times per second.
vec4 dragLayer(vec2 P, float amount, float rate, float blocks)
{
    const float bs = 0.03;
    vec2 cell = floor(P / bs);
    vec4 res = tableAt(int(cell.x) + dragMarginX(), 1 + kDragMargin + int(cell.y));

    // The blocks that hold P as bits, then only those drawn, in block order.
    uint hit = 0u;
    for (int i = 0; i < 8; i++)
    {
        float fi = float(i);
        if (fi >= blocks) break;
        vec4 r = tableAt(16 + i, 0);
        if (abs(P.x - r.x) < r.z && abs(P.y - r.y) < r.w) hit |= 1u << i;
    }
    for (int k = 0; k < 8; k++)
    {
        if (hit == 0u) break;
        int i = findLSB(hit);
        hit &= hit - 1u;
        vec4 f4 = srcPM(toUV(P + vec2(tableAt(24 + i, 0).x, 0.0)));
        vec3 fc = f4.a > 1e-3 ? f4.rgb / f4.a : vec3(0.0);
        res = over(outPM(fc, f4.a), res);
    }
    return res;
}

// The frame's tables (drawn once per frame before the main pass): row 0 the
// windows' anchor and cascade and the face blocks, rows 1..40 the drag cells,
// then the two cursor swarms' cells.
vec4 fxTables(ivec2 t)
{
    if (t.y == 0)
    {
        if (t.x < 16) return windowsTable(t.x, Rate);
        float tk = floor(0.5 * (4.0 * Rate) * time);
        return blockTable(t.x & 7, tk, t.x >= 24);
    }
    if (t.y < kCursorRows0)
    {
        float rate = 4.0 * Rate;
        float tk = floor(0.5 * rate * time);
        return dragCell(vec2(float(t.x - dragMarginX()), float(t.y - 1 - kDragMargin)), Drag, tk);
    }
    // Cursor height in P units: about Cursor_Size pixels of the render size.
    float cpx = Cursor_Size * PX();
    bool first = t.y < kCursorRows1;
    float cs = first ? 0.045 : 0.07;
    ivec2 m = cursorMargin(cs);
    vec2 id = vec2(float(t.x / 2 - m.x), float(t.y - (first ? kCursorRows0 : kCursorRows1) - m.y));
    // One call with the swarm's values chosen: two calls would both run at
    // every texel.
    return cursorTable(id, t.x & 1, cs, (first ? 0.55 : 0.8) * cpx, (first ? 0.9 : 1.25) * cpx,
                       first ? Cursors : 0.8 * Cursors, Cover, first ? 1.0 : 7.0, Top_Bias);
}
)GLSL"
    // ------------------------------------------------------------- quiet tiles
    R"GLSL(
// Whether a box of P units meets the closed box of centre c and half size h
// (a hair wider, for rounding): where the layers' own tests could hold.
bool boxMeets(vec2 lo, vec2 hi, vec2 c, vec2 h)
{
    return all(lessThanEqual(lo, c + h + 1e-4)) && all(greaterThanEqual(hi, c - h - 1e-4));
}

// Whether every cell of a swarm's grid under P box lo..hi has an empty
// candidate mask (cursorLayer reads the mask of the pixel's own cell).
bool cursorCellsEmpty(vec2 lo, vec2 hi, float cs, int rowBase)
{
    ivec2 c0 = ivec2(floor(lo / cs));
    ivec2 c1 = ivec2(floor(hi / cs));
    if (any(greaterThan(c1 - c0, ivec2(63)))) return false;
    for (int y = c0.y; y <= c1.y; y++)
    {
        for (int x = c0.x; x <= c1.x; x++)
        {
            ivec2 t = cursorTexel(vec2(float(x), float(y)), cs, rowBase);
            if (tableAt(t.x + 1, t.y).yzw != vec3(0.0)) return false;
        }
    }
    return true;
}

// Whether none of the drag, window and cursor layers can change a pixel
// whose picture uv lies in lo..hi: the engine then draws the tile with the
// three left out. Each test reads the table texels the layer itself would
// read there, and a parameter the layer's own test might pass counts as on.
bool fxTileQuiet(vec2 lo, vec2 hi)
{
    vec2 pLo = toP(lo);
    vec2 pHi = toP(hi);
    if (!(Drag <= 0.0) || !(Blocks <= 0.5))
    {
        const float bs = 0.03;
        ivec2 c0 = ivec2(floor(pLo / bs));
        ivec2 c1 = ivec2(floor(pHi / bs));
        if (any(greaterThan(c1 - c0, ivec2(63)))) return false;
        for (int y = c0.y; y <= c1.y; y++)
        {
            for (int x = c0.x; x <= c1.x; x++)
            {
                if (tableAt(x + dragMarginX(), 1 + kDragMargin + y) != vec4(0.0)) return false;
            }
        }
        for (int i = 0; i < 8; i++)
        {
            if (float(i) >= Blocks) break;
            vec4 r = tableAt(16 + i, 0);
            if (boxMeets(pLo, pHi, r.xy, r.zw)) return false;
        }
    }
    if (!(Windows <= 0.5) && !(tableAt(0, 0).x < 0.5))
    {
        for (int i = 0; i < 14; i++)
        {
            if (float(i) >= Windows) break;
            vec4 r = tableAt(1 + i, 0);
            if (boxMeets(pLo, pHi, r.xy, r.zw)) return false;
        }
    }
    if (!(Cursors <= 0.0))
    {
        if (!cursorCellsEmpty(pLo, pHi, 0.045, kCursorRows0)) return false;
        if (!cursorCellsEmpty(pLo, pHi, 0.07, kCursorRows1)) return false;
    }
    return true;
}
)GLSL"
    // -------------------------------------------------------------------- main
    R"GLSL(
// Bottom to top: background, picture, drag, windows, far cursors, near cursors.
void main()
{
    SETUP
    vec4 res = vec4(0.0);
    int bgm = int(Background + 0.5);
    if (bgm == 1) res = vec4(0.0, 0.92, 0.05, 1.0);
    vec4 so = srcPM(uv);
    if (bgm == 2) res = hostPM(uv);
    res = over(so, res);

    // Each layer's code is left out of the main program while the layer is
    // off (the effect's constructor holds the matching tests): a software
    // rasteriser would run it anyway.
#ifndef FX_DRAG_OFF
    if (Drag > 0.0 || Blocks > 0.5) res = over(dragLayer(P, Drag, 4.0 * Rate, Blocks), res);
#endif
#ifndef FX_WINDOWS_OFF
    if (Windows > 0.5) res = over(windowsLayer(P, Windows, Zoom, Rate), res);
#endif
#ifndef FX_CURSORS_OFF
    if (Cursors > 0.0)
    {
        // Each swarm's cursors, about Cursor_Size pixels of the render size
        // high, are placed by the tables pass (fxTables).
        res = over(cursorLayer(P, 0.045, kCursorRows0), res);
        res = over(cursorLayer(P, 0.07, kCursorRows1), res);
    }
#endif

    vec3 col = res.a > 1e-4 ? clamp(res.rgb / res.a, 0.0, 1.0) : vec3(0.0);
    fragColor = finish(col, res.a, uv);
}
)GLSL";

} // namespace brindlecast
