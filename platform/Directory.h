#pragma once
// Directory listing and path joining for code that walks folder trees (the
// font scan). Paths are narrow strings in the form the system's listing
// returns them: bytes on POSIX, the ANSI code page on Windows.

#include <string>
#include <vector>

namespace platform
{

struct DirectoryEntry
{
    std::string name;         // the entry's own name, no folder part
    bool isDirectory = false; // symbolic links count as what they point to
};

// Lists one folder, "." and ".." left out, in the order the system returns
// them. Returns false (and leaves `out` empty) when the folder cannot be
// opened; a folder that vanishes or fails halfway gives what was read so far.
// Any thread; no state is kept between calls.
bool ListDirectory(const std::string& folder, std::vector<DirectoryEntry>& out);

// folder + the system's separator + name ("\" on Windows, "/" elsewhere).
std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace platform
