// The Windows build's reading of a module's tables: the names in a PE32+
// DLL's export directory and the DLLs its import directory names, read from
// the file (not from a loaded image), for the same checks as the ELF reader.

#include "ElfSymbols.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testelf
{
namespace
{

// Holds the whole file and the place of the section table, which ReadDynamicInfo finds. Offset
// walks the 40-byte section headers, whose virtual size, address, raw size and raw offset sit at
// +8, +12, +16 and +20. For example, an RVA of 0x2010 in a section at address 0x2000 with raw
// offset 0x600 maps to file offset 0x610.
struct Image
{
    std::vector<char> bytes;
    std::size_t sections = 0; // file offset of the section table
    unsigned sectionCount = 0;

    template <typename T> bool Read(std::size_t at, T& value) const
    {
        // Written as a subtraction so that at plus sizeof(T) is never formed. A read that would
        // end past the file fails and leaves value unchanged.
        if (at > bytes.size() || bytes.size() - at < sizeof(T)) return false;
        std::memcpy(&value, bytes.data() + at, sizeof(T));
        return true;
    }

    // File offset of a relative virtual address, or 0 when no section holds it.
    std::size_t Offset(std::uint32_t rva) const
    {
        for (unsigned i = 0; i < sectionCount; ++i)
        {
            const std::size_t s = sections + std::size_t(i) * 40;
            std::uint32_t virtualSize = 0, address = 0, rawSize = 0, rawOffset = 0;
            if (!Read(s + 8, virtualSize) || !Read(s + 12, address) || !Read(s + 16, rawSize) ||
                !Read(s + 20, rawOffset))
                return 0;
            // An RVA inside the larger of the virtual and raw sizes counts, so the offset returned
            // may still lie past the file. Read and Text check for that.
            if (rva >= address && rva - address < std::max(virtualSize, rawSize))
                return std::size_t(rawOffset) + (rva - address);
        }
        return 0;
    }

    std::string Text(std::uint32_t rva) const
    {
        const std::size_t at = Offset(rva);
        // Offset 0 means no section holds the RVA, so the answer is the empty string. strnlen
        // stops at the file's end when no terminator follows.
        if (at == 0 || at >= bytes.size()) return {};
        return std::string(bytes.data() + at, strnlen(bytes.data() + at, bytes.size() - at));
    }
};

} // namespace

bool ReadDynamicInfo(const std::string& path, DynamicInfo& info, std::string* error)
{
    Image image;
    {
        std::ifstream file(path, std::ios::binary);
        image.bytes.assign(std::istreambuf_iterator<char>(file), {});
    }
    auto fail = [&](const char* why)
    {
        if (error) *error = path + ": " + why;
        return false;
    };
    std::uint32_t peAt = 0;
    // The DOS header is 64 bytes with the PE header's offset at 0x3C. The 4-byte signature and the
    // 20-byte file header come before the optional header, hence +24. From the signature, the
    // section count is at +6 and the optional header's size at +20.
    if (image.bytes.size() < 64 || std::memcmp(image.bytes.data(), "MZ", 2) != 0 ||
        !image.Read(0x3C, peAt) || peAt + 24 > image.bytes.size() ||
        std::memcmp(image.bytes.data() + peAt, "PE\0\0", 4) != 0)
        return fail("not a PE file");
    std::uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
    image.Read(peAt + 6, sectionCount);
    image.Read(peAt + 20, optionalSize);
    const std::size_t optional = peAt + 24;
    // 0x20B is the PE32+ magic. The section table follows the optional header.
    if (!image.Read(optional, magic) || magic != 0x20B) return fail("not a PE32+ (64-bit) file");
    image.sections = optional + optionalSize;
    image.sectionCount = sectionCount;

    // Data directories of a PE32+ optional header start at +112: exports, imports.
    std::uint32_t exportRva = 0, importRva = 0;
    // A failed read leaves the RVA at 0, which skips that directory.
    image.Read(optional + 112, exportRva);
    image.Read(optional + 120, importRva);

    info = {};
    if (exportRva)
    {
        const std::size_t dir = image.Offset(exportRva);
        std::uint32_t count = 0, names = 0;
        // The export directory holds the number of names at +24 and, at +32, the RVA of a table of
        // 4-byte name RVAs.
        if (!dir || !image.Read(dir + 24, count) || !image.Read(dir + 32, names))
            return fail("export directory out of the file");
        const std::size_t table = image.Offset(names);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            std::uint32_t name = 0;
            if (!table || !image.Read(table + std::size_t(i) * 4, name))
                return fail("export names out of the file");
            info.definedSymbols.push_back(image.Text(name));
        }
    }
    if (importRva)
    {
        const std::size_t dir = image.Offset(importRva);
        if (!dir) return fail("import directory out of the file");
        // Import descriptors are 20 bytes each, with the lookup table RVA at +0 and the DLL name
        // RVA at +12. A descriptor with both fields zero ends the list.
        for (std::size_t at = dir;; at += 20)
        {
            std::uint32_t lookup = 0, name = 0;
            if (!image.Read(at, lookup) || !image.Read(at + 12, name))
                return fail("import directory out of the file");
            if (lookup == 0 && name == 0) break;
            info.needed.push_back(image.Text(name));
        }
    }
    return true;
}

} // namespace testelf
