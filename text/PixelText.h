#pragma once
// The "Built-in Pixel" font: a fixed 5 x 7 dot font scaled by whole pixels,
// ASCII plus the degree sign, with accented Latin letters folded to their base
// letter and everything else drawn as "?".

#include "text/TextBitmap.h"

#include <cstdint>
#include <string_view>

namespace nuv::text
{

// Renders one line of UTF-8 text. Pixel size s = rowHeight / 10 when
// rowHeight >= 20, else 1; the bitmap is 10 s high and max(8, s (6 n + 1))
// wide for n characters (a left margin of s, 6 s per character, 2 s above and
// s below the glyphs). Always succeeds; characters past kMaxTextBitmapWidth
// are dropped. rowHeight is a layout constant of the caller (the brand layer
// uses 64), not user input. Any thread; no shared state.
TextBitmap RenderPixelText(std::string_view text, int rowHeight);

// Index into the pixel font's 96 glyphs for a code point: 0 to 94 for ASCII
// 32 to 126, 95 for the degree sign, folds and look-alikes mapped, and 31 (the
// question mark) for everything else.
int PixelGlyphIndex(std::uint32_t codePoint);

} // namespace nuv::text
