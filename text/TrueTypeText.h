#pragma once
// Renders a line of text in a TrueType/OpenType font from the catalogue, with
// "Be Vietnam Pro Black (Nuv)" standing in for characters the font lacks.

#include "text/FontEntry.h"
#include "text/TextBitmap.h"

#include <string_view>

namespace nuv::text
{

// Lays the line out on a baseline 4 pixels below the scaled ascent, with 4
// pixels of margin on every side (8 below the descent). The fallback font is
// drawn at 92 % of its height scale; kerning applies only between neighbours
// in the same font. Answers false, leaving `out` empty, when the font cannot
// be loaded, has no usable vertical metrics (ascent equal to descent), or
// pixelHeight is below 1: the caller then shows an empty line. Characters past
// kMaxTextBitmapWidth are dropped. Any thread; uses the font and glyph caches.
bool RenderTrueTypeText(const FontEntry& entry, std::string_view text, int pixelHeight,
                        TextBitmap& out);

} // namespace nuv::text
