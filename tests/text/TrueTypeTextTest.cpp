// TrueType text in the embedded fonts: bitmap size rules, the fallback font,
// fonts that cannot be used, and the glyph cache's reuse and budget.

#include "text/TrueTypeText.h"
#include "text/FontCache.h"
#include "text/FontCatalogue.h"
#include "text/GlyphCache.h"

#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace
{

namespace fs = std::filesystem;
using namespace nuv::text;

constexpr int kPixelHeight = 52; // what the brand layer asks for

// A catalogue built from no folders holds only the embedded fonts; it is static so it is built
// once and its entries stay valid for every test.
const std::vector<FontEntry>& Fixed()
{
    static const std::vector<FontEntry> fixed = BuildFontCatalogue({});
    return fixed;
}

// Searches by display name and throws with that name if none matches, so a renamed font fails the
// test at once instead of yielding a bad reference.
const FontEntry& Embedded(const char* displayName)
{
    for (const FontEntry& e : Fixed())
        if (e.displayName == displayName) return e;
    throw std::runtime_error(displayName);
}

struct Scaled
{
    int ascent, descent;
    float scale;
};

// Mirrors the renderer's scale: stb gives descent as a negative number, so ascent minus descent is
// the full height; for example ascent 800 and descent -200 at height 52 give a scale of 0.052.
Scaled ScaleOf(const stbtt_fontinfo& info, float height)
{
    Scaled s{};
    stbtt_GetFontVMetrics(&info, &s.ascent, &s.descent, nullptr);
    s.scale = height / float(s.ascent - s.descent);
    return s;
}

// Counts pixels with any coverage, so a glyph drawn faintly still counts as ink.
int InkPixels(const TextBitmap& bm)
{
    return int(
        std::count_if(bm.bytes.begin(), bm.bytes.end(), [](std::uint8_t v) { return v > 0; }));
}

TEST(TrueTypeText, EveryEmbeddedFontRendersALineByTheSizeRules)
{
    // Entries 1 to 8 of the fixed catalogue are the TrueType fonts tested here; entry 0 is not
    // rendered by this test.
    for (std::size_t i = 1; i < 9; ++i)
    {
        const FontEntry& entry = Fixed()[i];
        SCOPED_TRACE(entry.displayName);
        const LoadedFont* font = GetLoadedFont(entry);
        ASSERT_TRUE(font->ok);
        const Scaled s = ScaleOf(font->info, kPixelHeight);
        // The bitmap height is the font's pixel height truncated, plus a 4-pixel margin above and
        // below.
        const int height = int(float(s.ascent - s.descent) * s.scale) + 8;

        TextBitmap empty, one, line;
        ASSERT_TRUE(RenderTrueTypeText(entry, "", kPixelHeight, empty));
        // Width is the 4-pixel starting pen plus the advances plus 8, so an empty line traces to
        // int(4 + 0) + 8 = 12.
        EXPECT_EQ(empty.width, 12);
        EXPECT_EQ(empty.height, height);
        EXPECT_EQ(InkPixels(empty), 0);

        ASSERT_TRUE(RenderTrueTypeText(entry, "H", kPixelHeight, one));
        int advance = 0;
        stbtt_GetCodepointHMetrics(&font->info, 'H', &advance, nullptr);
        EXPECT_EQ(one.width, std::max(8, int(4.0f + float(advance) * s.scale) + 8));
        EXPECT_EQ(one.height, height);
        EXPECT_GT(InkPixels(one), 50);

        ASSERT_TRUE(RenderTrueTypeText(entry, "ZAZIZU DELTA 5", kPixelHeight, line));
        EXPECT_EQ(line.height, height);
        // Fourteen characters, the spaces included, must take more than eight times the inked
        // width of a single H, which shows the advances add up along the line.
        EXPECT_GT(line.width - 12, 8 * (one.width - 12));
        EXPECT_EQ(line.bytes.size(), std::size_t(line.width) * line.height);
        // Nothing is drawn in the 4-pixel margin above the ascent.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < line.width; ++x) ASSERT_EQ(line.At(x, y), 0) << x << "," << y;
    }
}

TEST(TrueTypeText, LetterMissingFromTheFontComesFromTheFallback)
{
    const FontEntry& vt = Embedded("VT323 (Nuv)");
    const FontEntry& be = Embedded("Be Vietnam Pro Black (Nuv)");
    const LoadedFont* primary = GetLoadedFont(vt);
    const LoadedFont* fallback = GetLoadedFont(be);
    const std::uint32_t letter = 0x1E21; // g with macron
    ASSERT_EQ(stbtt_FindGlyphIndex(&primary->info, int(letter)), 0);
    ASSERT_NE(stbtt_FindGlyphIndex(&fallback->info, int(letter)), 0);

    TextBitmap bm;
    ASSERT_TRUE(RenderTrueTypeText(vt, "\xE1\xB8\xA1", kPixelHeight, bm));

    // Expected: the fallback's glyph at 92 % of its height scale, on the
    // primary font's baseline, with the fallback's advance.
    const Scaled p = ScaleOf(primary->info, kPixelHeight);
    // The fallback is scaled to 92 % of the asked height, but the baseline and the bitmap height
    // come from the primary font.
    const Scaled f = ScaleOf(fallback->info, kPixelHeight * 0.92f);
    const int baseline = int(float(p.ascent) * p.scale) + 4;
    int advance = 0;
    stbtt_GetCodepointHMetrics(&fallback->info, int(letter), &advance, nullptr);
    ASSERT_EQ(bm.width, std::max(8, int(4.0f + float(advance) * f.scale) + 8));
    ASSERT_EQ(bm.height, int(float(p.ascent - p.descent) * p.scale) + 8);

    // Sub-pixel 0 matches the renderer here because the pen starts at the whole pixel 4.
    const GlyphBitmap g = GetGlyph(&fallback->info, f.scale, letter, 0.0f);
    ASSERT_GT(g.width, 0);
    TextBitmap expected{bm.width, bm.height, std::vector<std::uint8_t>(bm.bytes.size(), 0)};
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
        {
            // x0 and y0 are the glyph's offsets from the pen and the baseline, with y0 negative
            // above it; pixels falling outside the bitmap are dropped, as in the renderer.
            const int px = 4 + g.x0 + x, py = baseline + g.y0 + y;
            if (px >= 0 && px < bm.width && py >= 0 && py < bm.height)
                expected.bytes[std::size_t(py) * bm.width + px] =
                    g.bytes[std::size_t(y) * g.width + x];
        }
    EXPECT_EQ(bm.bytes, expected.bytes);

    // A letter neither font has still renders (the font's missing-glyph shape).
    TextBitmap missing;
    // U+E000 lies in the private use area, which neither font maps.
    EXPECT_TRUE(RenderTrueTypeText(vt, "\xEE\x80\x80", kPixelHeight, missing));
}

// A copy of an embedded font with its horizontal header patched, owned by
// the test for the life of the process (the font cache keeps pointing at it).
const std::vector<unsigned char>& FontWithEqualAscentAndDescent()
{
    // Built once inside a static, since the font cache keeps a pointer to these bytes for the rest
    // of the process.
    static const std::vector<unsigned char> bytes = []
    {
        const FontEntry& anton = Embedded("Anton (Nuv)");
        std::vector<unsigned char> b(anton.data, anton.data + anton.dataSize);
        // The table count is the big-endian 16-bit value at bytes 4 and 5; table records start at
        // byte 12, 16 bytes each, with the table's offset in bytes 8 to 11.
        const int tables = (b[4] << 8) | b[5];
        for (int t = 0; t < tables; ++t)
        {
            const unsigned char* rec = b.data() + 12 + 16 * t;
            if (std::memcmp(rec, "hhea", 4) != 0) continue;
            const std::size_t at =
                (std::size_t(rec[8]) << 24) | (rec[9] << 16) | (rec[10] << 8) | rec[11];
            // In the hhea table the ascender sits at bytes 4 and 5 and the descender at bytes 6
            // and 7; copying one over the other makes ascent minus descent zero, so no scale can
            // be derived.
            b[at + 6] = b[at + 4]; // descender = ascender
            b[at + 7] = b[at + 5];
        }
        return b;
    }();
    return bytes;
}

// Writes the bytes to a randomly named .ttf file in the temp folder and deletes that file when the
// object goes out of scope.
class TempFile
{
public:
    explicit TempFile(const std::vector<unsigned char>& bytes)
    {
        path_ = (fs::temp_directory_path() /
                 ("nuv_font_" + std::to_string(std::random_device{}()) + ".ttf"))
                    .string();
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~TempFile() { fs::remove(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

TEST(TrueTypeText, UnusableFontsGiveAnEmptyLine)
{
    const FontEntry& anton = Embedded("Anton (Nuv)");
    const std::vector<unsigned char>& flat = FontWithEqualAscentAndDescent();
    // Only the first 2000 bytes of the font, too few for the font to be read from the file.
    const std::vector<unsigned char> truncated(anton.data, anton.data + 2000);
    TempFile truncatedFile(truncated);

    struct Case
    {
        const char* what;
        FontEntry entry;
        int pixelHeight;
    } cases[] = {
        {"ascent equals descent", {"Flat (test)", {}, 0, flat.data(), flat.size()}, kPixelHeight},
        {"missing file", {"Missing", "/nonexistent/nuv/font.ttf", 0, nullptr, 0}, kPixelHeight},
        {"truncated file", {"Truncated", truncatedFile.Path(), 0, nullptr, 0}, kPixelHeight},
        {"face 1 of a single font", {"Face1", truncatedFile.Path(), 1, nullptr, 0}, kPixelHeight},
        {"zero pixel height", anton, 0},
    };
    for (const Case& c : cases)
        for (int attempt = 0; attempt < 2; ++attempt) // the second answer comes from the cache
        {
            // Starts as 5 x 5 filled with ones, so the checks below prove that a failure empties
            // the bitmap instead of leaving what was there.
            TextBitmap bm{5, 5, std::vector<std::uint8_t>(25, 1)};
            EXPECT_FALSE(RenderTrueTypeText(c.entry, "Text", c.pixelHeight, bm)) << c.what;
            EXPECT_EQ(bm.width, 0) << c.what;
            EXPECT_TRUE(bm.bytes.empty()) << c.what;
        }
}

TEST(TrueTypeText, InstalledFontFileRendersLikeTheEmbeddedCopy)
{
    const FontEntry& oswald = Embedded("Oswald (Nuv)");
    TempFile file(std::vector<unsigned char>(oswald.data, oswald.data + oswald.dataSize));
    const FontEntry installed{"Oswald", file.Path(), 0, nullptr, 0};
    TextBitmap a, b;
    ASSERT_TRUE(RenderTrueTypeText(oswald, "Kerning AV To", kPixelHeight, a));
    ASSERT_TRUE(RenderTrueTypeText(installed, "Kerning AV To", kPixelHeight, b));
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.bytes, b.bytes);
}

// A collection file made of whole embedded fonts: each face's table offsets
// are moved by where the face now starts.
std::vector<unsigned char> CollectionOf(const std::vector<const FontEntry*>& fonts)
{
    // Collection header: the tag, version 1.0 in bytes 4 to 7, and the face count in bytes 8 to
    // 11, of which only the low byte is set, so at most 255 faces fit.
    std::vector<unsigned char> file = {'t', 't', 'c', 'f', 0, 1,
                                       0,   0,   0,   0,   0, std::uint8_t(fonts.size())};
    file.resize(12 + 4 * fonts.size());
    auto put32 = [&](std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) file[at + i] = std::uint8_t(v >> (24 - 8 * i));
    };
    for (std::size_t f = 0; f < fonts.size(); ++f)
    {
        while (file.size() % 4) file.push_back(0);
        const std::size_t start = file.size();
        put32(12 + 4 * f, std::uint32_t(start));
        file.insert(file.end(), fonts[f]->data, fonts[f]->data + fonts[f]->dataSize);
        const int tables = (file[start + 4] << 8) | file[start + 5];
        for (int t = 0; t < tables; ++t)
        {
            // Points at the 32-bit offset field of table record t; offsets in a collection count
            // from the start of the file, so each one is moved by where the face now starts.
            const std::size_t rec = start + 12 + 16 * t + 8;
            const std::uint32_t offset = (std::uint32_t(file[rec]) << 24) | (file[rec + 1] << 16) |
                                         (file[rec + 2] << 8) | file[rec + 3];
            put32(rec, offset + std::uint32_t(start));
        }
    }
    return file;
}

TEST(TrueTypeText, FaceIndexSelectsTheFaceOfACollection)
{
    const FontEntry& anton = Embedded("Anton (Nuv)");
    const FontEntry& vt = Embedded("VT323 (Nuv)");
    TempFile file(CollectionOf({&anton, &vt}));
    struct Case
    {
        int face;
        const FontEntry* sameAs;
    } cases[] = {{0, &anton}, {1, &vt}, {2, nullptr}, {-1, nullptr}};
    for (const Case& c : cases)
    {
        const FontEntry installed{"Pair", file.Path(), c.face, nullptr, 0};
        TextBitmap got, expected;
        const bool ok = RenderTrueTypeText(installed, "Face", kPixelHeight, got);
        ASSERT_EQ(ok, c.sameAs != nullptr) << c.face;
        if (!c.sameAs) continue;
        ASSERT_TRUE(RenderTrueTypeText(*c.sameAs, "Face", kPixelHeight, expected));
        EXPECT_EQ(got.width, expected.width) << c.face;
        EXPECT_EQ(got.bytes, expected.bytes) << c.face;
    }
}

TEST(GlyphCache, ReusesGlyphsPerSubPixelStep)
{
    const LoadedFont* font = GetLoadedFont(Embedded("Archivo Black (Nuv)"));
    const float scale = ScaleOf(font->info, 37.0f).scale; // a scale no other test uses

    const GlyphBitmap first = GetGlyph(&font->info, scale, 'Q', 0.0f);
    const GlyphCacheStats afterFirst = GetGlyphCacheStats();
    struct Case
    {
        float subPixel;
        bool sameEntry;
    } cases[] = {{0.0f, true}, {0.06f, true}, {0.07f, false}, {0.99f, false}};
    for (const Case& c : cases)
    {
        const GlyphCacheStats before = GetGlyphCacheStats();
        const GlyphBitmap g = GetGlyph(&font->info, scale, 'Q', c.subPixel);
        const GlyphCacheStats after = GetGlyphCacheStats();
        if (c.sameEntry)
        {
            EXPECT_EQ(after.entries, before.entries) << c.subPixel;
            EXPECT_EQ(g.bytes, first.bytes);
        }
        else
        {
            EXPECT_EQ(after.entries, before.entries + 1) << c.subPixel;
            // Each new entry adds its bitmap bytes plus a fixed overhead to the total.
            EXPECT_EQ(after.totalBytes,
                      before.totalBytes + g.bytes.size() + kGlyphCacheEntryOverhead);
        }
    }
    // 0.99 rounds to step 8, which is clamped to 7: the same entry as 7/8.
    const GlyphCacheStats before = GetGlyphCacheStats();
    GetGlyph(&font->info, scale, 'Q', 0.875f);
    EXPECT_EQ(GetGlyphCacheStats().entries, before.entries);
    EXPECT_GT(afterFirst.entries, 0u);

    // Rendering the same line again takes every glyph from the cache.
    TextBitmap a, b;
    ASSERT_TRUE(RenderTrueTypeText(Embedded("Share Tech Mono (Nuv)"), "cache me twice", 41, a));
    const GlyphCacheStats mid = GetGlyphCacheStats();
    ASSERT_TRUE(RenderTrueTypeText(Embedded("Share Tech Mono (Nuv)"), "cache me twice", 41, b));
    EXPECT_EQ(GetGlyphCacheStats().entries, mid.entries);
    EXPECT_EQ(GetGlyphCacheStats().totalBytes, mid.totalBytes);
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST(GlyphCache, OversizedGlyphIsEmptyButCounted)
{
    const LoadedFont* font = GetLoadedFont(Embedded("Bebas Neue (Nuv)"));
    // At 9000 pixels the glyph is too big to draw, yet its entry is still stored and charges the
    // overhead.
    const float scale = ScaleOf(font->info, 9000.0f).scale;
    const GlyphCacheStats before = GetGlyphCacheStats();
    const GlyphBitmap g = GetGlyph(&font->info, scale, 'M', 0.0f);
    EXPECT_EQ(g.width, 0);
    EXPECT_EQ(g.height, 0);
    EXPECT_TRUE(g.bytes.empty());
    const GlyphCacheStats after = GetGlyphCacheStats();
    EXPECT_EQ(after.totalBytes, before.totalBytes + kGlyphCacheEntryOverhead);
}

TEST(GlyphCache, EmptiesOnTheFirstMissPastItsBudget)
{
    const LoadedFont* font = GetLoadedFont(Embedded("Be Vietnam Pro Black (Nuv)"));
    // Glyphs about 3000 pixels high: a handful passes 48 MiB.
    const float scale = ScaleOf(font->info, 3000.0f).scale;
    std::uint32_t cp = 'A';
    // Glyphs about 3000 pixels high are added until the total passes the budget; the assertion
    // stops the loop before 'Z' if the budget is never reached.
    while (GetGlyphCacheStats().totalBytes <= kGlyphCacheBudget)
    {
        ASSERT_LT(cp, std::uint32_t('Z')) << "budget never reached";
        GetGlyph(&font->info, scale, cp++, 0.0f);
    }
    // cp was already advanced, so this is a miss past the budget: the cache is emptied, then this
    // glyph is stored, leaving one entry that holds only its own bytes.
    const GlyphBitmap g = GetGlyph(&font->info, scale, cp, 0.0f);
    const GlyphCacheStats after = GetGlyphCacheStats();
    EXPECT_EQ(after.entries, 1u);
    EXPECT_EQ(after.totalBytes, g.bytes.size() + kGlyphCacheEntryOverhead);
}

} // namespace
