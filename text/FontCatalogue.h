#pragma once
// The process-wide list of fonts the "Font" option offers: "Built-in Pixel",
// the eight embedded fonts, then the installed fonts found in the system's
// font folders. Built once, on first use, and never changed afterwards, so an
// option index keeps naming the same font for the life of the process.

#include "text/FontEntry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace nuv::text
{

// Longest catalogue, fixed entries included; also the longest "Font" option list.
inline constexpr std::size_t kMaxFontCatalogueEntries = 700;
// The scan stops descending at this many folder levels below a font folder.
inline constexpr int kMaxFontFolderDepth = 4;
// A scan adds no further folders once its working list holds more than this.
inline constexpr std::size_t kMaxScannedFaces = 4000;
// Installed font files larger than this are not opened.
inline constexpr long kMaxFontFileBytes = 64L * 1024 * 1024;
// Entry 0 is the built-in pixel font; entry 4 is "Be Vietnam Pro Black (Nuv)",
// the fallback for characters a chosen font lacks.
inline constexpr std::size_t kPixelFontIndex = 0;
inline constexpr std::size_t kFallbackFontIndex = 4;

// The catalogue, built on the first call from the platform's font folders.
// Thread-safe: concurrent first calls wait for the one build. The reference
// stays valid for the life of the process.
const std::vector<FontEntry>& FontCatalogue();

// Builds a catalogue from the given font folders (each scanned from depth 0,
// into one working list), then sorts and de-duplicates the installed fonts.
// FontCatalogue() uses platform::FontFolders(); tests pass their own folders.
std::vector<FontEntry> BuildFontCatalogue(const std::vector<std::string>& fontFolders);

// Adds the faces of every .ttf, .otf and .ttc file in one folder tree to
// `list` (depth starts at 0). Unreadable folders, files and faces are skipped.
void ScanFontDirectory(const std::string& folder, std::vector<FontEntry>& list, int depth);

// The catalogue index a "Font" parameter value selects: rounded to the nearest
// integer (halves away from zero) and clamped to [0, count - 1]; 0 for an
// empty catalogue or a value that is not a number.
std::size_t FontIndexForValue(double value, std::size_t count);

} // namespace nuv::text
