/*
 * Checks the engine's frame-sizing and timing rules as case tables: render scale and size, the
 * field grid, folded tables, pre-pass and memory sizes, frame step, persistence and bar counting.
 * Each row pairs inputs with the exact result the rules must give, so its numbers also serve as a
 * worked example of the rule.
 */
#include "engine/FrameRules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nuvfx;

TEST(FrameRules, RenderScaleAndSize)
{
    // Each row gives the option index passed as the scale parameter (absent means automatic), the
    // output size, the render size expected after scaling, and whether the scale counts as
    // reduced, that is, below 0.999.
    struct Case
    {
        std::optional<float> param;
        int w, h;
        int expectW, expectH;
        bool reduced;
    };
    const Case cases[] = {
        {0.0f, 1920, 1080, 1920, 1080, false}, // Auto, small enough
        {std::nullopt, 1920, 1080, 1920, 1080, false},
        {0.0f, 7680, 4320, 3840, 2160, true},  // Auto, above 3840 x 2160
        {3.0f, 1280, 720, 640, 360, true},     // "50%"
        {2.0f, 1280, 720, 960, 540, true},     // "75%"
        {1.0f, 7680, 4320, 7680, 4320, false}, // "Full" overrides Auto
        {3.0f, 20, 10, 16, 16, true},          // 16-pixel minimum
        {2.6f, 1280, 720, 640, 360, true},     // nearest option index
        {7.0f, 1920, 1080, 1920, 1080, false}, // unknown index: automatic
        {0.0f, 0, 0, 16, 16, false},
    };
    for (const Case& c : cases)
    {
        const float s = RenderScale(c.param, c.w, c.h);
        const RenderSize r = ScaledRenderSize(c.w, c.h, s);
        EXPECT_EQ(r.width, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.expectH) << c.w << "x" << c.h;
        EXPECT_EQ(s < 0.999f, c.reduced) << c.w << "x" << c.h;
    }
    // rawHeight keeps the scaled value before the 16-pixel floor is applied: 10 times 0.5 gives 5,
    // while height is raised to 16.
    EXPECT_EQ(ScaledRenderSize(20, 10, 0.5f).rawHeight, 5);
}

TEST(FrameRules, FieldGrid)
{
    struct Case
    {
        int w, h, rows;
    };
    // Rows follow 480 columns and the output's aspect, rounded down. For example, 1080 x 1920
    // gives 480 x 1920 / 1080 = 853.3, so 853. A very wide output still gets 16 rows.
    const Case cases[] = {
        {1920, 1080, 270}, {1080, 1920, 853}, {4000, 100, 16},
        {0, 0, 480},       {-5, 3, 1440},     {640, 480, 360},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FieldGrid(c.w, c.h), (Size{480, c.rows})) << c.w << "x" << c.h;
    }
    // Outputs taller than the driver's largest texture allows for 480
    // columns: as many rows as it allows, the cells still square.
    struct Tall
    {
        int w, h, maxRows;
        Size grid;
    };
    // Once 480 columns would need more rows than the limit allows, rows are set to the limit and
    // columns are scaled to keep the aspect. For example, 10 x 342 gives 16384 x 10 / 342 = 479.1,
    // so 479, and 7 x 4000 gives 28.7, so 29. The last row shows the 16-row floor winning over a
    // limit of 4.
    const Tall tall[] = {
        {10, 340, 16384, {480, 16320}}, // still fits: today's grid
        {10, 342, 16384, {479, 16384}}, {64, 4096, 16384, {256, 16384}},
        {1, 64, 16384, {256, 16384}},   {7, 4000, 16384, {29, 16384}},
        {1, 16384, 16384, {1, 16384}},  {1, 16384, 8192, {1, 8192}},
        {64, 4096, 4, {1, 16}},
    };
    for (const Tall& c : tall)
        EXPECT_EQ(FieldGrid(c.w, c.h, c.maxRows), c.grid)
            << c.w << "x" << c.h << " / " << c.maxRows;
}

