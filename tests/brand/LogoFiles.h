#pragma once
// Logo files made in memory for the tests: small pictures in each format the
// "Logo" parameter offers, and hostile ones.

#include <cstdint>
#include <string>
#include <vector>

namespace brandtest
{

using Bytes = std::vector<std::uint8_t>;

// A w x h straight-alpha RGBA picture of one colour.
Bytes SolidRGBA(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// The picture encoded as PNG, BMP, TGA or JPEG (quality 95).
Bytes EncodePNG(const Bytes& rgba, int w, int h);
Bytes EncodeBMP(const Bytes& rgba, int w, int h);
Bytes EncodeTGA(const Bytes& rgba, int w, int h);
Bytes EncodeJPEG(const Bytes& rgba, int w, int h);
// A 2 x 1 GIF: one red and one blue pixel.
Bytes TinyGIF();

// A PNG whose header declares w x h RGBA pixels, with a short, valid IDAT
// that holds only the first row: what a decompression bomb looks like.
Bytes DeclaredPNG(std::uint32_t w, std::uint32_t h);
// A 1 x 1 PNG whose one IDAT inflates to `inflated` bytes.
Bytes InflatingPNG(std::size_t inflated);

void WriteFile(const std::string& path, const Bytes& bytes);

} // namespace brandtest
