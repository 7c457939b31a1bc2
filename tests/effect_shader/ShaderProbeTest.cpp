// The effect's pure shader functions, run on the GPU inside the real assembled
// program and compared with C++ references written from the cursor outline,
// the palette and the digit glyphs.

#include "EffectPrograms.h"

#include "tests/support/Pictures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using probe::Vec4;

class EffectProbe : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The program's one probe context, shared by both suites.
        ASSERT_TRUE(probe::EnsureContext());
        ASSERT_TRUE(probe::EnsureContextCurrent());
    }

    // Evaluates `expr` (GLSL, a vec4 built from the case's input texel `a`) once
    // per case; `functions` may define helpers for it. The person field is 1
    // everywhere, every pre-pass texel holds the flow (1, 0) for both layers,
    // and the picture is 320 x 180.
    static std::vector<Vec4> Run(const std::string& expr, const std::vector<Vec4>& cases,
                                 const std::string& functions = "")
    {
        const std::string probeMain =
            "uniform sampler2D probeIn;\n" + functions +
            "void main()\n{\n"
            "    vec4 a = texelFetch(probeIn, ivec2(gl_FragCoord.xy), 0);\n"
            "    fragColor = " +
            expr + ";\n}\n";
        std::string log;
        GLuint program = probe::BuildProgram(effect_test::EffectVertexText(),
                                             effect_test::ProbeProgramText(probeMain), &log);
        EXPECT_NE(program, 0u) << log;
        if (!program) return {};
        const int width = int(cases.size());
        GLuint input = probe::MakeFloatTexture(cases, width, 1);
        GLuint field = probe::MakeFloatTexture({{1, 1, 1, 1}}, 1, 1);
        GLuint pre = probe::MakeFloatTexture({{1, 0, 1, 0}}, 1, 1);
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "maxUV"), 1.0f, 1.0f);
        glUniform2f(glGetUniformLocation(program, "resolution"), 320.0f, 180.0f);
        auto out = probe::Draw(program, width, 1,
                               {{"probeIn", input}, {"maskField", field}, {"preTex", pre}});
        glUseProgram(0);
        for (GLuint t : {input, field, pre}) glDeleteTextures(1, &t);
        glDeleteProgram(program);
        return out;
    }
};

// ------------------------------------------------------------------ sdCursor

struct P2
{
    double x, y;
};

// The arrow in cursor pixels, tip at the origin, y down.
constexpr P2 kArrow[7] = {{0, 0}, {0, 15}, {4, 11}, {7, 18}, {9, 17}, {6, 10}, {11, 10}};

double SegmentDistance2(P2 p, P2 a, P2 b)
{
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double wx = p.x - a.x, wy = p.y - a.y;
    double t = (wx * ex + wy * ey) / (ex * ex + ey * ey);
    t = std::fmin(std::fmax(t, 0.0), 1.0);
    const double dx = wx - ex * t, dy = wy - ey * t;
    return dx * dx + dy * dy;
}

// Inside by an even-odd ray cast, distance to the nearest edge: a different
// route to the same signed distance than the shader's.
double ReferenceCursorDistance(P2 p)
{
    double d2 = std::numeric_limits<double>::max();
    bool inside = false;
    for (int i = 0, j = 6; i < 7; j = i++)
    {
        d2 = std::fmin(d2, SegmentDistance2(p, kArrow[j], kArrow[i]));
        const P2 a = kArrow[i], b = kArrow[j];
        if ((a.y > p.y) != (b.y > p.y))
        {
            const double xCross = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < xCross) inside = !inside;
        }
    }
    return (inside ? -1.0 : 1.0) * std::sqrt(d2);
}

enum class Where
{
    Inside,
    Outside,
    Outline,
};

struct CursorCase
{
    P2 p;
    Where where;
    double knownDistance; // NaN when only the reference knows it
};

constexpr double kAny = std::numeric_limits<double>::quiet_NaN();

const CursorCase kCursorCases[] = {
    {{2, 8}, Where::Inside, -2.0},      // body, nearest the left edge
    {{1, 3}, Where::Inside, kAny},      // just under the tip
    {{9, 9.5}, Where::Inside, -0.5},    // right wing, over its lower edge
    {{7.5, 16.5}, Where::Inside, kAny}, // in the tail
    {{5.5, 12}, Where::Inside, kAny},   // where the tail meets the body
    {{-3, 7}, Where::Outside, 3.0},     // left of the body
    {{0, -2}, Where::Outside, 2.0},     // above the tip
    {{5, 2}, Where::Outside, kAny},     // right of the diagonal edge
    {{3, 14}, Where::Outside, kAny},    // in the notch left of the tail
    {{20, 20}, Where::Outside, kAny},   // far away, beyond the tail
    {{12, 10}, Where::Outside, 1.0},    // right of the wing's corner
    {{0, 0}, Where::Outline, 0.0},      // the tip
    {{0, 7.5}, Where::Outline, 0.0},    // left edge
    {{5.5, 5}, Where::Outline, 0.0},    // middle of the diagonal
    {{8, 17.5}, Where::Outline, 0.0},   // end of the tail
    {{8.5, 10}, Where::Outline, 0.0},   // underside of the wing
    {{11, 10}, Where::Outline, 0.0},    // wing corner
};

