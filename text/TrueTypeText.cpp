#include "text/TrueTypeText.h"

#include "text/EmbeddedFonts.h"
#include "text/FontCache.h"
#include "text/FontCatalogue.h"
#include "text/GlyphCache.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace nuv::text
{

namespace
{

struct FaceMetrics
{
    int ascent = 0;
    int descent = 0;
};

FaceMetrics Metrics(const stbtt_fontinfo& info)
{
    FaceMetrics m;
    stbtt_GetFontVMetrics(&info, &m.ascent, &m.descent, nullptr);
    return m;
}

// The catalogue's fallback entry. Made here from the embedded font itself, with
// the same display name (and so the same font cache key), so rendering never
// waits for the installed-font scan.
const LoadedFont* FallbackFont()
{
    static const FontEntry entry = []
    {
        const EmbeddedFont& font = EmbeddedFonts()[kFallbackFontIndex - 1];
        return FontEntry{std::string(font.family) + " (Nuv)", {}, 0, font.data, font.size};
    }();
    const LoadedFont* font = GetLoadedFont(entry);
    return font->ok ? font : nullptr;
}

struct PlacedChar
{
    std::uint32_t codePoint;
    const stbtt_fontinfo* font;
    float scale;
    int glyph;
};

} // namespace

bool RenderTrueTypeText(const FontEntry& entry, std::string_view text, int pixelHeight,
                        TextBitmap& out)
{
    out = {};
    if (pixelHeight < 1) return false;
    const LoadedFont* primary = GetLoadedFont(entry);
    if (!primary->ok) return false;

    const FaceMetrics pm = Metrics(primary->info);
    // Ascent equal to (or below) descent leaves no line height to scale to.
    if (pm.ascent - pm.descent <= 0) return false;
    const float scale = float(pixelHeight) / float(pm.ascent - pm.descent);

    const LoadedFont* fallback = FallbackFont();
    float fallbackScale = scale;
    if (fallback)
    {
        const FaceMetrics fm = Metrics(fallback->info);
        if (fm.ascent - fm.descent > 0)
            fallbackScale = float(pixelHeight) * 0.92f / float(fm.ascent - fm.descent);
        else
            fallback = nullptr;
    }

    const int baseline = int(float(pm.ascent) * scale) + 4;
    const int height = int(float(pm.ascent - pm.descent) * scale) + 8;

    // A font may give characters no width at all, so the line is cut by code
    // points here as well as by width below.
    const std::vector<std::uint32_t> cps = DecodeUtf8(text, std::size_t(kMaxTextBitmapWidth));
    std::vector<PlacedChar> chars;
    chars.reserve(cps.size());
    for (std::uint32_t cp : cps)
    {
        PlacedChar c{cp, &primary->info, scale, stbtt_FindGlyphIndex(&primary->info, int(cp))};
        if (cp >= 128 && fallback && c.glyph == 0)
        {
            const int fg = stbtt_FindGlyphIndex(&fallback->info, int(cp));
            if (fg != 0) c = {cp, &fallback->info, fallbackScale, fg};
        }
        chars.push_back(c);
    }

    std::vector<float> advances(chars.size());
    double total = 0.0;
    std::size_t count = chars.size();
    for (std::size_t i = 0; i < chars.size(); ++i)
    {
        int advanceWidth = 0;
        stbtt_GetGlyphHMetrics(chars[i].font, chars[i].glyph, &advanceWidth, nullptr);
        float advance = float(advanceWidth) * chars[i].scale;
        if (i + 1 < chars.size() && chars[i + 1].font == chars[i].font)
            advance += float(stbtt_GetGlyphKernAdvance(chars[i].font, chars[i].glyph,
                                                       chars[i + 1].glyph)) *
                       chars[i].scale;
        advances[i] = advance;
        if (4.0 + total + advance + 8.0 > double(kMaxTextBitmapWidth))
        {
            count = i;
            break;
        }
        total += advance;
    }

    out.width = std::max(8, int(std::max(0.0, 4.0 + total)) + 8);
    out.height = height;
    out.bytes.assign(std::size_t(out.width) * out.height, 0);

    float pen = 4.0f;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Kerning can pull the pen back; a font whose advances run it far left
        // of the bitmap has nothing left to draw there.
        if (pen < -float(kMaxTextBitmapWidth)) break;
        const int x = int(std::floor(pen));
        const GlyphBitmap g =
            GetGlyph(chars[i].font, chars[i].scale, chars[i].codePoint, pen - float(x));
        const int left = x + g.x0, top = baseline + g.y0;
        for (int gy = 0; gy < g.height; ++gy)
        {
            const int y = top + gy;
            if (y < 0 || y >= out.height) continue;
            for (int gx = 0; gx < g.width; ++gx)
            {
                const int px = left + gx;
                if (px < 0 || px >= out.width) continue;
                std::uint8_t& dst = out.bytes[std::size_t(y) * out.width + px];
                dst = std::max(dst, g.bytes[std::size_t(gy) * g.width + gx]);
            }
        }
        pen += advances[i];
    }
    return true;
}

} // namespace nuv::text
