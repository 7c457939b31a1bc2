// Whole frames of the effect's main program on synthetic scenes, judged by
// properties of their pixels: what the background modes and Mix give, that
// windows need a person and come in the asked number, that Top_Bias keeps the
// swarm up around the head, and that every pixel is valid premultiplied colour.

#include "FrameHarness.h"
#include "tests/support/Person.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace
{

using effect_test::FrameRenderer;
using effect_test::Scene;
using probe::Vec4;
using Params = std::map<std::string, float>;

constexpr int kW = 192;
constexpr int kH = 108;

class EffectFrame : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The program's one probe context, shared by both suites.
        ASSERT_TRUE(probe::EnsureContext());
        ASSERT_TRUE(probe::EnsureContextCurrent());
        renderer_ = std::make_unique<FrameRenderer>();
        std::string log;
        ASSERT_TRUE(renderer_->Build(&log)) << log;
    }
    static void TearDownTestSuite()
    {
        if (renderer_) renderer_->Release();
        renderer_.reset();
    }

    static std::vector<Vec4> Render(const Scene& scene, const Params& params, float time = 2.3f)
    {
        auto frame = renderer_->Render(scene, params, time);
        std::string where;
        EXPECT_EQ(probe::InvalidPremultiplied(frame, 0.0f, &where), 0) << where;
        return frame;
    }

    // Everything of the look switched off but the background.
    static Params NoLayers(float background)
    {
        Params p = effect_test::DefaultParams();
        p["Cursors"] = 0.0f;
        p["Drag"] = 0.0f;
        p["Blocks"] = 0.0f;
        p["Windows"] = 0.0f;
        p["Background"] = background;
        return p;
    }

    static std::unique_ptr<FrameRenderer> renderer_;
};

std::unique_ptr<FrameRenderer> EffectFrame::renderer_;

float MaxDifference(const Vec4& a, const Vec4& b)
{
    float d = 0;
    for (int k = 0; k < 4; ++k) d = std::fmax(d, std::fabs(a[size_t(k)] - b[size_t(k)]));
    return d;
}

// Pixels where two frames differ, as a 0/1 mask.
std::vector<bool> Changed(const std::vector<Vec4>& a, const std::vector<Vec4>& b)
{
    std::vector<bool> out(a.size());
    for (size_t i = 0; i < a.size(); ++i) out[i] = MaxDifference(a[i], b[i]) > 1e-5f;
    return out;
}

int Count(const std::vector<bool>& mask)
{
    int n = 0;
    for (bool b : mask) n += b;
    return n;
}