TEST_F(EffectProbe, CursorDistanceIsNegativeInsideAndZeroOnTheOutline)
{
    std::vector<Vec4> in;
    for (const auto& c : kCursorCases) in.push_back({float(c.p.x), float(c.p.y), 0, 0});
    const auto out = Run("vec4(sdCursor(a.xy), 0.0, 0.0, 1.0)", in);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const auto& c = kCursorCases[i];
        const double gpu = out[i][0];
        const double ref = ReferenceCursorDistance(c.p);
        SCOPED_TRACE(::testing::Message() << "p = (" << c.p.x << ", " << c.p.y << ")");
        EXPECT_NEAR(gpu, ref, 1e-4);
        if (!std::isnan(c.knownDistance))
        {
            EXPECT_NEAR(gpu, c.knownDistance, 1e-4);
        }
        switch (c.where)
        {
        case Where::Inside:
            EXPECT_LT(gpu, 0.0);
            break;
        case Where::Outside:
            EXPECT_GT(gpu, 0.0);
            break;
        case Where::Outline:
            EXPECT_NEAR(gpu, 0.0, 1e-5);
            break;
        }
    }
}

TEST_F(EffectProbe, CursorDistanceMatchesTheReferenceOverTheCursorBox)
{
    // The box the swarm draws from, on a grid that is off the vertices' own.
    std::vector<Vec4> in;
    std::vector<P2> points;
    for (double y = -2.0; y <= 21.0; y += 0.37)
        for (double x = -2.0; x <= 14.0; x += 0.41)
        {
            points.push_back({x, y});
            in.push_back({float(x), float(y), 0, 0});
        }
    const auto out = Run("vec4(sdCursor(a.xy), 0.0, 0.0, 1.0)", in);
    ASSERT_EQ(out.size(), in.size());
    int mismatches = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const P2 p{double(in[i][0]), double(in[i][1])};
        if (std::fabs(out[i][0] - ReferenceCursorDistance(p)) > 1e-4 && ++mismatches <= 5)
            ADD_FAILURE() << "p = (" << p.x << ", " << p.y << "): gpu " << out[i][0]
                          << ", reference " << ReferenceCursorDistance(p);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(EffectProbe, BigCursorsAreFoundWhereverTheyReach)
{
    // A pixel walks only its cell's candidate mask, which the tables pass
    // works out once per cell from the cursors' resting points and reach;
    // walking that mask must give the same picture as every placed cell of a
    // much wider block, in the same order, so no cursor is ever cut at a cell
    // border or dropped. The table's cells are worked out inline here. The
    // person field is 1 everywhere, so with a top bias the placement weight
    // is exactly the bias's height ramp: the bound the placement test takes
    // from it is met with no margin over the probe's rows.
    struct Swarm
    {
        const char* dens;
        const char* topBias;
    };
    for (const Swarm swarm : {Swarm{"1.0", "0.0"}, Swarm{"0.4", "0.0"}, Swarm{"1.0", "0.85"}})
    {
        const std::string dens = swarm.dens;
        const std::string functions = std::string(R"GLSL(
vec4 cellTexel(vec2 id, int texel, float cs, float cpx)
{
    return cursorTable(id, texel, cs, 0.55 * cpx, 0.9 * cpx, DENS, 1.0, 1.0, TOPB);
}
vec4 drawCell(vec4 acc, vec2 P, vec2 id, float cs, float cpx)
{
    float sz = cellTexel(id, 1, cs, cpx).x;
    vec2 cp = cursorPixel(P, cellTexel(id, 0, cs, cpx), sz);
    return cursorBoxHolds(cp) ? over(acc, cursorInk(cp, sz)) : acc;
}
vec4 maskedCells(vec2 P, float cs, float cpx)
{
    vec2 base = floor(P / cs);
    vec4 m = cellTexel(base, 1, cs, cpx);
    uvec2 cells = uvec2(uint(m.y) | (uint(m.z) << 17), (uint(m.z) >> 15) | (uint(m.w) << 2));
    vec4 acc = vec4(0.0);
    for (int k = 0; k < 49; k++)
    {
        if (cells == uvec2(0u)) break;
        int b = takeLowestCell(cells);
        acc = drawCell(acc, P, base + cellOffset(b), cs, cpx);
    }
    return acc;
}
vec4 everyCell(vec2 P, float cs, float cpx)
{
    vec4 acc = vec4(0.0);
    vec2 base = floor(P / cs);
    for (int oy = -6; oy <= 6; oy++)
        for (int ox = -6; ox <= 6; ox++)
        {
            vec2 id = base + vec2(ox, oy);
            if (cursorPlaced(id, cs, DENS, 1.0, 1.0, TOPB)) acc = drawCell(acc, P, id, cs, cpx);
        }
    return acc;
}
)GLSL");
        // Cursor heights (P units) that need one, two and three rings of cells.
        for (float cpx : {0.03f, 0.06f, 0.1f})
        {
            SCOPED_TRACE(::testing::Message() << "cursor height " << cpx << ", density " << dens
                                              << ", top bias " << swarm.topBias);
            std::vector<Vec4> in;
            for (float y = 0.3f; y < 0.7f; y += 0.0071f)
                for (float x = 0.5f; x < 0.9f; x += 0.0067f) in.push_back({x, y, 0.045f, cpx});
            const auto out = Run(
                "vec4(maskedCells(a.xy, a.z, a.w).a, everyCell(a.xy, a.z, a.w).a, "
                "float(cursorRing(a.z, 0.9 * a.w)), 1.0)",
                in, "#define DENS " + dens + "\n#define TOPB " + swarm.topBias + "\n" + functions);
            ASSERT_EQ(out.size(), in.size());
            int covered = 0, wrong = 0;
            for (size_t i = 0; i < out.size(); ++i)
            {
                covered += out[i][1] > 0.5f;
                if (std::fabs(out[i][0] - out[i][1]) > 1e-6f && ++wrong <= 3)
                    ADD_FAILURE() << "P = (" << in[i][0] << ", " << in[i][1] << "): coverage "
                                  << out[i][0] << ", every cell " << out[i][1] << ", ring "
                                  << out[i][2];
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_GT(covered, int(out.size() / 40)) << "too few cursors to judge";
        }
    }
}

// ---------------------------------------------------------------------- palQ

constexpr std::array<std::array<float, 3>, 8> kPalette = {{
    {0.93f, 0.1f, 0.18f},  // red
    {0.12f, 0.25f, 0.95f}, // blue
    {1.0f, 0.92f, 0.1f},   // yellow
    {0.15f, 0.85f, 1.0f},  // cyan
    {0.7f, 1.0f, 0.15f},   // lime
    {1.0f, 1.0f, 1.0f},    // white
    {0.04f, 0.04f, 0.04f}, // black
    {0.2f, 0.92f, 0.25f},  // green
}};

// Index of the nearest palette colour under the green-heavy weights, the
// earlier one on a tie; also how far the runner-up is behind.
int ReferencePalette(std::array<double, 3> c, double* margin = nullptr)
{
    const double w[3] = {1.0, 1.2, 0.8};
    double err[8];
    for (int i = 0; i < 8; ++i)
    {
        err[i] = 0;
        for (int k = 0; k < 3; ++k)
        {
            const double d = (c[k] - kPalette[i][k]) * w[k];
            err[i] += d * d;
        }
    }
    int best = 0;
    for (int i = 1; i < 8; ++i)
        if (err[i] < err[best]) best = i;
    if (margin)
    {
        *margin = std::numeric_limits<double>::max();
        for (int i = 0; i < 8; ++i)
            if (i != best) *margin = std::fmin(*margin, err[i] - err[best]);
    }
    return best;
}

struct PaletteCase
{
    const char* what;
    std::array<float, 3> c;
    int expected;
};

const PaletteCase kPaletteCases[] = {
    {"red itself", {0.93f, 0.1f, 0.18f}, 0},
    {"blue itself", {0.12f, 0.25f, 0.95f}, 1},
    {"yellow itself", {1.0f, 0.92f, 0.1f}, 2},
    {"cyan itself", {0.15f, 0.85f, 1.0f}, 3},
    {"lime itself", {0.7f, 1.0f, 0.15f}, 4},
    {"white itself", {1.0f, 1.0f, 1.0f}, 5},
    {"black itself", {0.04f, 0.04f, 0.04f}, 6},
    {"green itself", {0.2f, 0.92f, 0.25f}, 7},
    // Unweighted, blue would be nearer; the light blue weight makes it black.
    {"blue counts least", {0.0f, 0.0f, 0.55f}, 6},
    // Unweighted, green would be nearer; the heavy green weight makes it blue.
    {"green counts most", {0.05f, 0.45f, 0.45f}, 1},
    // Brightened by the drag layer beyond 1.
    {"over-bright grey", {1.17f, 1.17f, 1.17f}, 5},
    // Every error overflows to the same infinity: an exact eight-way tie.
    {"runaway value ties", {1e20f, 1e20f, 1e20f}, 0},
};

TEST_F(EffectProbe, PaletteTakesTheNearestWeightedColourAndTheEarlierOnATie)
{
    std::vector<Vec4> in;
    for (const auto& c : kPaletteCases) in.push_back({c.c[0], c.c[1], c.c[2], 0});
    const auto out = Run("vec4(palQ(a.rgb), 1.0)", in);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const auto& c = kPaletteCases[i];
        const auto& want = kPalette[size_t(c.expected)];
        EXPECT_EQ(ReferencePalette({c.c[0], c.c[1], c.c[2]}), c.expected) << c.what;
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(out[i][k], want[size_t(k)]) << c.what;
    }
}

TEST_F(EffectProbe, PaletteMatchesTheReferenceOnAGrid)
{
    // Colours up to 1.3, as the drag layer brightens them; cases closer to a
    // tie than float rounding can settle are left out.
    std::vector<Vec4> in;
    for (int r = 0; r <= 13; ++r)
        for (int g = 0; g <= 13; ++g)
            for (int b = 0; b <= 13; ++b)
            {
                const std::array<double, 3> c{r * 0.1, g * 0.1, b * 0.1};
                double margin = 0;
                ReferencePalette(c, &margin);
                if (margin > 1e-5) in.push_back({float(c[0]), float(c[1]), float(c[2]), 0});
            }
    const auto out = Run("vec4(palQ(a.rgb), 1.0)", in);
    ASSERT_EQ(out.size(), in.size());
    int mismatches = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const auto& want = kPalette[size_t(ReferencePalette({in[i][0], in[i][1], in[i][2]}))];
        const bool same = out[i][0] == want[0] && out[i][1] == want[1] && out[i][2] == want[2];
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << "c = (" << in[i][0] << ", " << in[i][1] << ", " << in[i][2] << ")";
    }
    EXPECT_EQ(mismatches, 0);
}

