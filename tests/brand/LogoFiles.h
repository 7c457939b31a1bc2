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

// A w x h PNG at 16 bits per channel, RGBA, as common encoders write large
// ones: the zlib stream split into IDAT chunks of idatChunk bytes. The high
// byte of each sample is (255 x / (w - 1), 255 y / (h - 1), 128, 255) from the
// top left; the low bytes are noise, and the deflate blocks are stored, so
// the file is as large as the raw rows (about 8 w h bytes).
Bytes DeepPNG(std::uint32_t w, std::uint32_t h, std::size_t idatChunk);

void WriteFile(const std::string& path, const Bytes& bytes);

} // namespace brandtest
