// The font catalogue: fixed entries, the scan of real (temporary) folders,
// the sort, de-duplication and caps, and the "Font" value to index rule.

#include "text/FontCatalogue.h"

#include "CraftedFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

namespace
{

namespace fs = std::filesystem;
using namespace crafted;
using nuv::text::BuildFontCatalogue;
using nuv::text::FontEntry;

// Count of fixed entries at the front of every catalogue; installed fonts start at this index.
constexpr std::size_t kFixed = 9;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        // The counter keeps two folders of one process apart even when the random values repeat.
        static int counter = 0;
        path_ = fs::temp_directory_path() / ("nuv_fonts_" + std::to_string(std::random_device{}()) +
                                             "_" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }

    // Writes `bytes` to the relative path, creating folders on the way.
    std::string Write(const std::string& relative, const Bytes& bytes) const
    {
        const fs::path p = path_ / relative;
        fs::create_directories(p.parent_path());
        // The stream is a temporary, so it is closed and flushed by the end of the statement,
        // before the path is returned.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p.string();
    }
    std::string Path() const { return path_.string(); }

private:
    fs::path path_;
};

// A font whose name table lies past the end of the file.
Bytes WithBrokenName()
{
    Bytes f = Font(u"Broken");
    // 12 bytes of sfnt header plus the 16-byte head directory record lead to the name record,
    // whose offset field is 8 bytes in.
    Set32(f, 12 + 16 + 8, 0xFFFFFF00u);
    return f;
}

std::vector<std::string> InstalledNames(const std::vector<FontEntry>& catalogue)
{
    std::vector<std::string> names;
    for (std::size_t i = kFixed; i < catalogue.size(); ++i)
        names.push_back(catalogue[i].displayName);
    return names;
}

TEST(FontCatalogue, FixedEntriesComeFirst)
{
    const std::vector<FontEntry> c = BuildFontCatalogue({});
    const std::vector<std::string> expected = {"Built-in Pixel",
                                               "Anton (Nuv)",
                                               "Oswald (Nuv)",
                                               "Bebas Neue (Nuv)",
                                               "Be Vietnam Pro Black (Nuv)",
                                               "Archivo Black (Nuv)",
                                               "Share Tech Mono (Nuv)",
                                               "VT323 (Nuv)",
                                               "Press Start 2P (Nuv)"};
    ASSERT_EQ(c.size(), kFixed);
    for (std::size_t i = 0; i < kFixed; ++i)
    {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(c[i].displayName, expected[i]);
        EXPECT_TRUE(c[i].path.empty());
        EXPECT_EQ(c[i].faceIndex, 0);
        EXPECT_EQ(c[i].IsPixelFont(), i == 0);
        // Entry 0 is the pixel font and carries no embedded file, so the data checks start at
        // entry 1.
        if (i == 0) continue;
        // A size above 1000 makes the four-byte read below stay inside the data; bytes 0, 1, 0, 0
        // are the sfnt version 0x00010000.
        ASSERT_GT(c[i].dataSize, 1000u);
        // Every embedded file is a plain TrueType font.
        EXPECT_EQ(std::vector<unsigned char>(c[i].data, c[i].data + 4),
                  (std::vector<unsigned char>{0, 1, 0, 0}));
    }
    EXPECT_EQ(c[nuv::text::kFallbackFontIndex].displayName, "Be Vietnam Pro Black (Nuv)");
}

TEST(FontCatalogue, ScansFoldersSortsAndDeduplicates)
{
    TempFolder root, second;
    std::vector<std::vector<NameRecord>> faces;
    // Twelve faces, of which only FaceA to FaceH are expected below: a collection yields at most
    // eight.
    for (int i = 0; i < 12; ++i)
        faces.push_back({Win(1, u"Coll"), Win(2, u"Face" + std::u16string(1, char16_t(u'A' + i)))});

    const std::string alpha = root.Write("alpha.ttf", Font(u"Alpha", u"Bold"));
    // Extensions match without regard to case, so upper.OTF is listed as Zebra.
    root.Write("upper.OTF", Font(u"Zebra"));
    root.Write("lower.otf", Font(u"apple"));
    const std::string coll = root.Write("coll.ttc", Collection(faces));
    // Rejected on purpose: a .txt file, a file named only by its extension, an 11-byte file
    // shorter than the 12-byte header, and a family starting with a dot.
    root.Write("notes.txt", Font(u"Not A Font File"));
    root.Write(".ttf", Font(u"Name Too Short"));
    root.Write("tiny.ttf", Bytes(11, 0));
    root.Write("hidden.ttf", Font(u".Hidden"));
    // The Macintosh Roman byte 0x8E comes out as ?, as the expected Caf? shows.
    root.Write("mac.ttf", Font({Mac(1, "Caf\x8E")}));
    // Typographic family (16) and subfamily (17) win over ids 1 and 2, so the entry is Typo
    // Condensed.
    root.Write("typo.ttf", Font({Win(1, u"Typo Cond"), Win(2, u"Regular"), Win(16, u"Typo"),
                                 Win(17, u"Condensed")}));
    root.Write("d1/d2/d3/three.ttf", Font(u"Deep Three"));
    // Only Deep Three is expected: the file four folders down is past the scan's depth.
    root.Write("d1/d2/d3/d4/four.ttf", Font(u"Deep Four"));
    // Book is left out of the name, so this and the second folder's Same collapse to one entry.
    root.Write("dup1.ttf", Font(u"Same", u"Book"));
    second.Write("nested/dup2.ttf", Font(u"Same"));
    second.Write("broken.ttf", WithBrokenName());

    const std::vector<FontEntry> c =
        BuildFontCatalogue({root.Path(), root.Path() + "/missing", second.Path()});
    // Order is by bytes, capitals before lowercase, so apple comes last; FaceA to FaceH keep their
    // collection order.
    const std::vector<std::string> expected = {
        "Alpha Bold", "Caf?",       "Coll FaceA",     "Coll FaceB", "Coll FaceC",
        "Coll FaceD", "Coll FaceE", "Coll FaceF",     "Coll FaceG", "Coll FaceH",
        "Deep Three", "Same",       "Typo Condensed", "Zebra",      "apple"};
    EXPECT_EQ(InstalledNames(c), expected);

    for (std::size_t i = kFixed; i < c.size(); ++i)
    {
        EXPECT_EQ(c[i].data, nullptr);
        EXPECT_FALSE(c[i].IsPixelFont());
        EXPECT_TRUE(fs::exists(c[i].path)) << c[i].path;
    }
    EXPECT_EQ(c[kFixed].path, alpha);
    // Collection faces sit two after Alpha Bold and Caf?, with face indices 0 to 7.
    for (int face = 0; face < 8; ++face)
    {
        EXPECT_EQ(c[kFixed + 2 + face].path, coll);
        EXPECT_EQ(c[kFixed + 2 + face].faceIndex, face);
    }
}