// ------------------------------------------------------------------- glyph57

// The ten digits, top row first, bit 4 the leftmost column.
constexpr int kDigits[10][7] = {
    {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},  {14, 17, 1, 2, 4, 8, 31},
    {31, 2, 4, 2, 1, 17, 14},     {2, 6, 10, 18, 31, 2, 2}, {31, 16, 30, 1, 1, 17, 14},
    {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},   {14, 17, 17, 14, 17, 17, 14},
    {14, 17, 17, 15, 1, 2, 12},
};

TEST_F(EffectProbe, DigitGlyphsInkExactlyTheirBitmaps)
{
    // Every font pixel of the 6 x 8 cell of each digit, sampled at its centre;
    // column 5 and the bottom row are spacing.
    std::vector<Vec4> in;
    std::vector<float> want;
    for (int digit = 0; digit < 10; ++digit)
        for (int cy = 0; cy < 8; ++cy)
            for (int cx = 0; cx < 6; ++cx)
            {
                in.push_back({(cx + 0.5f) / 6.0f, (cy + 0.5f) / 8.0f, float(26 + digit), 0});
                const bool ink = cx <= 4 && cy >= 1 && ((kDigits[digit][7 - cy] >> (4 - cx)) & 1);
                want.push_back(ink ? 1.0f : 0.0f);
            }
    const auto out = Run("vec4(glyph57(a.xy, int(a.z)), 0.0, 0.0, 1.0)", in);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i][0], want[i])
            << "digit " << (i / 48) << " column " << (i % 6) << " row " << (i % 48) / 6;
}

