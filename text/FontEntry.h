#pragma once
// One row of the font catalogue: what the "Font" option lists and what the
// text renderers need to open the font again.

#include <cstddef>
#include <string>

namespace nuv::text
{

struct FontEntry
{
    // Option label shown to the host (UTF-8). Unique among installed fonts.
    std::string displayName;
    // Installed fonts: the file as the directory listing returned it (the
    // system's narrow code page). Empty for the built-in and embedded fonts.
    std::string path;
    // Face inside a collection file; 0 for everything else.
    int faceIndex = 0;
    // Embedded fonts: the whole font file, read-only, living as long as the
    // process. Null otherwise.
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;

    // Neither data nor a path: drawn with the built-in pixel font.
    bool IsPixelFont() const { return data == nullptr && path.empty(); }
};

} // namespace nuv::text