TEST_F(EffectFrame, BackgroundModesAndMixOverThePicture)
{
    const Scene person = effect_test::PersonScene(kW, kH);
    const Scene empty = effect_test::WithCoverage(person, 0.0f);
    const Scene half = effect_test::WithCoverage(person, 0.5f);
    Params mix0 = effect_test::DefaultParams();
    mix0["Mix"] = 0.0f;
    Params mix0Source = mix0;
    mix0Source["Background"] = 2.0f;

    struct Case
    {
        const char* what;
        const Scene* scene;
        Params params;
        // Expected colour of every pixel: the input picture's, or a fixed one.
        bool expectInput;
        Vec4 fixed;
    };
    const Case cases[] = {
        {"Mix 0 gives the input whatever the look", &person, mix0, true, {}},
        {"Mix 0 ignores the source background", &half, mix0Source, true, {}},
        {"Transparent and no layers gives the input", &person, NoLayers(0.0f), true, {}},
        // With the defaults and a transparent picture there is no person, so no
        // layer draws and only the chroma green remains.
        {"Green Screen over nothing is opaque green",
         &empty,
         effect_test::DefaultParams(),
         false,
         {0.0f, 0.92f, 0.05f, 1.0f}},
        {"Transparent over nothing stays transparent", &empty, NoLayers(0.0f), false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto frame = Render(*c.scene, c.params);
        int wrong = 0;
        for (size_t i = 0; i < frame.size(); ++i)
        {
            const Vec4& want = c.expectInput ? c.scene->picture[i] : c.fixed;
            if (MaxDifference(frame[i], want) > 2e-5f && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << i << ": (" << frame[i][0] << ", " << frame[i][1]
                              << ", " << frame[i][2] << ", " << frame[i][3] << ")";
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(EffectFrame, SourceBackgroundLaysThePictureOverItself)
{
    const Scene half = effect_test::WithCoverage(effect_test::PersonScene(kW, kH), 0.5f);
    const auto frame = Render(half, NoLayers(2.0f));
    for (size_t i = 0; i < frame.size(); ++i)
    {
        const float a = half.picture[i][3];
        // Coverage a becomes a (2 - a): 0.5 gives 0.75; the colour stays.
        ASSERT_NEAR(frame[i][3], a * (2.0f - a), 1e-5f) << "pixel " << i;
        if (a > 0)
        {
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(frame[i][size_t(k)] / frame[i][3], half.picture[i][size_t(k)] / a,
                            1e-4f);
        }
    }
}

TEST_F(EffectFrame, WindowsNeedAPerson)
{
    const Scene nobody = effect_test::WithoutPerson(effect_test::PersonScene(kW, kH));
    Params with = NoLayers(0.0f);
    with["Windows"] = 14.0f;
    EXPECT_EQ(Count(Changed(Render(nobody, with), Render(nobody, NoLayers(0.0f)))), 0);
}

TEST_F(EffectFrame, WindowsComeInTheAskedNumber)
{
    // Windows drawn for a count c are those with index i < c.
    const Scene person = effect_test::PersonScene(kW, kH);
    auto frameFor = [&](float windows, float time)
    {
        Params p = NoLayers(0.0f);
        p["Rate"] = 1.0f; // one layout per whole second
        p["Windows"] = windows;
        return Render(person, p, time);
    };
    const auto none = frameFor(0.5f, 0.5f);
    EXPECT_EQ(Count(Changed(none, frameFor(0.0f, 0.5f))), 0) << "0.5 or less shows no window";

    // 0.7 shows exactly one window: one filled rectangle.
    const auto one = frameFor(0.7f, 0.5f);
    const auto first = Changed(one, none);
    int x0 = kW, x1 = -1, y0 = kH, y1 = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (first[size_t(y * kW + x)])
            {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    ASSERT_GE(x1, x0) << "no window at 0.7";
    const int box = (x1 - x0 + 1) * (y1 - y0 + 1);
    EXPECT_GE(Count(first), int(0.99 * box)) << "more than one rectangle changed at 0.7";
    EXPECT_EQ(Count(Changed(one, frameFor(1.0f, 0.5f))), 0) << "1.0 still shows one window";
    EXPECT_EQ(Count(Changed(frameFor(1.5f, 0.5f), frameFor(2.0f, 0.5f))), 0)
        << "1.5 and 2.0 show the same two windows";
    EXPECT_EQ(Count(Changed(frameFor(13.5f, 0.5f), frameFor(14.0f, 0.5f))), 0)
        << "there is no fifteenth window";

    // Window n (1-based) appears when the count passes n - 1. An earlier,
    // larger window can hide a later one completely in one layout, so each
    // must show in at least one of several layouts.
    std::vector<std::vector<Vec4>> previous;
    const float times[] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
    for (float t : times) previous.push_back(frameFor(0.7f, t));
    for (int n = 2; n <= 14; ++n)
    {
        const float count = n == 14 ? 14.0f : float(n) - 0.5f;
        bool shows = false;
        for (size_t k = 0; k < std::size(times); ++k)
        {
            auto frame = frameFor(count, times[k]);
            shows = shows || Count(Changed(frame, previous[k])) > 0;
            previous[k] = std::move(frame);
        }
        EXPECT_TRUE(shows) << "window " << n << " never shows";
    }
}

TEST_F(EffectFrame, TopBiasKeepsTheSwarmAroundTheHead)
{
    // A person everywhere, so every cell may hold a cursor; small cursors, so
    // a cursor's reach below its cell is known.
    const Scene everywhere = effect_test::WithUniformField(effect_test::PersonScene(kW, kH), 1.0f);
    Params p = NoLayers(0.0f);
    p["Cover"] = 1.0f;
    p["Cursor_Size"] = 6.0f;
    const auto bare = Render(everywhere, p);
    p["Cursors"] = 1.0f;

    auto cursorRows = [&](float topBias)
    {
        Params q = p;
        q["Top_Bias"] = topBias;
        const auto changed = Changed(Render(everywhere, q), bare);
        std::vector<int> rows(kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) rows[size_t(y)] += changed[size_t(y * kW + x)];
        return rows;
    };
    // Cells whose centre is at uv.y 0.35 or below get no cursor; at this size
    // the lowest cell that may have one reaches no lower than about uv.y 0.26.
    const auto biased = cursorRows(1.0f);
    int low = 0, high = 0;
    for (int y = 0; y < kH; ++y) (float(y) + 0.5f < 0.25f * kH ? low : high) += biased[size_t(y)];
    EXPECT_EQ(low, 0);
    EXPECT_GT(high, 0);

    const auto free = cursorRows(0.0f);
    int freeLow = 0;
    for (int y = 0; float(y) + 0.5f < 0.25f * kH; ++y) freeLow += free[size_t(y)];
    EXPECT_GT(freeLow, 0) << "without the bias cursors fill the lower part too";
}

TEST_F(EffectFrame, DragShowsBigFlatPixels)
{
    const Scene person = effect_test::PersonScene(kW, kH);
    const auto bare = Render(person, NoLayers(0.0f));

    // Fewer than one block and no drag: the drag layer is not drawn at all.
    Params skipped = NoLayers(0.0f);
    skipped["Blocks"] = 0.4f;
    EXPECT_EQ(Count(Changed(Render(person, skipped), bare)), 0);

    // Every big pixel (0.03 P units square) that shows is one flat colour.
    Params drag = NoLayers(0.0f);
    drag["Drag"] = 1.0f;
    const auto frame = Render(person, drag);
    const auto changed = Changed(frame, bare);
    std::map<std::pair<int, int>, Vec4> cellColour;
    int mixed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const size_t i = size_t(y * kW + x);
            if (!changed[i]) continue;
            const float px = (x + 0.5f) / kH, py = (y + 0.5f) / kH; // P units
            const std::pair<int, int> cell{int(std::floor(px / 0.03f)),
                                           int(std::floor(py / 0.03f))};
            auto [at, fresh] = cellColour.emplace(cell, frame[i]);
            if (!fresh && MaxDifference(at->second, frame[i]) > 1e-5f) ++mixed;
        }
    EXPECT_GT(cellColour.size(), 20u) << "too few big pixels to judge";
    EXPECT_EQ(mixed, 0);
}

TEST_F(EffectFrame, EveryLayerAtOnceStaysValid)
{
    // Render validity is checked for every frame; here with everything strong,
    // at several times so windows, drag and sway re-roll.
    const Scene person = effect_test::PersonScene(kW, kH);
    Params p = effect_test::DefaultParams();
    p["Cursors"] = 1.0f;
    p["Drag"] = 1.0f;
    p["Blocks"] = 8.0f;
    p["Windows"] = 14.0f;
    p["Volume_3D"] = 1.0f;
    for (float bg : {0.0f, 1.0f, 2.0f})
        for (float t : {0.0f, 1.7f, 123.4f})
        {
            p["Background"] = bg;
            const auto frame = Render(person, p, t);
            EXPECT_GT(Count(Changed(frame, person.picture)), 0);
        }
}

} // namespace
