// UTF-8 decoding and the built-in pixel font: folding, look-alikes, the
// bitmap geometry and the cap on very long lines.

#include "text/PixelText.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

namespace
{

using nuv::text::DecodeUtf8;
using nuv::text::RenderPixelText;
using nuv::text::TextBitmap;

TEST(Utf8, DecodesLeniently)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"ASCII", "Hi!", {'H', 'i', '!'}},
        {"two bytes", "\xC3\xA7", {0xE7}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"lone lead byte at the end", "A\xC3", {'A', 0xC3}},
        {"four-byte lead with three bytes left decodes as three",
         "\xF0\x9F\x98",
         {((0xF0u << 12) & 0xFFFF) | ((0x9Fu << 6) & 0xFC0) | (0x98u & 0x3F)}},
        {"continuation bytes are not checked",
         "\xC3"
         "A",
         {((0xC3u << 6) & 0x7C0) | ('A' & 0x3F)}},
        {"stray continuation byte", "\x80z", {0x80, 'z'}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.bytes), c.expected) << c.what;
    EXPECT_EQ(DecodeUtf8("abcdef", 4).size(), 4u);
}

bool SameBitmap(const TextBitmap& a, const TextBitmap& b)
{
    return a.width == b.width && a.height == b.height && a.bytes == b.bytes;
}

TEST(PixelText, FoldsAccentsAndLookAlikes)
{
    struct Case
    {
        const char* text;
        const char* drawnAs;
    } cases[] = {
        {"\xC3\x87"
         "a co\xC3\xBBte 5\xE2\x82\xAC",
         "Ca coute 5?"},                              // euro is not folded
        {"x\xC3", "xA"},                              // lone 0xC3 is U+00C3
        {"\xC3\x9F\xC3\x86\xC3\xA6", "sAa"},          // sharp s, ligatures
        {"\xC3\x97", "?"},                            // multiplication sign
        {"\xC4\x80\xC5\x90\xC8\x98\xC7\xB0", "AOSj"}, // U+0100, U+0150, U+0218, U+01F0
        {"\xE1\xBB\xB9\xE1\xBA\xA0", "yA"},           // U+1EF9, U+1EA0
        {"\xC4\xB8\xC9\x8F", "??"},                   // U+0138, U+024F: not listed
        {"\xC2\xB5\xCE\xBC", "uu"},                   // micro, Greek mu
        {"\xC2\xB7\xE2\x80\xA2", ".."},               // middle dot, bullet
        {"\xE2\x80\x93\xE2\x80\x94", "--"},           // en and em dash
        {"\xE2\x80\x98\xE2\x80\x99", "''"},           // single quotes
        {"\xE2\x80\x9C\xE2\x80\x9D", "\"\""},         // double quotes
        {"\xC2\xBA", "\xC2\xB0"},                     // masculine ordinal as degree
        {"\t\x7F", "??"},                             // controls
    };
    for (int rowHeight : {64, 10})
        for (const Case& c : cases)
            EXPECT_TRUE(SameBitmap(RenderPixelText(c.text, rowHeight),
                                   RenderPixelText(c.drawnAs, rowHeight)))
                << c.text << " at " << rowHeight;
    // The degree sign has its own glyph, not the question mark.
    EXPECT_FALSE(SameBitmap(RenderPixelText("\xC2\xB0", 64), RenderPixelText("?", 64)));
}

TEST(PixelText, Geometry)
{
    struct Case
    {
        const char* text;
        int rowHeight, width, height;
    } cases[] = {
        {"H", 64, 42, 60},
        {"", 64, 8, 60},
        {"H", 19, 8, 10},
        {"HI", 19, 13, 10},
        {"HI", 25, 26, 20},
        {"H", -5, 8, 10},
        {"123456789012345678901234567890123456789012345678901234567", 64, 2058, 60},
    };
    for (const Case& c : cases)
    {
        const TextBitmap bm = RenderPixelText(c.text, c.rowHeight);
        EXPECT_EQ(bm.width, c.width) << c.text << " at " << c.rowHeight;
        EXPECT_EQ(bm.height, c.height) << c.text << " at " << c.rowHeight;
        EXPECT_EQ(bm.bytes.size(), std::size_t(bm.width) * bm.height);
    }
}

TEST(PixelText, DrawsGlyphRowsLeftmostBitFirstWithMargins)
{
    // "F" is 1F 10 10 1E 10 10 10: asymmetric, so a mirrored or shifted
    // glyph shows. At row height 64 every dot is a 6 x 6 square.
    const TextBitmap bm = RenderPixelText("F", 64);
    const std::uint8_t rows[7] = {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10};
    for (int y = 0; y < bm.height; ++y)
        for (int x = 0; x < bm.width; ++x)
        {
            const int r = (y - 12) / 6, c = (x - 6) / 6;
            const bool inGlyph = y >= 12 && x >= 6 && r < 7 && c < 5;
            const bool ink = inGlyph && (rows[r] & (0x10 >> c));
            ASSERT_EQ(bm.At(x, y), ink ? 255 : 0) << x << "," << y;
        }
}

TEST(PixelText, VeryLongLinesAreCut)
{
    const std::string text(200000, 'W');
    const TextBitmap bm = RenderPixelText(text, 64);
    EXPECT_LE(bm.width, nuv::text::kMaxTextBitmapWidth);
    EXPECT_EQ(bm.width, 6 * (6 * 1820 + 1)); // the most whole characters that fit
    EXPECT_EQ(bm.height, 60);
}

} // namespace
