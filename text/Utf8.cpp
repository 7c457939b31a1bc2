/*
 * Turns bytes into code points by the lead byte alone, taking 4, 3, 2 or 1 bytes per step and
 * keeping only each byte's payload bits.
 */
#include "text/Utf8.h"

namespace nuv::text
{

std::vector<std::uint32_t> DecodeUtf8(std::string_view text, std::size_t maxCodePoints)
{
    std::vector<std::uint32_t> out;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // A maxCodePoints of zero gives an empty vector.
    while (i < n && out.size() < maxCodePoints)
    {
        const std::uint32_t b0 = b[i];
        const std::size_t remaining = n - i;
        if (b0 >= 0xF0 && remaining >= 4)
        {
            out.push_back(((b0 << 18) & 0x1C0000) | ((std::uint32_t(b[i + 1]) << 12) & 0x3F000) |
                          ((std::uint32_t(b[i + 2]) << 6) & 0xFC0) | (b[i + 3] & 0x3Fu));
            i += 4;
        }
        else if (b0 >= 0xE0 && remaining >= 3)
        {
            out.push_back(((b0 << 12) & 0xFFFF) | ((std::uint32_t(b[i + 1]) << 6) & 0xFC0) |
                          (b[i + 2] & 0x3Fu));
            i += 3;
        }
        else if (b0 >= 0xC0 && remaining >= 2)
        {
            // Example: 0xC3 0xA9 gives (0xC3 << 6) & 0x7C0 = 0xC0, plus 0xA9 & 0x3F = 0x29, so
            // U+00E9.
            out.push_back(((b0 << 6) & 0x7C0) | (b[i + 1] & 0x3Fu));
            i += 2;
        }
        else
        {
            // Stray continuation bytes 0x80 to 0xBF also land here and pass through as their own
            // value.
            out.push_back(b0);
            i += 1;
        }
    }
    return out;
}

} // namespace nuv::text
