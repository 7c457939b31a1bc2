#pragma once
// One rendered line of text: 8-bit coverage, row after row, top row first.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nuv::text
{

struct TextBitmap
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes; // width * height; 0 = no ink, 255 = full ink

    std::uint8_t At(int x, int y) const { return bytes[std::size_t(y) * width + x]; }
};

// Widest line either renderer lays out. Characters that would start beyond it
// are dropped: a host text field can hold megabytes, and a line this wide is
// already shrunk to well under a pixel per character when it is shown.
inline constexpr int kMaxTextBitmapWidth = 65536;

} // namespace nuv::text
