#pragma once
// The eight TrueType fonts shipped inside the plug-in (assets/fonts, turned
// into byte arrays at build time). Their files are SIL Open Font License.

#include <cstddef>
#include <span>

namespace nuv::text
{

struct EmbeddedFont
{
    const char* family;        // "Anton", ... ; the catalogue adds " (Nuv)"
    const unsigned char* data; // whole .ttf file, static storage
    std::size_t size;
};

// Always eight, in catalogue order: Anton, Oswald, Bebas Neue, Be Vietnam Pro
// Black, Archivo Black, Share Tech Mono, VT323, Press Start 2P.
std::span<const EmbeddedFont> EmbeddedFonts();

} // namespace nuv::text
