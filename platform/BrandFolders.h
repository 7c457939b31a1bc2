#pragma once
// The brand folders: where a performer drops a logo ("logo.png" and the other
// names the brand layer looks for) and where the performance log keeps its
// switch file and "perf.log". Every reader walks the list in order and takes
// the first folder that has what it wants.
//
// Each entry ends in the platform's separator ("\" on Windows, "/" elsewhere),
// so a file name can be appended as it is. Folders are listed whether or not
// they exist; the same folder may appear twice.
//   Windows: the documents folder from the shell + "\NuvFX\", then
//            %OneDrive%, %USERPROFILE% and %PUBLIC%, each + "\Documents\NuvFX\".
//            The shell's entry is UTF-8, the others are in the ANSI code page
//            as the environment gives them (WidenPath accepts both).
//   macOS:   ~/Documents/NuvFX/.
//   Linux and other POSIX systems: XDG_DOCUMENTS_DIR from
//            $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs) with
//            $HOME expanded, else ~/Documents, + "/NuvFX/"; then
//            ~/Documents/NuvFX/.
// A candidate whose base is unknown (unset or empty variable, no documents
// folder) is left out.

#include <string>
#include <vector>

namespace platform
{

// The list above, built on first use and kept for the rest of the process; an
// empty list is built again at the next call. Any thread.
std::vector<std::string> BrandFolders();

// The same list read afresh from the environment and the user's settings,
// without the process-wide copy (for tests and tools). On Windows the shell is
// still asked only once per process. Any thread.
std::vector<std::string> ReadBrandFolders();

} // namespace platform