TEST_F(EffectProbe, GlyphsAreBlankOutsideTheirCellAndForUnknownCodes)
{
    // "8" and the degree sign ink column 1 of their top row,
    // so every blank answer below comes from the bounds, not from the bitmap.
    const float inkX = 1.5f / 6.0f, inkY = 7.5f / 8.0f;
    struct Case
    {
        const char* what;
        Vec4 in;
        float want;
    };
    const Case cases[] = {
        {"inside, inked", {inkX, inkY, 34, 0}, 1.0f},
        {"left of the cell", {-0.01f, inkY, 34, 0}, 0.0f},
        {"right edge", {1.0f, inkY, 34, 0}, 0.0f},
        {"top edge", {inkX, 1.0f, 34, 0}, 0.0f},
        {"below the cell", {inkX, -0.01f, 34, 0}, 0.0f},
        {"code past the table", {inkX, inkY, 46, 0}, 0.0f},
        {"negative code", {inkX, inkY, -1, 0}, 0.0f},
        {"last code (degree sign)", {inkX, inkY, 45, 0}, 1.0f},
    };
    std::vector<Vec4> in;
    for (const auto& c : cases) in.push_back(c.in);
    const auto out = Run("vec4(glyph57(a.xy, int(a.z)), 0.0, 0.0, 1.0)", in);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i][0], cases[i].want) << cases[i].what;
}

} // namespace
