#include "brand/LogoPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// Every buffer the decoder asks for is held to a limit set from the picture's
// declared size and the file's size: no buffer of an honest picture is larger
// than its raw rows at 16 bits per channel, plus small tables, or than the
// buffer the PNG decoder gathers the compressed IDAT data in, which doubles
// as it fills and so reaches up to twice the compressed size (a valid 18 MB
// 16-bit picture in 8 KiB chunks asks for 32 MiB). A small PNG can hold a
// deflate stream that inflates to gigabytes whatever its header says, and the
// decoder would keep growing its output for it; the limit ends that at once.
constexpr std::size_t kDecoderSlack = 4u * 1024u * 1024u;
thread_local std::size_t decoderLimit = kDecoderSlack;

// Zeroed, because the JPEG decoder keeps its Huffman tables in a block it
// never clears: a scan that names a table the file did not define would read
// whatever the block held before. The tables are checked before decoding
// (below); the zeros make anything that slips past that read as empty tables.
void* DecoderMalloc(std::size_t size)
{
    return size <= decoderLimit ? std::calloc(1, size) : nullptr;
}

void* DecoderRealloc(void* block, std::size_t size)
{
    return size <= decoderLimit ? std::realloc(block, size) : nullptr;
}

// Sets the limit for one decode and puts the header-reading one back after.
class DecoderLimit
{
public:
    DecoderLimit(std::uint64_t pixels, std::size_t fileSize)
    {
        decoderLimit = std::max(std::size_t(pixels) * 8, fileSize * 2) + kDecoderSlack;
    }
    ~DecoderLimit() { decoderLimit = kDecoderSlack; }
    DecoderLimit(const DecoderLimit&) = delete;
    DecoderLimit& operator=(const DecoderLimit&) = delete;
};

// The JPEG decoder trusts a file's Huffman tables in two ways that let a bad
// file read or write outside them, so such files are refused before decoding:
// - A table lists at most 256 symbols; the decoder trusts the counts and
//   writes one entry per symbol into a 257-entry table.
// - A scan names the tables it decodes with; the decoder uses the named table
//   whether or not the file defined it. Which tables a scan reads depends on
//   the frame: a sequential scan reads both of each component's tables, a
//   progressive one its DC table only in a first DC pass (refinement passes
//   read raw bits) and its AC table in every AC pass. Encoders name AC table 0
//   in DC scans before defining it, so only what is read is asked for.
// Walks every marker segment, stepping over entropy-coded data (where 0xFF is
// followed by a stuffed 0 or a restart marker), because progressive files
// bring new tables between scans.
bool JpegTablesSound(const std::uint8_t* bytes, std::size_t size)
{
    // The decoder skips any number of 0xFF fill bytes before the start marker.
    std::size_t at = 0;
    while (at < size && bytes[at] == 0xFF) ++at;
    if (at == 0 || at >= size || bytes[at] != 0xD8) return true; // not a JPEG
    ++at;
    bool defined[2][4] = {}; // [DC, AC][table id]
    bool progressive = false;
    while (at + 1 < size)
    {
        if (bytes[at] != 0xFF)
        {
            ++at; // entropy-coded data
            continue;
        }
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF)
        {
            ++at; // fill byte
            continue;
        }
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
        {
            at += 2; // stuffed byte, restart marker, no length
            continue;
        }
        if (marker == 0xD9) return true; // end of picture
        if (at + 3 >= size) return true; // truncated: the decoder refuses it
        const std::size_t length = (std::size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length < 2) return false;
        // Past the file's end the decoder reads zeros.
        auto byte = [&](std::size_t i) -> std::uint8_t { return i < size ? bytes[i] : 0; };
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) progressive = marker == 0xC2;
        if (marker == 0xC4)
        {
            // Read the way the decoder reads: tables follow one another while
            // the segment has any length left, even when fewer bytes remain
            // than a table's counts need.
            const std::size_t end = at + 2 + length;
            std::size_t t = at + 4;
            while (t < end)
            {
                std::size_t symbols = 0;
                for (std::size_t i = 1; i <= 16; ++i) symbols += byte(t + i);
                if (symbols > 256) return false;
                const unsigned kind = byte(t) >> 4, id = byte(t) & 15;
                if (kind <= 1 && id <= 3) defined[kind][id] = true;
                t += 17 + symbols;
            }
        }
        if (marker == 0xDA)
        {
            const std::size_t count = byte(at + 4);
            const std::size_t spectrum = at + 5 + 2 * count;
            const bool firstDC = byte(spectrum) == 0 && (byte(spectrum + 2) >> 4) == 0;
            const bool readsDC = !progressive || firstDC;
            const bool readsAC = !progressive || byte(spectrum) > 0;
            for (std::size_t c = 0; c < count; ++c)
            {
                const unsigned dc = byte(at + 6 + 2 * c) >> 4, ac = byte(at + 6 + 2 * c) & 15;
                if (readsDC && dc <= 3 && !defined[0][dc]) return false;
                if (readsAC && ac <= 3 && !defined[1][ac]) return false;
            }
        }
        at += 2 + length;
    }
    return true;
}

} // namespace

