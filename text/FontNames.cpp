/*
 * Lists the faces in a TrueType/OpenType file or collection and derives a display name for each by
 * reading only the table directory and the name table through a FontFileReader. ReadFontFaceNames
 * collects face offsets from a "ttcf" header, or uses 0 for a plain font, and calls
 * ReadFaceDisplayName for each one. That function finds the "name" table, scores every usable
 * family and subfamily record, and joins the best ones. Both reader classes bounds-check every
 * request before copying, so damaged files fail with an empty result instead of reading out of
 * range.
 */
#include "text/FontNames.h"

#include <array>
#include <cstring>

namespace nuv::text
{

namespace
{

// kMaxTables also sizes the stack buffer for table records, and the name-table limit caps the heap
// allocation made per face.
constexpr std::uint32_t kMaxCollectionFaces = 8;
constexpr std::uint32_t kMaxTables = 80;
constexpr std::uint32_t kMaxNameTableLength = 1u << 20;

// Font files are big-endian.
std::uint16_t U16(const unsigned char* p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

std::uint32_t U32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// For example, U+00E9 gives the two bytes 0xC3 0xA9.
void AppendUtf8(std::string& out, std::uint32_t unit)
{
    // Code units are converted one by one, so surrogate halves come out as
    // three bytes each; family names outside the BMP are practically unknown.
    if (unit < 0x80)
        out += char(unit);
    else if (unit < 0x800)
    {
        out += char(0xC0 | (unit >> 6));
        out += char(0x80 | (unit & 0x3F));
    }
    else
    {
        out += char(0xE0 | (unit >> 12));
        out += char(0x80 | ((unit >> 6) & 0x3F));
        out += char(0x80 | (unit & 0x3F));
    }
}

// The best string found so far for one name id.
struct KeptName
{
    std::string text;
    int score = 0;

    // Only a strictly higher score replaces the kept text, so the first record at a given score
    // wins and empty strings never do.
    void Offer(std::string candidate, int candidateScore)
    {
        if (candidateScore > score && !candidate.empty())
        {
            text = std::move(candidate);
            score = candidateScore;
        }
    }
};

} // namespace

bool MemoryFontReader::Read(std::uint64_t offset, void* dst, std::size_t n)
{
    // Written as n > size_ - offset rather than offset + n > size_ so the check cannot wrap.
    if (offset > size_ || n > size_ - offset) return false;
    if (n) std::memcpy(dst, data_ + offset, n);
    return true;
}

bool StdioFontReader::Read(std::uint64_t offset, void* dst, std::size_t n)
{
    if (offset > size_ || n > size_ - offset) return false;
    // The files are at most 64 MiB, so the offset fits a long everywhere.
    if (std::fseek(file_, long(offset), SEEK_SET) != 0) return false;
    return std::fread(dst, 1, n, file_) == n;
}

std::string ReadFaceDisplayName(FontFileReader& reader, std::uint64_t faceOffset)
{
    unsigned char header[12];
    // Bytes 4 and 5 of the 12-byte offset table hold the number of table records.
    if (!reader.Read(faceOffset, header, sizeof header)) return {};
    const std::uint32_t tableCount = U16(header + 4);
    if (tableCount < 1 || tableCount > kMaxTables) return {};

    std::array<unsigned char, kMaxTables * 16> records;
    // Each record is 16 bytes: tag, checksum, offset, length; if several say "name", the last one
    // is used.
    if (!reader.Read(faceOffset + 12, records.data(), tableCount * 16)) return {};
    std::uint32_t nameOffset = 0, nameLength = 0;
    bool found = false;
    for (std::uint32_t t = 0; t < tableCount; ++t)
    {
        const unsigned char* r = records.data() + 16 * t;
        if (std::memcmp(r, "name", 4) == 0)
        {
            nameOffset = U32(r + 8);
            nameLength = U32(r + 12);
            found = true;
        }
    }
    if (!found || nameLength < 1 || nameLength > kMaxNameTableLength) return {};

    std::vector<unsigned char> table(nameLength);
    // Table offsets count from the start of the file even inside a collection, and the reader
    // rejects a table that runs past the end.
    if (!reader.Read(nameOffset, table.data(), nameLength)) return {};
    // The six-byte header plus one 12-byte record need at least 18 bytes. The loop test 17 + 12 k
    // < nameLength is the same as record k ending inside the table; with 30 bytes, records 0 and 1
    // fit.
    if (nameLength <= 17) return {};
    const std::uint32_t recordCount = U16(table.data() + 2);
    const std::uint32_t storage = U16(table.data() + 4);
    if (recordCount == 0) return {};

    KeptName family, subfamily, typoFamily, typoSubfamily;
    for (std::uint32_t k = 0; k < recordCount && 17 + 12 * k < nameLength; ++k)
    {
        const unsigned char* rec = table.data() + 6 + 12 * k;
        const std::uint16_t platformId = U16(rec);
        const std::uint16_t encoding = U16(rec + 2);
        const std::uint16_t language = U16(rec + 4);
        const std::uint16_t nameId = U16(rec + 6);
        const std::uint32_t length = U16(rec + 8);
        const std::uint32_t offset = U16(rec + 10);

        KeptName* kept = nameId == 1    ? &family
                         : nameId == 2  ? &subfamily
                         : nameId == 16 ? &typoFamily
                         : nameId == 17 ? &typoSubfamily
                                        : nullptr;
        if (!kept) continue;
        // All three are 16-bit, so the sum cannot wrap.
        if (storage + offset + length > nameLength) continue;
        const unsigned char* str = table.data() + storage + offset;

        // Unicode and Windows strings are UTF-16BE, and an odd trailing byte is dropped. Windows
        // US English scores 3, the others 2, and Mac Roman (platform 1, encoding 0) scores 1, with
        // its non-ASCII bytes replaced by '?'.
        if (platformId == 0 || platformId == 3)
        {
            std::string text;
            if (length >= 2)
                for (std::uint32_t u = 0; u < length / 2; ++u) AppendUtf8(text, U16(str + 2 * u));
            kept->Offer(std::move(text), platformId == 3 && language == 0x0409 ? 3 : 2);
        }
        else if (platformId == 1 && encoding == 0 && length >= 1)
        {
            std::string text(reinterpret_cast<const char*>(str), length);
            for (char& c : text)
                if (static_cast<unsigned char>(c) >= 0x80) c = '?';
            kept->Offer(std::move(text), 1);
        }
    }

    const std::string& familyName = typoFamily.text.empty() ? family.text : typoFamily.text;
    const std::string& styleName = typoSubfamily.text.empty() ? subfamily.text : typoSubfamily.text;
    // For example, family "Foo" with subfamily "Bold" gives "Foo Bold", while "Regular" gives just
    // "Foo".
    if (familyName.empty() || familyName[0] == '.') return {};
    if (styleName.empty() || styleName == "Regular" || styleName == "Book") return familyName;
    return familyName + " " + styleName;
}

std::vector<FaceName> ReadFontFaceNames(FontFileReader& reader)
{
    std::vector<std::uint64_t> offsets;
    unsigned char head[12];
    if (!reader.Read(0, head, sizeof head)) return {};
    if (std::memcmp(head, "ttcf", 4) == 0)
    {
        std::uint32_t count = U32(head + 8);
        if (count > kMaxCollectionFaces) count = kMaxCollectionFaces;
        unsigned char raw[4 * kMaxCollectionFaces];
        // The face index is the position in this header list, so skipped faces do not shift the
        // indexes of later ones.
        if (count > 0 && reader.Read(12, raw, 4 * count))
            for (std::uint32_t i = 0; i < count; ++i) offsets.push_back(U32(raw + 4 * i));
    }
    else
    {
        offsets.push_back(0);
    }

    std::vector<FaceName> faces;
    for (std::size_t i = 0; i < offsets.size(); ++i)
    {
        std::string name = ReadFaceDisplayName(reader, offsets[i]);
        if (!name.empty()) faces.push_back({int(i), std::move(name)});
    }
    return faces;
}

} // namespace nuv::text
