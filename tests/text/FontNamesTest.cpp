// The name-table reader against crafted font files: which names win, how the
// display name is put together, and that no number in the file can make it
// read outside the file or the table.

#include "text/FontNames.h"

#include "CraftedFont.h"

#include <gtest/gtest.h>

namespace
{

using namespace crafted;
using nuv::text::FaceName;
using nuv::text::MemoryFontReader;
using nuv::text::ReadFontFaceNames;

// Display names of every face the reader returns, in its order; a file with no usable name gives
// an empty list.
std::vector<std::string> Names(const Bytes& file)
{
    MemoryFontReader reader(file.data(), file.size());
    std::vector<std::string> names;
    for (const FaceName& f : ReadFontFaceNames(reader)) names.push_back(f.displayName);
    return names;
}

// A Windows record with no text whose length and offset fields are forced, so they can point
// anywhere in or past the string storage.
NameRecord Raw(std::uint16_t nameId, std::uint16_t length, std::uint16_t offset)
{
    NameRecord r = Win(nameId, u"");
    r.rawFields = true;
    r.rawLength = length;
    r.rawOffset = offset;
    return r;
}

// The name table's directory record, for tests that rewrite it.
constexpr std::size_t kNameRecordAt = 12 + 16; // after "head"

struct NameCase
{
    const char* what;
    Bytes file;
    std::vector<std::string> expected;
};

Bytes WithNameRecord(Bytes file, std::uint32_t offset, std::uint32_t length)
{
    // Directory record fields: tag at 0, checksum at 4, offset at 8, length at 12.
    Set32(file, kNameRecordAt + 8, offset);
    Set32(file, kNameRecordAt + 12, length);
    return file;
}

Bytes WithTableCount(Bytes file, std::uint16_t count)
{
    // The table count is the 16-bit field right after the 4-byte sfnt version.
    Set16(file, 4, count);
    return file;
}

// Each case gives a file and the exact names expected; an empty list means the reader must give up
// without reading outside the file.
std::vector<NameCase> Cases()
{
    const Bytes plain = Font(u"Plain", u"Bold");
    // 12-byte header, two 16-byte directory records and the 54-byte head padded to 56 put the name
    // table at byte 100.
    const std::size_t nameOffset = 12 + 32 + 56; // header, two records, padded "head"
    // Same records as plain, so this length is the true one and only the other rewritten field is
    // wrong.
    const std::uint32_t nameLength =
        std::uint32_t(NameTable({Win(1, u"Plain"), Win(2, u"Bold")}).size());
    return {
        {"family and subfamily", plain, {"Plain Bold"}},
        {"Regular is left out", Font(u"Fam", u"Regular"), {"Fam"}},
        {"Book is left out", Font(u"Fam", u"Book"), {"Fam"}},
        {"the style test is case-sensitive", Font(u"Fam", u"regular"), {"Fam regular"}},
        {"no subfamily", Font({Win(1, u"Solo")}), {"Solo"}},
        {"no family", Font({Win(2, u"Bold")}), {}},
        {"hidden system font", Font(u".SF NS", u"Bold"), {}},
        {"typographic names win",
         Font({Win(1, u"Foo Light"), Win(2, u"Regular"), Win(16, u"Foo"), Win(17, u"Light")}),
         {"Foo Light"}},
        {"typographic family with the plain subfamily",
         Font({Win(1, u"Foo Cond"), Win(2, u"Italic"), Win(16, u"Foo")}),
         {"Foo Italic"}},
        {"empty typographic family falls back", Font({Win(16, u""), Win(1, u"Back")}), {"Back"}},
        {"Macintosh Roman accents become ?",
         Font({Mac(1, "Caf\x8E"), Mac(2, "D\x8A"
                                         "cor")}),
         {"Caf? D?cor"}},
        {"Windows US beats Macintosh", Font({Mac(1, "MacName"), Win(1, u"WinName")}), {"WinName"}},
        {"Windows US beats other languages",
         Font({Win(1, u"Deutsch", 0x0407), Win(1, u"English")}),
         {"English"}},
        {"equal scores keep the first",
         Font({Win(1, u"Erste", 0x0407), Uni(1, u"Second")}),
         {"Erste"}},
        {"an empty better string does not replace", Font({Mac(1, "Kept"), Win(1, u"")}), {"Kept"}},
        {"UTF-16 to UTF-8",
         Font({Win(1, u"\u00DCber \u5B57")}),
         {"\xC3\x9C"
          "ber \xE5\xAD\x97"}},
        {"odd UTF-16 length drops the half unit",
         Font({[]
               {
                   // One extra byte makes the length 5, an odd byte count for UTF-16.
                   NameRecord r = Win(1, u"AB");
                   r.text.push_back('!');
                   return r;
               }()}),
         {"AB"}},
        {"Macintosh non-Roman encoding is skipped",
         Font({NameRecord{1, 1, 0, 1, {'J', 'P'}}, Mac(2, "Bold")}),
         {}},
        {"unknown platform is skipped", Font({NameRecord{2, 0, 0, 1, {'X'}}}), {}},
        {"string past the table is skipped, the next one counts",
         Font({Raw(1, 4, 0xFFF0), Mac(1, "Safe")}),
         {"Safe"}},
        {"string length past the table is skipped",
         Font({Raw(1, 0xFFFF, 0), Mac(1, "Safe")}),
         {"Safe"}},
        {"record count larger than the table",
         []
         {
             Bytes f = Font({Mac(1, "Only")});
             // The count sits 2 bytes into the name table, after the format; 0xFFFF records cannot
             // fit, yet the one real record is still read.
             Set16(f, 12 + 32 + 56 + 2, 0xFFFF); // name table record count
             return f;
         }(),
         {"Only"}},
        {"record count 0",
         []
         {
             // The record stays in the file but is no longer announced.
             Bytes f = Font({Mac(1, "None")});
             Set16(f, 12 + 32 + 56 + 2, 0);
             return f;
         }(),
         {}},
        {"name table offset past the file", WithNameRecord(plain, 0xFFFFFFF0u, nameLength), {}},
        {"name table length past the file", WithNameRecord(plain, nameOffset, 0x0FFFFFu), {}},
        {"name table length 0", WithNameRecord(plain, nameOffset, 0), {}},
        {"name table longer than 1 MiB", WithNameRecord(plain, nameOffset, (1u << 20) + 1), {}},
        {"offset and length that wrap around", WithNameRecord(plain, 0xFFFFFFFFu, 0xFFFFFFFFu), {}},
        {"name table of 17 bytes", WithNameRecord(plain, nameOffset, 17), {}},
        {"no name table",
         []
         {
             Bytes f = Font(u"X", u"Y");
             // Renaming the second tag leaves no table tagged name.
             f[kNameRecordAt] = 'n';
             f[kNameRecordAt + 1] = 'o';
             return f;
         }(),
         {}},
        {"table count 0", WithTableCount(plain, 0), {}},
        {"table count 81", WithTableCount(plain, 81), {}},
        {"table directory past the file", WithTableCount(plain, 80), {}},
        {"the last name record counts",
         []
         {
             Bytes f;
             // Two tables tagged name in one directory; the reader keeps the later one.
             AppendFace(f, {{"name", NameTable({Win(1, u"First")})},
                            {"name", NameTable({Win(1, u"Last")})}});
             return f;
         }(),
         {"Last"}},
        {"file shorter than a header", Bytes{0, 1, 0, 0, 0, 1}, {}},
    };
}

TEST(FontNames, CraftedFaces)
{
    // EXPECT keeps going after a failure, and what names the case that failed.
    for (const NameCase& c : Cases()) EXPECT_EQ(Names(c.file), c.expected) << c.what;
}

TEST(FontNames, CollectionGivesAtMostEightFaces)
{
    std::vector<std::vector<NameRecord>> faces;
    // Twelve faces, yet the reader stops at eight.
    for (int i = 0; i < 12; ++i)
        faces.push_back({Win(1, u"Coll"), Win(2, std::u16string(u"Style") + char16_t(u'A' + i))});
    const Bytes file = Collection(faces);
    MemoryFontReader reader(file.data(), file.size());
    const std::vector<FaceName> got = ReadFontFaceNames(reader);
    ASSERT_EQ(got.size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(got[i].faceIndex, i);
        // Faces come back in collection order with their own indices.
        EXPECT_EQ(got[i].displayName, std::string("Coll Style") + char('A' + i));
    }
}

TEST(FontNames, CollectionFacesThatCannotBeReadAreSkipped)
{
    std::vector<std::vector<NameRecord>> faces = {
        {Win(1, u"Zero")}, {Win(1, u"One")}, {Win(1, u"Two")}};
    Bytes file = Collection(faces);
    // The ttcf header is 12 bytes (tag, version, count), so the offset table starts at 12 and 12 +
    // 4 is face 1's offset.
    Set32(file, 12 + 4, 0x7FFFFFF0u); // face 1 starts far past the end
    MemoryFontReader reader(file.data(), file.size());
    const std::vector<FaceName> got = ReadFontFaceNames(reader);
    ASSERT_EQ(got.size(), 2u);
    // Face 2 keeps index 2 after face 1 is skipped, so indices refer to the file, not to the
    // result.
    EXPECT_EQ(got[0].faceIndex, 0);
    EXPECT_EQ(got[1].faceIndex, 2);
    EXPECT_EQ(got[1].displayName, "Two");

    // A header that promises faces whose offsets are not in the file gives none.
    const Bytes truncated = Bytes(file.begin(), file.begin() + 14);
    // 14 bytes keep the header's face count of 3 but only half of the first offset.
    MemoryFontReader shortReader(truncated.data(), truncated.size());
    EXPECT_TRUE(ReadFontFaceNames(shortReader).empty());

    // A declared count of 0 yields no faces even though three are in the file.
    Bytes zero = Collection(faces, 0);
    MemoryFontReader zeroReader(zero.data(), zero.size());
    EXPECT_TRUE(ReadFontFaceNames(zeroReader).empty());
}

} // namespace