// The decoder's code lives in this file only (static), limited to the formats
// the "Logo" parameter offers.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STBI_MALLOC(size) DecoderMalloc(size)
#define STBI_REALLOC(block, size) DecoderRealloc(block, size)
#define STBI_FREE(block) std::free(block)
#include <stb_image.h>

namespace nuv::brand
{

bool DecodeLogo(const std::uint8_t* bytes, std::size_t size, LogoPicture& out,
                std::uint64_t maxPixels)
{
    out = LogoPicture{};
    if (!bytes || size == 0 || size >= kMaxLogoFileBytes) return false;
    if (!JpegTablesSound(bytes, size)) return false;
    const int length = static_cast<int>(size);

    // The header's size first, so that a picture too large to hold is never
    // allocated.
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, length, &w, &h, &channels)) return false;
    if (w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) > maxPixels) return false;

    const DecoderLimit limit(std::uint64_t(w) * std::uint64_t(h), size);
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &w, &h, &channels, 4);
    if (!pixels) return false;
    if (w > 0 && h > 0 && std::uint64_t(w) * std::uint64_t(h) <= maxPixels)
        ReduceLogo(pixels, w, h, out);
    stbi_image_free(pixels);
    return out.width > 0;
}

int LogoReduction(int width, int height)
{
    const int side = std::max({width, height, 1});
    // width / j <= 2048 exactly when j > width / 2049.
    return side / (kMaxLogoSide + 1) + 1;
}

void ReduceLogo(const std::uint8_t* rgba, int width, int height, LogoPicture& out)
{
    out = LogoPicture{};
    if (!rgba || width <= 0 || height <= 0) return;
    const int j = LogoReduction(width, height);
    out.width = std::max(1, width / j);
    out.height = std::max(1, height / j);
    out.aspect = float(width) / float(height);
    out.rgba.assign(std::size_t(out.width) * out.height * 4, 0);

    for (int y = 0; y < out.height; ++y)
    {
        const int y1 = std::min(y * j + j, height);
        for (int x = 0; x < out.width; ++x)
        {
            const int x1 = std::min(x * j + j, width);
            double sum[4] = {0, 0, 0, 0};
            for (int sy = y * j; sy < y1; ++sy)
            {
                const std::uint8_t* p = rgba + (std::size_t(sy) * width + x * j) * 4;
                for (int sx = x * j; sx < x1; ++sx, p += 4)
                {
                    const double a = p[3] / 255.0;
                    sum[0] += p[0] * a;
                    sum[1] += p[1] * a;
                    sum[2] += p[2] * a;
                    sum[3] += p[3];
                }
            }
            // A whole block everywhere but on a side shorter than j.
            const double count = double(y1 - y * j) * double(x1 - x * j);
            std::uint8_t* o = &out.rgba[(std::size_t(y) * out.width + x) * 4];
            for (int c = 0; c < 4; ++c)
                o[c] = std::uint8_t(std::min(255.0, std::floor(sum[c] / count + 0.5)));
        }
    }
}

std::string CleanFilePath(std::string_view value)
{
    auto trailing = [](char c)
    { return c == '\n' || c == '\r' || c == ' ' || c == '"' || c == '\''; };
    auto leading = [](char c) { return c == ' ' || c == '"' || c == '\''; };
    while (!value.empty() && trailing(value.back())) value.remove_suffix(1);
    while (!value.empty() && leading(value.front())) value.remove_prefix(1);
    if (value.substr(0, 7) == "file://") value.remove_prefix(7);
    return std::string(value);
}

} // namespace nuv::brand
