// The render pass over a crowded scene of every material, against pictures
// stored from an earlier build: how the pass finds the pieces that touch a
// pixel may change, the picture may not. Pieces overlap, lie in front of and
// behind the effect, tilt, spin and age, so the drawing order, the end of
// life and each shape all show. NUV_GOLDEN_UPDATE=1 stores the pictures anew
// (only when the look is meant to change).

#include "DebrisRig.h"

#include "tests/support/Golden.h"

#include "tools/render/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace debris_test;

namespace
{

constexpr int kW = 192, kH = 108;

// A picture with structure everywhere, so that every tile and every
// environment read differs.
Image Pattern(int w, int h, float alpha)
{
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float a = alpha * (0.5f + 0.5f * H21(float(x / 4), float(y / 4)));
            img.at(x, y) = {a * float(x % 17) / 16.0f, a * float(y % 13) / 12.0f,
                            a * H21(float(y), float(x)), a};
        }
    return img;
}

// 96 living pieces spread over the frame, the same every run.
void Crowd(Rig& rig, const nuvfx::DebrisMaterial& m)
{
    for (int i = 0; i < 96; ++i)
    {
        auto h = [i](float k) { return H21(float(i) + 0.37f * k, 11.0f + k); };
        Piece& p = rig.pieces[size_t(i)];
        p.s0 = {0.05f + 0.9f * h(1), 0.02f + 0.96f * h(2), 0.6f * (h(3) - 0.5f),
                0.6f * (h(4) - 0.5f)};
        p.s1 = {0.05f + 0.95f * h(5), 1.0f, 6.28f * h(6), 0.0f};
        p.s2 = {std::max(m.mSizeMax, 0.02f) * (1.0f + 2.0f * h(7)), 6.28f * h(8), 0.0f, 1.0f};
        p.s3 = {1.6f * (h(9) - 0.5f), 0.0f, 3.0f * (h(10) - 0.5f), 0.0f};
    }
}

ffglrender::Image ToBytes(const Image& img)
{
    ffglrender::Image out = ffglrender::Image::Make(img.w, img.h);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
        {
            const Texel& t = img.at(x, y);
            uint8_t* px = out.Pixel(x, y);
            const float c[4] = {t.r, t.g, t.b, t.a};
            for (int k = 0; k < 4; ++k)
                px[k] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
        }
    return out;
}

class RenderGolden : public RigTest, public ::testing::WithParamInterface<int>
{
};

} // namespace

TEST_P(RenderGolden, CrowdedSceneMatchesStoredPicture)
{
    const int row = GetParam();
    const nuvfx::DebrisMaterial& m = nuvfx::kDebrisMaterials[row];
    rig.fx = Pattern(kW, kH, 0.8f);
    Crowd(rig, m);
    const ffglrender::Image got =
        ToBytes(rig.Render(kW, kH, Pattern(384, 256, 1.0f), m, 1.25f, 1.0f / 30.0f));

    const std::string path =
        std::string(DEBRIS_FRAMES_DIR) + "/render-" + std::to_string(row) + ".png";
    std::string error;
    if (probe::GoldenUpdating())
    {
        ASSERT_TRUE(ffglrender::SavePng(path, got, &error)) << error;
        return;
    }
    const ffglrender::Image want = ffglrender::LoadImageFile(path, &error);
    ASSERT_FALSE(want.Empty()) << error << " (NUV_GOLDEN_UPDATE=1 stores it)";
    ASSERT_EQ(want.rgba.size(), got.rgba.size());
    const probe::GoldenDifference d = probe::CompareRGBA8(got.rgba, want.rgba);
    // A handful of pixels may round the other way; a piece drawn wrongly
    // covers far more.
    EXPECT_LE(d.off, size_t(kW * kH / 2000))
        << "material row " << row << ": " << d.off << " pixels differ by more than 2/255 (worst "
        << d.worst << ")";
}

INSTANTIATE_TEST_SUITE_P(Rows, RenderGolden, ::testing::Range(0, 10));
