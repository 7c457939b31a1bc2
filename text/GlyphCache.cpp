/*
 * Renders glyph coverage bitmaps with stb_truetype and keeps them in one process-wide map behind a
 * single mutex. The key is the font pointer, scale, code point and sub-pixel step in eighths, and
 * a running total counts each entry's bytes plus a fixed overhead. A miss found with the total
 * already over budget empties the whole map before rendering the new glyph. GetGlyphCacheStats
 * reads the entry count and total under the same lock.
 */
#include "text/GlyphCache.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace nuv::text
{

namespace
{

struct GlyphKey
{
    const stbtt_fontinfo* font;
    float scale;
    std::uint32_t codePoint;
    int step; // sub-pixel shift in eighths, 0 to 7

    bool operator<(const GlyphKey& o) const
    {
        return std::tie(font, scale, codePoint, step) <
               std::tie(o.font, o.scale, o.codePoint, o.step);
    }
};

struct GlyphCacheState
{
    std::mutex mutex;
    std::map<GlyphKey, GlyphBitmap> glyphs;
    std::size_t total = 0;
};

GlyphCacheState& State()
{
    static GlyphCacheState state;
    return state;
}

} // namespace

GlyphBitmap GetGlyph(const stbtt_fontinfo* font, float scale, std::uint32_t codePoint,
                     float subPixel)
{
    // A scale that is not a positive number would poison the key's ordering.
    if (!font || !(scale > 0.0f) || !std::isfinite(scale)) return {};
    // For example, 0.3 gives 2.9, so step 2 and a shift of 0.25; 0.95 gives 8.1, which is clamped
    // to step 7 and never wraps to the next pixel; negative values give 0.
    float scaled = 8.0f * subPixel + 0.5f;
    if (!(scaled >= 0.0f)) scaled = 0.0f; // also catches NaN
    const int step = std::clamp(int(std::min(scaled, 8.0f)), 0, 7);
    const float shift = float(step) / 8.0f;
    const GlyphKey key{font, scale, codePoint, step};

    GlyphCacheState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (auto it = state.glyphs.find(key); it != state.glyphs.end()) return it->second;

    // The total is checked before adding the new glyph, so it can overshoot the budget by one
    // entry; callers hold copies, so clearing never invalidates them.
    if (state.total > kGlyphCacheBudget)
    {
        state.glyphs.clear();
        state.total = 0;
    }

    GlyphBitmap glyph;
    const int index = stbtt_FindGlyphIndex(font, int(codePoint));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(font, index, scale, scale, shift, 0.0f, &x0, &y0, &x1, &y1);
    // Differences in 64 bits: a hostile font can put the box corners anywhere.
    const long long w = (long long)x1 - x0, h = (long long)y1 - y0;
    // Empty or oversized boxes are still cached as 0 x 0, so later lookups skip stb_truetype; the
    // bitmap stride equals its width.
    if (w >= 1 && h >= 1 && w <= kMaxGlyphSide && h <= kMaxGlyphSide)
    {
        glyph.x0 = x0;
        glyph.y0 = y0;
        glyph.width = int(w);
        glyph.height = int(h);
        glyph.bytes.assign(std::size_t(w * h), 0);
        stbtt_MakeGlyphBitmapSubpixel(font, glyph.bytes.data(), glyph.width, glyph.height,
                                      glyph.width, scale, scale, shift, 0.0f, index);
    }

    // Empty glyphs still count their fixed overhead toward the budget.
    state.total += glyph.bytes.size() + kGlyphCacheEntryOverhead;
    return state.glyphs.emplace(key, glyph).first->second;
}

GlyphCacheStats GetGlyphCacheStats()
{
    GlyphCacheState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return {state.glyphs.size(), state.total};
}

} // namespace nuv::text
