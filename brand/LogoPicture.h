#pragma once
// From the bytes of a logo file to the picture the brand layer uploads:
// decoded to 8-bit RGBA, shrunk by a whole factor to at most 2048 texels a
// side, premultiplied. No GL and no files here (the cache does both), so any
// thread may call these and the fuzz target can feed them arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuv::brand
{

// Logo files of this size or larger are not read.
inline constexpr std::size_t kMaxLogoFileBytes = 64u * 1024u * 1024u;
// Pictures whose header declares more pixels than this are not decoded: a
// small file can declare a picture of many gigabytes.
inline constexpr std::uint64_t kMaxLogoPixels = 64'000'000;
// Longest side of the uploaded picture.
inline constexpr int kMaxLogoSide = 2048;

struct LogoPicture
{
    int width = 0; // after reduction; 0 when nothing was decoded
    int height = 0;
    float aspect = 1.0f;            // width / height of the decoded picture, before reduction
    std::vector<std::uint8_t> rgba; // width * height * 4, premultiplied, top row first
};

// Decodes PNG, JPEG, BMP, TGA or GIF (first frame) from memory and reduces
// and premultiplies it (ReduceLogo). Answers false, with `out` emptied, for
// anything that is not such a picture, is truncated, or declares more than
// maxPixels pixels. Memory use stays bounded by a few times the declared
// picture size or twice the file's size, whichever is more, whatever the
// bytes. (The fuzz target passes a smaller
// maxPixels, so that each input is quick.)
bool DecodeLogo(const std::uint8_t* bytes, std::size_t size, LogoPicture& out,
                std::uint64_t maxPixels = kMaxLogoPixels);

// The whole reduction factor: the smallest j >= 1 with width / j and
// height / j (integer division) at most kMaxLogoSide. Sides below 1 count as 1.
int LogoReduction(int width, int height);

// Straight RGBA of width x height (top row first) to the premultiplied,
// reduced picture: each result texel averages a j x j block (j =
// LogoReduction), colour weighted by alpha, rounded to the nearest level.
// Columns and rows past the last whole block are dropped; a side shorter than
// j gives one texel from the rows or columns there are.
void ReduceLogo(const std::uint8_t* rgba, int width, int height, LogoPicture& out);

// A "Logo" parameter value as a path: trailing line breaks, blanks and quotes
// removed, leading blanks and quotes removed, then a leading "file://". Nothing
// else of a URL is decoded.
std::string CleanFilePath(std::string_view value);

} // namespace nuv::brand
