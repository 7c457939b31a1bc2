// Feeds arbitrary bytes to the name-table reader as a whole font file, both
// through memory and through a stdio stream, and checks what it returns.

#include "text/FontNames.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nuv::text::MemoryFontReader memory(data, size);
    const std::vector<nuv::text::FaceName> faces = nuv::text::ReadFontFaceNames(memory);
    if (faces.size() > 8) std::abort();
    for (const nuv::text::FaceName& face : faces)
        if (face.displayName.empty() || face.displayName[0] == '.' || face.faceIndex < 0 ||
            face.faceIndex > 7)
            std::abort();

    // The stdio reader sees the same bytes and must give the same answer.
    if (std::FILE* file = std::tmpfile())
    {
        if (size) std::fwrite(data, 1, size, file);
        nuv::text::StdioFontReader stream(file, size);
        const std::vector<nuv::text::FaceName> again = nuv::text::ReadFontFaceNames(stream);
        std::fclose(file);
        if (again.size() != faces.size()) std::abort();
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (again[i].displayName != faces[i].displayName ||
                again[i].faceIndex != faces[i].faceIndex)
                std::abort();
    }
    return 0;
}
