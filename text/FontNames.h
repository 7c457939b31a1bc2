#pragma once
// Reads the display names of the faces in one TrueType/OpenType file or
// collection from its name table, without touching glyph data. The reader
// trusts no number in the file: every read is checked against the file size
// and every string against the name table's bounds.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace nuv::text
{

// Random access to the bytes of one font file.
class FontFileReader
{
public:
    virtual ~FontFileReader() = default;
    // Copies exactly n bytes starting at offset into dst. Answers false, and
    // leaves dst unspecified, when any of the bytes lies beyond the end of the
    // file or cannot be read.
    virtual bool Read(std::uint64_t offset, void* dst, std::size_t n) = 0;
};

// A font file already in memory (the bytes must outlive the reader).
class MemoryFontReader final : public FontFileReader
{
public:
    MemoryFontReader(const void* data, std::size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(size)
    {
    }
    bool Read(std::uint64_t offset, void* dst, std::size_t n) override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

// An open stdio stream of known size; the caller keeps ownership of the FILE.
class StdioFontReader final : public FontFileReader
{
public:
    StdioFontReader(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
    bool Read(std::uint64_t offset, void* dst, std::size_t n) override;

private:
    std::FILE* file_;
    std::uint64_t size_;
};

struct FaceName
{
    int faceIndex = 0;
    std::string displayName; // UTF-8; never empty
};

// Collections ("ttcf") give at most their first 8 faces; any other file one
// face at offset 0. Faces without a usable family name (missing, empty, or
// starting with "." like hidden system fonts) are left out of the result.
std::vector<FaceName> ReadFontFaceNames(FontFileReader& reader);

// The display name of the face whose table directory starts at faceOffset:
// family, or family + " " + subfamily unless the subfamily is empty,
// "Regular" or "Book". The typographic names (ids 16, 17) win over ids 1, 2.
// Empty when the face gives no name.
std::string ReadFaceDisplayName(FontFileReader& reader, std::uint64_t faceOffset);

} // namespace nuv::text
