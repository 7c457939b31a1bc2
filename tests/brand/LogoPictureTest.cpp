// From logo file bytes to the picture that is uploaded: the formats, the
// reduction to at most 2048 texels a side, premultiplication, and bad files
// of every kind refused with memory kept in bounds.

#include "brand/LogoPicture.h"
#include "tests/brand/LogoFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace
{

using namespace brandtest;
using nuv::brand::LogoPicture;

TEST(LogoPicture, CleanFilePath)
{
    struct Case
    {
        const char* value;
        const char* path;
    } cases[] = {
        {"\"file:///home/vj/logo.png\"\n", "/home/vj/logo.png"},
        {"  '/a b/logo.png' \r\n", "/a b/logo.png"},
        {"file://C:\\Logos\\mine.png", "C:\\Logos\\mine.png"},
        {"/x/file%20name.png", "/x/file%20name.png"}, // nothing else of a URL is decoded
        {"\"\n\" ", ""},
        {"", ""},
        {" file://", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(nuv::brand::CleanFilePath(c.value), c.path) << c.value;
}

TEST(LogoPicture, EveryOfferedFormatDecodes)
{
    const Bytes px = SolidRGBA(6, 3, 200, 100, 50, 255);
    struct Case
    {
        const char* format;
        Bytes file;
        int width, height;
    } cases[] = {
        {"png", EncodePNG(px, 6, 3), 6, 3}, {"bmp", EncodeBMP(px, 6, 3), 6, 3},
        {"tga", EncodeTGA(px, 6, 3), 6, 3}, {"jpeg", EncodeJPEG(px, 6, 3), 6, 3},
        {"gif", TinyGIF(), 2, 1},
    };
    for (const Case& c : cases)
    {
        LogoPicture picture;
        ASSERT_TRUE(nuv::brand::DecodeLogo(c.file.data(), c.file.size(), picture)) << c.format;
        EXPECT_EQ(picture.width, c.width) << c.format;
        EXPECT_EQ(picture.height, c.height) << c.format;
        EXPECT_FLOAT_EQ(picture.aspect, float(c.width) / float(c.height)) << c.format;
        EXPECT_EQ(picture.rgba.size(), std::size_t(c.width) * c.height * 4) << c.format;
        EXPECT_EQ(picture.rgba[3], 255) << c.format;
    }
    // The GIF's two pixels, in order: red then blue.
    LogoPicture gif;
    const Bytes g = TinyGIF();
    ASSERT_TRUE(nuv::brand::DecodeLogo(g.data(), g.size(), gif));
    EXPECT_EQ(gif.rgba, (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));
}

// A progressive encoder names AC table 0 in its first (DC-only) scan before it
// defines any AC table; the table check must not refuse that.
TEST(LogoPicture, ProgressiveJpegDecodes)
{
    std::ifstream in(NUV_BRAND_FIXTURES "/progressive.jpg", std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(file.empty());
    LogoPicture picture;
    ASSERT_TRUE(nuv::brand::DecodeLogo(file.data(), file.size(), picture));
    ASSERT_EQ(picture.width, 6);
    ASSERT_EQ(picture.height, 3);
    const int expected[4] = {200, 100, 50, 255};
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(picture.rgba[c], expected[c], 3) << c;
}

TEST(LogoPicture, ReductionKeepsTheAspect)
{
    struct Case
    {
        int w, h, j, outW, outH;
    } cases[] = {
        {2048, 2048, 1, 2048, 2048}, {4096, 1000, 2, 2048, 500},
        {4097, 10, 2, 2048, 5},      {4098, 10, 3, 1366, 3},
        {5000, 100, 3, 1666, 33},    {100, 5000, 3, 33, 1666},
        {10000, 1, 5, 2000, 1},      {1, 1, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(nuv::brand::LogoReduction(c.w, c.h), c.j) << c.w << "x" << c.h;
        LogoPicture picture;
        nuv::brand::ReduceLogo(SolidRGBA(c.w, c.h, 255, 128, 0, 255).data(), c.w, c.h, picture);
        EXPECT_EQ(picture.width, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(picture.height, c.outH) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(picture.aspect, float(c.w) / float(c.h));
        // A solid opaque picture stays that colour at every size.
        EXPECT_EQ(picture.rgba[0], 255);
        EXPECT_EQ(picture.rgba[1], 128);
        EXPECT_EQ(picture.rgba[picture.rgba.size() - 1], 255);
    }
}

TEST(LogoPicture, BlocksArePremultipliedAverages)
{
    // 4100 x h reduces by 3 to 1366 x 1; the last two columns are dropped.
    // Block 0 holds one opaque white, one half-transparent red and otherwise
    // fully transparent green pixels.
    struct Case
    {
        int h;
        std::uint8_t r, g, b, a;
    } cases[] = {
        // A whole 3 x 3 block: r (255 + 128) / 9 = 42.6, g and b 255 / 9 =
        // 28.3, a (255 + 128) / 9 = 42.6.
        {3, 43, 28, 28, 43},
        // Only two rows: the block is the 3 x 2 pixels there are, not rows
        // past the picture's end.
        {2, 64, 43, 43, 64},
    };
    for (const Case& c : cases)
    {
        const int w = 4100;
        Bytes px = SolidRGBA(w, c.h, 0, 255, 0, 0);
        const Bytes white = {255, 255, 255, 255}, red = {255, 0, 0, 128};
        std::copy(white.begin(), white.end(), px.begin());
        std::copy(red.begin(), red.end(), px.begin() + 4);
        LogoPicture picture;
        nuv::brand::ReduceLogo(px.data(), w, c.h, picture);
        ASSERT_EQ(picture.width, 1366);
        ASSERT_EQ(picture.height, 1);
        EXPECT_EQ(Bytes(picture.rgba.begin(), picture.rgba.begin() + 4),
                  (Bytes{c.r, c.g, c.b, c.a}))
            << c.h << " rows";
    }

    // Alpha 0 everywhere gives all zero, whatever the colour.
    LogoPicture clear;
    nuv::brand::ReduceLogo(SolidRGBA(7, 5, 255, 255, 255, 0).data(), 7, 5, clear);
    EXPECT_EQ(clear.rgba, Bytes(7 * 5 * 4, 0));
    // j = 1: plain premultiplication, rounded.
    LogoPicture half;
    nuv::brand::ReduceLogo(SolidRGBA(1, 1, 200, 101, 1, 128).data(), 1, 1, half);
    EXPECT_EQ(half.rgba, (Bytes{100, 51, 1, 128}));
}

// Large 16-bit pictures come in many small IDAT chunks; the decoder gathers
// them in a buffer that doubles, to up to twice the compressed size.
TEST(LogoPicture, DeepPictureInSmallChunksDecodes)
{
    constexpr std::uint32_t w = 1500, h = 1500;
    const Bytes file = DeepPNG(w, h, 8192);
    ASSERT_GT(file.size(), 18'000'000u);
    LogoPicture picture;
    ASSERT_TRUE(nuv::brand::DecodeLogo(file.data(), file.size(), picture));
    ASSERT_EQ(picture.width, int(w));
    ASSERT_EQ(picture.height, int(h));
    for (const auto& [x, y] :
         {std::pair{0u, 0u}, {w - 1, 0u}, {0u, h - 1}, {w - 1, h - 1}, {700u, 300u}})
    {
        const std::uint8_t* p = &picture.rgba[(std::size_t(y) * w + x) * 4];
        EXPECT_EQ(p[0], 255 * x / (w - 1)) << x << "," << y;
        EXPECT_EQ(p[1], 255 * y / (h - 1)) << x << "," << y;
        EXPECT_EQ(p[2], 128);
        EXPECT_EQ(p[3], 255);
    }
}

// The scan's table selectors all set to table 3, which the encoder never
// defines.
Bytes JpegNamingTable3(Bytes jpeg)
{
    for (std::size_t at = 0; at + 4 < jpeg.size(); ++at)
    {
        if (jpeg[at] != 0xFF || jpeg[at + 1] != 0xDA) continue;
        const std::size_t count = jpeg[at + 4];
        for (std::size_t c = 0; c < count && at + 6 + 2 * c < jpeg.size(); ++c)
            jpeg[at + 6 + 2 * c] = 0x33;
        break;
    }
    return jpeg;
}

TEST(LogoPicture, BadFilesGiveNothing)
{
    const Bytes good = EncodePNG(SolidRGBA(8, 8, 1, 2, 3, 255), 8, 8);
    struct Case
    {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'l', 'o', 'g', 'o'}},
        {"truncated png", Bytes(good.begin(), good.begin() + long(good.size() / 2))},
        {"header only", Bytes(good.begin(), good.begin() + 33)},
        {"declares 60000 x 60000", DeclaredPNG(60000, 60000)},
        {"declares 8001 x 8000", DeclaredPNG(8001, 8000)},
        {"1 x 1 inflating to 16 MiB", InflatingPNG(16u << 20)},
        {"jpeg scan naming tables never defined",
         JpegNamingTable3(EncodeJPEG(SolidRGBA(8, 8, 1, 2, 3, 255), 8, 8))},
    };
    for (const Case& c : cases)
    {
        LogoPicture picture;
        picture.width = 5;
        EXPECT_FALSE(nuv::brand::DecodeLogo(c.file.data(), c.file.size(), picture)) << c.what;
        EXPECT_EQ(picture.width, 0) << c.what;
        EXPECT_TRUE(picture.rgba.empty()) << c.what;
    }
    // Just inside the pixel limit the header is believed, and the short IDAT
    // then fails the decode.
    const Bytes edge = DeclaredPNG(8000, 8000);
    LogoPicture picture;
    EXPECT_FALSE(nuv::brand::DecodeLogo(edge.data(), edge.size(), picture));
    EXPECT_FALSE(nuv::brand::DecodeLogo(nullptr, 10, picture));
}

} // namespace
