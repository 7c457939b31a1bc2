// The atlas and render shaders on their own: the output without pieces, in
// front of and behind the effect, the glow's coverage, the Digital flicker,
// the end of life, the atlas snapshot, and premultiplied output throughout.

#include "DebrisRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace debris_test;

namespace
{

constexpr int kW = 96, kH = 54;

Piece At(float x, float y, int row, float life = 1.0f, float z = 0.0f)
{
    const nuvfx::DebrisMaterial& m = nuvfx::kDebrisMaterials[row];
    Piece p;
    p.s0 = {x, y, 0, 0};
    p.s1 = {life, 1, 0, 0};
    p.s2 = {std::max(m.mSizeMax, 0.02f) * 2.0f, 3.0f, 0, 1};
    p.s3 = {z, 0, 0, 0};
    return p;
}

Image Filled(int w, int h, Texel t)
{
    return Image(w, h, t);
}

const Image& OpaqueAtlas()
{
    static const Image atlas = Filled(384, 256, {0.1f, 0.3f, 0.9f, 1.0f});
    return atlas;
}

int ValidPremultipliedFailures(const Image& img)
{
    int bad = 0;
    for (const Texel& t : img.px)
    {
        const bool ok = std::isfinite(t.r) && std::isfinite(t.g) && std::isfinite(t.b) &&
                        t.a >= 0 && t.a <= 1 && t.r >= 0 && t.g >= 0 && t.b >= 0 &&
                        t.r <= t.a + 1e-6f && t.g <= t.a + 1e-6f && t.b <= t.a + 1e-6f;
        bad += !ok;
    }
    return bad;
}

float Diff(const Texel& a, const Texel& b)
{
    return std::max(
        {std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b), std::fabs(a.a - b.a)});
}

Texel Centre(const Image& img, float x, float y)
{
    return img.at(std::min(img.w - 1, int(x * img.w)), std::min(img.h - 1, int(y * img.h)));
}

class Render : public RigTest
{
protected:
    void SetUp() override
    {
        RigTest::SetUp();
        rig.fx = Filled(kW, kH, {0, 0, 0, 0});
    }
    Image Draw(int row, float ptime = 1.0f)
    {
        return rig.Render(kW, kH, OpaqueAtlas(), nuvfx::kDebrisMaterials[row], ptime);
    }
};

} // namespace

TEST_F(Render, WithoutLivingPiecesTheOutputIsTheEffectMadeValid)
{
    rig.fx = Image(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const float a = float((x * 7 + y * 3) % 11) / 10.0f;
            rig.fx.at(x, y) = {a * 0.5f, a * 0.8f, (x % 3 == 0) ? 1.0f : a * 0.2f, a};
        }
    // Dead pieces keep whatever they had.
    for (int i = 0; i < 96; ++i) rig.pieces[i] = At(i / 96.0f, 0.5f, i % 10, 0.0f);
    const Image out = Draw(0);
    EXPECT_EQ(ValidPremultipliedFailures(out), 0);
    float worst = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            // The effect arrives through an 8-bit texture.
            const Texel& f = rig.fx.at(x, y);
            const float q = std::round(f.a * 255) / 255;
            const Texel want{std::min(std::round(f.r * 255) / 255, q),
                             std::min(std::round(f.g * 255) / 255, q),
                             std::min(std::round(f.b * 255) / 255, q), q};
            worst = std::max(worst, Diff(out.at(x, y), want));
        }
    EXPECT_LE(worst, 1.01f / 255);
}

