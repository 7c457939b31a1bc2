#pragma once
// Builds font files byte by byte for the name-table tests: an sfnt header, a
// table directory and a name table, nothing else (the catalogue never looks at
// glyph data). Everything is big-endian, as in real fonts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace crafted
{

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

inline void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

inline void Set32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

inline void Set16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}

struct NameRecord
{
    std::uint16_t platform, encoding, language, nameId;
    Bytes text;
    // When set, the record's length and offset fields are written as given
    // instead of pointing at `text`.
    bool rawFields = false;
    std::uint16_t rawLength = 0, rawOffset = 0;
};

inline Bytes Utf16Be(std::u16string_view s)
{
    Bytes b;
    for (char16_t c : s) Put16(b, c);
    return b;
}

// A Windows Unicode BMP name (platform 3, encoding 1), US English by default.
inline NameRecord Win(std::uint16_t nameId, std::u16string_view s, std::uint16_t language = 0x0409)
{
    return {3, 1, language, nameId, Utf16Be(s)};
}

// A Unicode-platform name (platform 0).
inline NameRecord Uni(std::uint16_t nameId, std::u16string_view s)
{
    return {0, 3, 0, nameId, Utf16Be(s)};
}

// A Macintosh Roman name (platform 1, encoding 0), raw bytes.
inline NameRecord Mac(std::uint16_t nameId, std::string_view s)
{
    return {1, 0, 0, nameId, Bytes(s.begin(), s.end())};
}

// A name table: format 0, the records, then the strings one after another.
inline Bytes NameTable(const std::vector<NameRecord>& records)
{
    Bytes t;
    Put16(t, 0);
    Put16(t, std::uint32_t(records.size()));
    const std::uint32_t storage = 6 + 12 * std::uint32_t(records.size());
    Put16(t, storage);
    std::uint32_t offset = 0;
    Bytes strings;
    for (const NameRecord& r : records)
    {
        Put16(t, r.platform);
        Put16(t, r.encoding);
        Put16(t, r.language);
        Put16(t, r.nameId);
        Put16(t, r.rawFields ? r.rawLength : std::uint32_t(r.text.size()));
        Put16(t, r.rawFields ? r.rawOffset : offset);
        strings.insert(strings.end(), r.text.begin(), r.text.end());
        offset += std::uint32_t(r.text.size());
    }
    t.insert(t.end(), strings.begin(), strings.end());
    return t;
}

struct Table
{
    std::string tag; // four characters
    Bytes data;
};

// Appends one face (header, directory, tables) at the end of `file`; table
// offsets are from the start of the file, as in collections.
inline void AppendFace(Bytes& file, const std::vector<Table>& tables)
{
    const std::size_t start = file.size();
    Put32(file, 0x00010000);
    Put16(file, std::uint32_t(tables.size()));
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, 0);
    std::size_t dataAt = start + 12 + 16 * tables.size();
    std::vector<std::size_t> offsets;
    for (const Table& t : tables)
    {
        file.insert(file.end(), t.tag.begin(), t.tag.begin() + 4);
        Put32(file, 0); // checksum, never read
        Put32(file, std::uint32_t(dataAt));
        Put32(file, std::uint32_t(t.data.size()));
        offsets.push_back(dataAt);
        dataAt += (t.data.size() + 3) & ~std::size_t(3);
    }
    for (const Table& t : tables)
    {
        file.insert(file.end(), t.data.begin(), t.data.end());
        while (file.size() % 4) file.push_back(0);
    }
}

// A single-face font whose only table (after a dummy "head") is `name`.
inline Bytes Font(const std::vector<NameRecord>& names)
{
    Bytes file;
    AppendFace(file, {{"head", Bytes(54, 0)}, {"name", NameTable(names)}});
    return file;
}

// A font with family (id 1) and subfamily (id 2) as Windows names.
inline Bytes Font(std::u16string_view family, std::u16string_view subfamily = u"Regular")
{
    return Font({Win(1, family), Win(2, subfamily)});
}

// A collection ("ttcf") of the given faces; `declaredCount` overrides the
// face count written in the header.
inline Bytes Collection(const std::vector<std::vector<NameRecord>>& faces, int declaredCount = -1)
{
    Bytes file;
    Put32(file, 0x74746366); // "ttcf"
    Put32(file, 0x00010000);
    Put32(file, std::uint32_t(declaredCount >= 0 ? declaredCount : int(faces.size())));
    const std::size_t offsetsAt = file.size();
    for (std::size_t i = 0; i < faces.size(); ++i) Put32(file, 0);
    for (std::size_t i = 0; i < faces.size(); ++i)
    {
        Set32(file, offsetsAt + 4 * i, std::uint32_t(file.size()));
        AppendFace(file, {{"name", NameTable(faces[i])}});
    }
    return file;
}

} // namespace crafted
