/*
 * Builds the list of fonts offered by the "Font" option: the pixel entry, the embedded fonts with
 * " (Nuv)" appended, then the installed faces found by walking the given folders. Installed faces
 * are collected into one working list, sorted by display name and thinned to one entry per name
 * before being appended under the overall cap. FontCatalogue() builds this list once from the
 * platform folders and hands out the same vector afterwards, and FontIndexForValue turns a
 * parameter value into a position in it.
 */
#include "text/FontCatalogue.h"

#include "platform/Directory.h"
#include "platform/FontFolders.h"
#include "text/EmbeddedFonts.h"
#include "text/FontNames.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace nuv::text
{

namespace
{

bool HasFontExtension(const std::string& name)
{
    // A bare ".ttf" of four characters is rejected; the case folding lets "Arial.TTF" match.
    if (name.size() <= 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

void ScanFontFile(const std::string& path, std::vector<FontEntry>& list)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    // Twelve bytes is the smallest header the name reader needs; a failed ftell leaves size at -1
    // and skips the file.
    if (size >= 12 && size <= kMaxFontFileBytes && std::fseek(file, 0, SEEK_SET) == 0)
    {
        StdioFontReader reader(file, std::uint64_t(size));
        for (FaceName& face : ReadFontFaceNames(reader))
            list.push_back({std::move(face.displayName), path, face.faceIndex, nullptr, 0});
    }
    std::fclose(file);
}

} // namespace

void ScanFontDirectory(const std::string& folder, std::vector<FontEntry>& list, int depth)
{
    // The face limit is checked only on entering a folder, so one large folder can still push the
    // list past it; depths 0 to 3 are scanned.
    if (depth >= kMaxFontFolderDepth || list.size() > kMaxScannedFaces) return;
    std::vector<platform::DirectoryEntry> entries;
    if (!platform::ListDirectory(folder, entries)) return;
    for (const platform::DirectoryEntry& entry : entries)
    {
        const std::string full = platform::JoinPath(folder, entry.name);
        if (entry.isDirectory)
            ScanFontDirectory(full, list, depth + 1);
        else if (HasFontExtension(entry.name))
            ScanFontFile(full, list);
    }
}

std::vector<FontEntry> BuildFontCatalogue(const std::vector<std::string>& fontFolders)
{
    std::vector<FontEntry> catalogue;
    catalogue.push_back({"Built-in Pixel", {}, 0, nullptr, 0});
    for (const EmbeddedFont& font : EmbeddedFonts())
        catalogue.push_back({std::string(font.family) + " (Nuv)", {}, 0, font.data, font.size});

    std::vector<FontEntry> installed;
    for (const std::string& folder : fontFolders) ScanFontDirectory(folder, installed, 0);
    std::sort(installed.begin(), installed.end(),
              [](const FontEntry& a, const FontEntry& b) { return a.displayName < b.displayName; });

    std::string last;
    for (FontEntry& entry : installed)
    {
        // The cap counts the nine fixed entries, so at most 691 installed faces get in.
        if (catalogue.size() >= kMaxFontCatalogueEntries) break;
        // Sorting puts equal names next to each other, so only the first of each run is kept;
        // std::sort is not stable, so which file wins among equal names is unspecified.
        if (entry.displayName == last) continue;
        last = entry.displayName;
        catalogue.push_back(std::move(entry));
    }
    return catalogue;
}

const std::vector<FontEntry>& FontCatalogue()
{
    // A function-local static gives the one-time, thread-safe build.
    static const std::vector<FontEntry> catalogue = BuildFontCatalogue(platform::FontFolders());
    return catalogue;
}

std::size_t FontIndexForValue(double value, std::size_t count)
{
    // value == value is false only for NaN.
    if (count == 0 || !(value == value)) return 0;
    const double rounded = std::round(value); // halves away from zero
    if (rounded <= 0.0) return 0;
    // For example, with 9 entries 2.5 gives 3, -0.4 gives 0 and 1000 gives 8.
    if (rounded >= double(count - 1)) return count - 1;
    return std::size_t(rounded);
}

} // namespace nuv::text