TEST_F(Render, PiecesFlyingAtTheCameraLieInFrontOthersBehindTheEffect)
{
    // The effect is opaque on the left half, transparent on the right.
    rig.fx = Image(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            rig.fx.at(x, y) = x < kW / 2 ? Texel{0.8f, 0.1f, 0.1f, 1} : Texel{};
    struct Case
    {
        const char* what;
        float x, z;
        bool visible;
    };
    const Case cases[] = {
        {"behind, over the opaque effect", 0.25f, 0.0f, false},
        {"z -0.04 still counts as behind", 0.25f, -0.04f, false},
        {"in front (z -0.3)", 0.25f, -0.3f, true},
        {"behind, where the effect is transparent", 0.75f, 0.0f, true},
        {"further back (z 1)", 0.75f, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        rig.pieces = {};
        rig.pieces[20] = At(c.x, 0.5f, 1 /* Solid */, 1.0f, c.z);
        const Image out = Draw(1);
        // Seen through the camera two frame heights away.
        const float aspect = float(kW) / kH, persp = 2.0f / (2.0f + c.z);
        const float x = (0.5f * aspect + (c.x * aspect - 0.5f * aspect) * persp) / aspect;
        const Texel got = Centre(out, x, 0.5f);
        const Texel& f = Centre(rig.fx, x, 0.5f);
        EXPECT_EQ(Diff(got, f) > 0.05f, c.visible) << c.what;
        EXPECT_EQ(ValidPremultipliedFailures(out), 0) << c.what;
    }
}

TEST_F(Render, GlowOfLightAndSparksHasTheBrightestChannelAsCoverage)
{
    for (int row : {6 /* Light */, 7 /* Sparks */})
    {
        rig.pieces = {};
        rig.pieces[0] = At(0.5f, 0.5f, row);
        rig.pieces[0].s0.b = 0.2f; // sparks streak along their travel
        const Image out = Draw(row);
        int lit = 0;
        for (const Texel& t : out.px)
        {
            if (t.a <= 0.01f) continue;
            ++lit;
            if (t.a < 0.99f)
            {
                EXPECT_NEAR(t.a, std::max({t.r, t.g, t.b}), 2e-3f) << row;
            }
        }
        EXPECT_GT(lit, 4) << row;
    }
}

TEST_F(Render, DigitalPiecesFlickerOffInAboutEighteenPercentOfTimeSlices)
{
    const int piece = 41;
    int hidden = 0, mismatched = 0;
    const int slices = 90;
    for (int k = 0; k < slices; ++k)
    {
        rig.pieces = {};
        rig.pieces[piece] = At(0.5f, 0.5f, 9 /* Digital */);
        const float ptime = (k + 0.5f) / 15.0f;
        const Texel c = Centre(rig.Render(32, 18, OpaqueAtlas(), nuvfx::kDebrisMaterials[9], ptime),
                               0.5f, 0.5f);
        const bool off = c.a < 0.01f;
        hidden += off;
        mismatched += off != (H21(float(piece), std::floor(15.0f * ptime)) < 0.18f);
    }
    EXPECT_LE(mismatched, 2);
    EXPECT_GT(hidden, slices * 0.08);
    EXPECT_LT(hidden, slices * 0.30);
}

TEST_F(Render, AtTheEndOfItsLifeAPieceSwellsBlursAndFades)
{
    auto coverage = [&](float life, float* reach)
    {
        rig.pieces = {};
        rig.pieces[5] = At(0.5f, 0.5f, 8 /* Sand Dust */, life);
        const Image out = Draw(8);
        float sum = 0;
        *reach = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                const float a = out.at(x, y).a;
                sum += a;
                if (a > 0.002f)
                    *reach = std::max(*reach, std::hypot((x + 0.5f) / kH - 0.5f * kW / kH,
                                                         (y + 0.5f) / kH - 0.5f));
            }
        return sum;
    };
    float rFull, rMid, rEnd;
    const float full = coverage(1.0f, &rFull);
    const float mid = coverage(0.6f, &rMid);
    const float end = coverage(0.15f, &rEnd);
    EXPECT_GT(full, 1.0f);
    EXPECT_NEAR(mid, full, 0.02f * full) << "no change before the last half";
    EXPECT_LT(end, 0.5f * full) << "fades";
    EXPECT_GT(rEnd, rFull) << "swells";
}

TEST_F(Render, ATileSnapshotsTheEffectAtBirthAndKeepsItAfterwards)
{
    // Left half red, right half blue; piece 13 (tile column 1, row 1) is born
    // on the split with half size 0.1.
    rig.fx = Image(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            rig.fx.at(x, y) = x < kW / 2 ? Texel{1, 0, 0, 1} : Texel{0, 0, 1, 1};
    rig.pieces = {};
    rig.pieces[13] = At(0.5f, 0.5f, 0);
    rig.pieces[13].s2 = {0.1f, 3.0f, 1.0f, 1.0f};
    const Image prev = Filled(384, 256, {0, 0.5f, 0, 0.5f});
    const float aspect = float(kW) / kH;
    const Image born = rig.Atlas(prev, aspect);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 384; ++x)
        {
            const Texel& t = born.at(x, y);
            if (x / 32 == 1 && y / 32 == 1)
            {
                const int lx = x % 32;
                if (lx < 12)
                {
                    EXPECT_LT(Diff(t, {1, 0, 0, 1}), 0.01f) << x << "," << y;
                }
                if (lx > 19)
                {
                    EXPECT_LT(Diff(t, {0, 0, 1, 1}), 0.01f) << x << "," << y;
                }
            }
            else
            {
                ASSERT_LT(Diff(t, prev.at(x, y)), 0.003f) << x << "," << y;
            }
        }

    // A frame later the effect has changed; the tile has not.
    rig.pieces[13].s2.b = 0.0f;
    rig.fx = Filled(kW, kH, {0, 1, 0, 1});
    const Image later = rig.Atlas(born, aspect);
    float worst = 0;
    for (size_t i = 0; i < later.px.size(); ++i)
        worst = std::max(worst, Diff(later.px[i], born.px[i]));
    EXPECT_LT(worst, 1e-6f);
}

TEST_F(Render, EveryMaterialGivesValidPremultipliedOutput)
{
    rig.fx = Image(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const float a = x < kW / 3 ? 1.0f : x < 2 * kW / 3 ? 0.4f : 0.0f;
            rig.fx.at(x, y) = {0.9f * a, 0.7f * a, 0.2f * a, a};
        }
    for (int row = 0; row < nuvfx::kDebrisMaterialCount; ++row)
    {
        rig.pieces = {};
        for (int i = 0; i < 96; ++i)
        {
            Piece p = At(std::fmod(i * 0.137f, 1.0f), std::fmod(i * 0.291f, 1.0f), row,
                         0.05f + 0.95f * std::fmod(i * 0.61f, 1.0f), (i % 5) * 0.4f - 0.8f);
            p.s0.b = 0.6f * std::sin(float(i));
            p.s0.a = -0.8f * std::cos(float(i));
            p.s1.b = i * 0.3f;
            p.s3.b = i * 0.2f;
            rig.pieces[i] = p;
        }
        const Image out = Draw(row, 2.3f);
        EXPECT_EQ(ValidPremultipliedFailures(out), 0) << "row " << row;
    }
}

// The floor shadow is a Gaussian under each low piece: the render pass draws
// only the pieces the tiles pass lists for a tile, so a list cut too short
// ends the shadow early. Along the bottom rows, away from the piece itself,
// the shadow matches its formula to far below one 8-bit step.
TEST_F(Render, FloorShadowFollowsItsGaussianAcrossTiles)
{
    // Tall enough that a 16-pixel tile is under two shadow widths.
    const int w = 960, h = 540;
    rig.fx = Filled(w, h, {0, 0, 0, 0});
    rig.pieces = {};
    Piece p = At(0.5f, 0.2f, 1 /* Solid */);
    p.s2.r = 0.02f; // small, so the piece itself stays above the rows looked at
    rig.pieces[40] = p;
    const Image out = rig.Render(w, h, OpaqueAtlas(), nuvfx::kDebrisMaterials[1], 1.0f);
    const float aspect = float(w) / h, sz = p.s2.r, hgt = p.s0.g - 0.03f;
    float worst = 0, farthest = 0;
    for (int y = 0; float(y + 0.5f) / h < 0.08f; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float dx = (x + 0.5f) / h - 0.5f * aspect, dy = 5.0f * ((y + 0.5f) / h - 0.03f);
            const float want =
                std::exp(-(dx * dx + dy * dy) / (2 * sz * sz)) * std::exp(-12.0f * hgt) * 0.5f;
            worst = std::max(worst, std::fabs(out.at(x, y).a - want));
            if (want > 1e-5f) farthest = std::max(farthest, std::fabs(dx) / sz);
        }
    EXPECT_LE(worst, 2e-5f);
    // The shadow was looked at tiles away from the one under the piece.
    EXPECT_GT(farthest, 4.0f);
}

// A quantised piece is drawn around its centre snapped to a grid of its
// size, so anywhere in one grid cell it gives the same picture. At the far
// corner of its cell that picture reaches farthest from the unsnapped centre
// the tiles are culled by: in mid-life a sharp box, near the end swollen,
// its edge melting into a wide blur.
class QuantisedPiece : public Render, public ::testing::WithParamInterface<float>
{
};

TEST_P(QuantisedPiece, LooksTheSameAnywhereInItsGridCell)
{
    const int w = 320, h = 180, piece = 30;
    const nuvfx::DebrisMaterial& digital = nuvfx::kDebrisMaterials[9];
    rig.fx = Filled(w, h, {0, 0, 0, 0});
    float ptime = 0.5f / 15.0f; // a time slice in which this piece does not flicker off
    while (H21(float(piece), std::floor(15.0f * ptime)) < 0.18f) ptime += 1.0f / 15.0f;
    const float life = GetParam();
    const float sz0 = 0.06f;
    const float t = std::clamp(life / 0.5f, 0.0f, 1.0f);
    const float endB = 1.0f - t * t * (3.0f - 2.0f * t); // 1 - smoothstep(0, 0.5, life)
    const float q = sz0 * (1.0f + 0.35f * endB);
    const float aspect = float(w) / h;
    auto drawAt = [&](float fx, float fy)
    {
        // P of the cell's corner plus a fraction of a cell, as uv.
        const float cellX = std::floor(0.5f * aspect / q), cellY = std::floor(0.5f / q);
        const float px = (cellX + fx) * q, py = (cellY + fy) * q;
        rig.pieces = {};
        Piece p = At(px / aspect, py, 9, life);
        p.s2.r = sz0;
        rig.pieces[piece] = p;
        return rig.Render(w, h, OpaqueAtlas(), digital, ptime);
    };
    const Image centred = drawAt(0.5f, 0.5f);
    float covered = 0;
    for (const Texel& t : centred.px) covered += t.a;
    ASSERT_GT(covered, 10.0f) << "the piece is drawn";
    for (const auto& [fx, fy] : {std::pair{0.02f, 0.02f}, {0.98f, 0.98f}, {0.02f, 0.98f}})
    {
        const Image corner = drawAt(fx, fy);
        float worst = 0;
        for (int i = 0; i < w * h; ++i) worst = std::max(worst, Diff(corner.px[i], centred.px[i]));
        EXPECT_LE(worst, 1e-4f) << "piece at " << fx << ", " << fy << " of its cell";
    }
}

INSTANTIATE_TEST_SUITE_P(Lives, QuantisedPiece, ::testing::Values(1.0f, 0.6f, 0.3f));