TEST(FrameRules, FoldTables)
{
    struct Case
    {
        Size table;
        int maxSide;
        TablesLayout layout;
    };
    // A table wider than maxSide is folded into bands of maxSide columns stacked downward. For
    // example, 50000 columns need 13 bands of 4096, so 13 x 101 = 1313 rows, while the second size
    // keeps the logical table. When not every band fits, only the bands that fit are kept and the
    // logical width is cut to match: 300 rows hold two bands of 101, so 600 columns.
    const Case cases[] = {
        {{1200, 101}, 16384, {{1200, 101}, {1200, 101}}}, // fits: as asked
        {{4096, 101}, 16384, {{4096, 101}, {4096, 101}}},
        {{5900, 101}, 16384, {{4096, 202}, {5900, 101}}}, // 7680 x 64
        {{50000, 101}, 16384, {{4096, 1313}, {50000, 101}}},
        {{50000, 101}, 300, {{300, 202}, {600, 101}}}, // no room: columns cut
        {{0, 0}, 16384, {{1, 1}, {1, 1}}},
        {{32, 20000}, 16384, {{32, 16384}, {32, 16384}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoldTables(c.table, c.maxSide), c.layout)
            << c.table.width << "x" << c.table.height << " / " << c.maxSide;
}

TEST(FrameRules, PrePassSize)
{
    struct Case
    {
        float scale;
        double budget;
        int renderW, renderH;
        Size expect;
    };
    // The budget, in texels, caps the pass while keeping the render's aspect. For example, 3840 x
    // 2160 is scaled by sqrt(1036800 / 8294400) ≈ 0.3536 and rounded down to 1357 x 763. Below the
    // cap a small scale is not applied directly: 1920 x 1080 at 0.5 gives 1280 x 720, not 960 x
    // 540.
    const Case cases[] = {
        // engine defaults
        {0.5f, 1036800.0, 1920, 1080, {1280, 720}},
        {0.5f, 1036800.0, 640, 360, {640, 360}},
        {0.5f, 1036800.0, 3840, 2160, {1357, 763}}, // half size, over the budget
        // this system's effect
        {0.25f, 262144.0, 1920, 1080, {682, 384}},
        {0.25f, 262144.0, 1280, 720, {682, 384}},
        {0.25f, 262144.0, 3840, 2160, {682, 384}},
        {0.25f, 262144.0, 640, 360, {640, 360}},
        // a budget below 4096 counts as 4096
        {1.0f, 10.0, 128, 128, {64, 64}},
        {0.25f, 1e9, 1280, 1440, {640, 720}}, // 720-row rule
    };
    for (const Case& c : cases)
    {
        const RenderSize r = ScaledRenderSize(c.renderW, c.renderH, 1.0f);
        EXPECT_EQ(PrePassSize(c.scale, c.budget, r), c.expect) << c.renderW << "x" << c.renderH;
    }
}

TEST(FrameRules, MemoryAndPastFrameSizes)
{
    // Sizes are the render size times the scale, with 3840 x 2160 coming back as 1920 x 1080 and
    // nothing below 8 x 8. The 7000 x 3000 case checks only the texel cap, not exact numbers.
    EXPECT_EQ(CappedServiceSize(1920, 1080, 1.0f), (Size{1920, 1080}));
    EXPECT_EQ(CappedServiceSize(1920, 1080, 0.5f), (Size{960, 540}));
    EXPECT_EQ(CappedServiceSize(3840, 2160, 1.0f), (Size{1920, 1080}));
    EXPECT_EQ(CappedServiceSize(10, 10, 0.1f), (Size{8, 8}));
    const Size big = CappedServiceSize(7000, 3000, 1.0f);
    EXPECT_LE(static_cast<double>(big.width) * big.height, kHistoryTexelCap);
}

TEST(FrameRules, FrameStep)
{
    struct Step
    {
        double t;
        double dt;
    };
    // first frame, clock standing still, normal, 2 s jump, step back, tiny step
    const Step steps[] = {{10.0, 1.0 / 60}, {10.0, 1.0 / 60},    {10.02, 0.02}, {12.02, 1.0 / 15},
                          {11.0, 1.0 / 60}, {11.001, 1.0 / 240}, {11.051, 0.05}};
    // FrameStep writes each frame's time into last. A first frame (last negative), a standing
    // clock or a step back answers 1/60, and other steps are clamped between 1/240 and 1/15
    // seconds.
    double last = -1.0;
    for (const Step& s : steps)
    {
        EXPECT_NEAR(FrameStep(s.t, last), s.dt, 1e-9) << s.t;
        EXPECT_EQ(last, s.t);
    }
}

TEST(FrameRules, PersistenceScalesWithFrameLength)
{
    // The expected values are the persistence per sixtieth of a second raised to the frame length
    // times 60. So a 1/30 s frame applies it twice, and zero stays zero.
    EXPECT_NEAR(PerFramePersistence(0.72, 1.0 / 60), 0.72, 1e-12);
    EXPECT_NEAR(PerFramePersistence(0.72, 1.0 / 30), 0.72 * 0.72, 1e-12);
    EXPECT_NEAR(PerFramePersistence(0.99, 1.0 / 30), 0.99 * 0.99, 1e-12);
    EXPECT_EQ(PerFramePersistence(0.0, 1.0 / 60), 0.0);
}

TEST(FrameRules, BarCountCountsWrapsNotJitter)
{
    struct Step
    {
        float phase;
        float beat;
    };
    // Each phase is a position within the bar, and Advance answers the bars counted plus the
    // phase. Large drops such as 0.98 to 0.02 and 0.9 to 0.1 count as a wrap, while the drop from
    // 0.5 to 0.3 does not.
    const Step steps[] = {{0.5f, 0.5f}, {0.98f, 0.98f}, {0.02f, 1.02f}, {0.5f, 1.5f},
                          {0.3f, 1.3f}, {0.9f, 1.9f},   {0.1f, 2.1f}};
    BarClock clock;
    for (const Step& s : steps)
    {
        EXPECT_FLOAT_EQ(clock.Advance(s.phase), s.beat) << s.phase;
    }
}
