#pragma once
// Process-wide cache of rendered glyphs, shared by all instances, bounded by
// a 48 MiB budget: when the running total passes it, the next miss empties the
// whole cache in one step.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <stb_truetype.h>

namespace nuv::text
{

inline constexpr std::size_t kGlyphCacheBudget = 48u * 1024 * 1024;
// Book-keeping cost counted per cached glyph on top of its bytes.
inline constexpr std::size_t kGlyphCacheEntryOverhead = 104;
// Glyph boxes larger than this on a side are not rendered (they still advance).
inline constexpr int kMaxGlyphSide = 4095;

struct GlyphBitmap
{
    int x0 = 0, y0 = 0;              // top-left corner relative to the pen on the baseline, y down
    int width = 0, height = 0;       // 0 x 0 for an empty glyph
    std::vector<std::uint8_t> bytes; // width * height coverage, top row first
};

// The glyph of codePoint in `font` at `scale`, shifted right by subPixel
// (in [0, 1), quantised to eighths). `font` must stay alive for the life of
// the process (fonts from GetLoadedFont do); it is part of the cache key.
// Returns a copy. Any thread; rendering happens under the cache's mutex.
GlyphBitmap GetGlyph(const stbtt_fontinfo* font, float scale, std::uint32_t codePoint,
                     float subPixel);

struct GlyphCacheStats
{
    std::size_t entries = 0;
    std::size_t totalBytes = 0; // sum of bytes + kGlyphCacheEntryOverhead
};

// A snapshot, for diagnostics and tests.
GlyphCacheStats GetGlyphCacheStats();

} // namespace nuv::text