TEST(FontCatalogue, StopsAtSevenHundredEntries)
{
    TempFolder root;
    // 800 candidate fonts, more than the catalogue may hold; zero-padded names make byte order
    // match number order.
    for (int i = 0; i < 800; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d", i);
        const std::u16string family(name, name + std::strlen(name));
        root.Write(std::string(name) + ".ttf", Font(family));
    }
    const std::vector<FontEntry> c = BuildFontCatalogue({root.Path()});
    ASSERT_EQ(c.size(), nuv::text::kMaxFontCatalogueEntries);
    EXPECT_EQ(c[kFixed].displayName, "F0000");
    // 9 fixed plus F0000 to F0690 (691 installed) make 700; as directory order is not fixed, this
    // expects the cap to keep the front of the sorted list.
    EXPECT_EQ(c.back().displayName, "F0690");
}

TEST(FontCatalogue, ScanStopsTakingFoldersPastFourThousandFaces)
{
    TempFolder many, later;
    std::vector<std::vector<NameRecord>> faces(8, {Win(1, u"Many")});
    const Bytes collection = Collection(faces);
    // 501 collections of 8 faces give 4008 faces from one folder.
    for (int i = 0; i < 501; ++i) many.Write("c" + std::to_string(i) + ".ttc", collection);
    later.Write("late.ttf", Font(u"Late"));

    std::vector<FontEntry> list;
    nuv::text::ScanFontDirectory(many.Path(), list, 0);
    // The guard is checked once per folder, so one folder may go past it.
    EXPECT_EQ(list.size(), 4008u);
    nuv::text::ScanFontDirectory(later.Path(), list, 0);
    // The second scan starts with over 4000 faces already listed, so late.ttf is not taken.
    EXPECT_EQ(list.size(), 4008u);
    // The same names collapse to one entry in the catalogue.
    EXPECT_EQ(InstalledNames(BuildFontCatalogue({many.Path()})), std::vector<std::string>{"Many"});
}

TEST(FontCatalogue, FontValueSelectsAnIndex)
{
    struct Case
    {
        double value;
        std::size_t count, expected;
    } cases[] = {
        {0.0, 10, 0}, {2.5, 10, 3}, {2.49, 10, 2},  {-0.5, 10, 0}, {-7.0, 10, 0},     {8.5, 10, 9},
        {9.0, 10, 9}, {1e9, 10, 9}, {1e300, 10, 9}, {NAN, 10, 0},  {INFINITY, 10, 9}, {3.0, 0, 0},
    };
    // Rounding is to nearest with halves up (2.5 to 3, 2.49 to 2); negatives and NaN give 0, large
    // values and infinity clamp to count - 1 = 9, and a count of 0 gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(nuv::text::FontIndexForValue(c.value, c.count), c.expected)
            << c.value << " of " << c.count;
}

TEST(FontCatalogue, ProcessCatalogueIsBuiltOnceForConcurrentCallers)
{
    const std::vector<FontEntry>* seen[2] = {};
    // Both threads may make the first call together; equal addresses show one catalogue is built
    // and then shared.
    std::thread a([&] { seen[0] = &nuv::text::FontCatalogue(); });
    std::thread b([&] { seen[1] = &nuv::text::FontCatalogue(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &nuv::text::FontCatalogue());
    const std::vector<FontEntry>& c = *seen[0];
    ASSERT_GE(c.size(), kFixed);
    ASSERT_LE(c.size(), nuv::text::kMaxFontCatalogueEntries);
    EXPECT_EQ(c[0].displayName, "Built-in Pixel");
    // Installed display names must all differ, whatever fonts the machine has.
    std::set<std::string> unique;
    for (std::size_t i = kFixed; i < c.size(); ++i)
        EXPECT_TRUE(unique.insert(c[i].displayName).second) << c[i].displayName;
}

} // namespace
