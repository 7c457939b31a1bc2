#pragma once
// Process-wide cache of fonts opened for rendering, shared by all instances.

#include "text/FontEntry.h"

#include <cstdint>
#include <vector>

#include <stb_truetype.h>

namespace nuv::text
{

struct LoadedFont
{
    // The whole file of an installed font. Embedded fonts are used in place and
    // leave this empty.
    std::vector<unsigned char> fileBytes;
    stbtt_fontinfo info{}; // points into fileBytes or the embedded data
    bool ok = false;       // stb_truetype accepted the face
};

// The loaded font for a catalogue entry, opening it on first use. Failures are
// cached too, so a broken file is read once per process. The result is never
// null and lives (at the same address) until the process ends. Key: the
// display name for embedded fonts, path + "#" + face index for installed ones.
// Any thread; file reading happens under the cache's mutex.
const LoadedFont* GetLoadedFont(const FontEntry& entry);

} // namespace nuv::text
