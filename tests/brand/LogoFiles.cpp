/*
 * Makes logo test files in memory and writes them to disk. Ordinary pictures go through
 * stb_image_write, and its callback Append collects each encoder's output in a Bytes vector. The
 * hostile and deep PNGs are built by hand. PNGWithRaw and DeepPNG write the signature, then Chunk
 * frames IHDR, IDAT and IEND with a big-endian length from Put32 and a trailer from Crc. Because
 * of this, a header can declare any size whatever the pixel data holds. PNGWithRaw deflates its
 * rows with stb's zlib compressor, while DeepPNG writes its own stream of stored blocks.
 */
#include "tests/brand/LogoFiles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <random>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace brandtest
{

namespace
{

// Callback for stb_image_write: context is the Bytes vector handed to the encoder, and each call
// appends size bytes, so one vector ends up holding the whole file.
void Append(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// Writes v big-endian, most significant byte first, as PNG lengths, sizes and checksums need.
void Put32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// Table-driven CRC-32 as PNG chunks carry it; the static table is built on the first call and
// reused afterwards.
std::uint32_t Crc(const std::uint8_t* p, std::size_t n)
{
    static const auto table = []
    {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The length field counts only the data, but the CRC covers the four type bytes as well, which is
// why it is taken from start, the offset just before the type.
void Chunk(Bytes& png, const char* type, const Bytes& data)
{
    Put32(png, std::uint32_t(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Put32(png, Crc(&png[start], png.size() - start));
}

// Compresses at level 8; the buffer comes from stb's allocator, so it is copied into a vector and
// then freed with STBIW_FREE.
Bytes Zlib(const Bytes& raw)
{
    int length = 0;
    unsigned char* z =
        stbi_zlib_compress(const_cast<unsigned char*>(raw.data()), int(raw.size()), &length, 8);
    Bytes out(z, z + length);
    STBIW_FREE(z);
    return out;
}

// raw must already hold each row's filter byte before its pixels; nothing checks it against w and
// h, which is what lets DeclaredPNG declare more than it holds.
Bytes PNGWithRaw(std::uint32_t w, std::uint32_t h, const Bytes& raw)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32(header, w);
    Put32(header, h);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", Zlib(raw));
    Chunk(png, "IEND", {});
    return png;
}

} // namespace

Bytes SolidRGBA(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    Bytes px(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4)
    {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = a;
    }
    return px;
}

Bytes EncodePNG(const Bytes& rgba, int w, int h)
{
    Bytes out;
    stbi_write_png_to_func(Append, &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

Bytes EncodeBMP(const Bytes& rgba, int w, int h)
{
    Bytes out;
    stbi_write_bmp_to_func(Append, &out, w, h, 4, rgba.data());
    return out;
}

Bytes EncodeTGA(const Bytes& rgba, int w, int h)
{
    Bytes out;
    stbi_write_tga_to_func(Append, &out, w, h, 4, rgba.data());
    return out;
}

Bytes EncodeJPEG(const Bytes& rgba, int w, int h)
{
    Bytes out;
    stbi_write_jpg_to_func(Append, &out, w, h, 4, rgba.data(), 95);
    return out;
}

Bytes TinyGIF()
{
    // GIF89a, 2 x 1, global palette of 2 (red, blue), one image of LZW codes
    // clear, 0, 1, end with a minimum code size of 2.
    return {'G', 'I', 'F',  '8',  '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 255, // palette
            ',', 0,   0,    0,    0,   2,   0, 1, 0, 0, // image descriptor
            2,   2,   0x44, 0x0A, 0,   ';'};
}

Bytes DeclaredPNG(std::uint32_t w, std::uint32_t h)
{
    // One row only: a filter byte and w zero RGBA pixels, with w capped at 65536; for 60000 x
    // 60000 that is 240001 bytes against the 14.4 billion the header promises.
    Bytes row(std::size_t(1) + std::min<std::uint32_t>(w, 1u << 16) * 4u, 0);
    return PNGWithRaw(w, h, row);
}

Bytes InflatingPNG(std::size_t inflated)
{
    return PNGWithRaw(1, 1, Bytes(inflated, 0));
}

Bytes DeepPNG(std::uint32_t w, std::uint32_t h, std::size_t idatChunk)
{
    // The raw rows: filter byte 0, then 8 bytes a pixel.
    std::mt19937 noise(21);
    Bytes raw;
    raw.reserve(std::size_t(h) * (1 + std::size_t(w) * 8));
    for (std::uint32_t y = 0; y < h; ++y)
    {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < w; ++x)
        {
            // max(w - 1, 1) avoids dividing by zero when w or h is 1; at x = w - 1 the high byte
            // comes out as 255.
            const std::uint8_t high[4] = {std::uint8_t(255 * x / std::max(w - 1, 1u)),
                                          std::uint8_t(255 * y / std::max(h - 1, 1u)), 128, 255};
            for (std::uint8_t byte : high)
            {
                raw.push_back(byte);
                raw.push_back(std::uint8_t(noise()));
            }
        }
    }
    // zlib with stored deflate blocks, then the Adler-32 of the raw bytes.
    Bytes z = {0x78, 0x01};
    // Stored blocks hold at most 65535 bytes: 1500 x 1500 gives 1500 rows of 12001 bytes, 18001500
    // in all, so 275 blocks, and only the last is flagged final.
    for (std::size_t at = 0; at < raw.size(); at += 65535)
    {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        // LEN and then its complement NLEN, each written low byte first as deflate requires.
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    }
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw)
    {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32(header, w);
    Put32(header, h);
    header.insert(header.end(), {16, 6, 0, 0, 0}); // 16-bit RGBA
    Chunk(png, "IHDR", header);
    // Splits the zlib stream, not the rows, into IDAT chunks of idatChunk bytes; the last chunk
    // may be shorter.
    for (std::size_t at = 0; at < z.size(); at += idatChunk)
        Chunk(png, "IDAT",
              Bytes(z.begin() + long(at), z.begin() + long(std::min(at + idatChunk, z.size()))));
    Chunk(png, "IEND", {});
    return png;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace brandtest
