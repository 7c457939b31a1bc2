#pragma once
// Which file a path reaches, whatever it is called: two names (a relative and
// an absolute one, a link, a second hard link, a different case on a system
// that ignores case) that reach the same file give equal identities. A tool
// uses it to refuse writing over its own input.
//
// Any thread; no state is kept.

#include <cstdint>
#include <optional>
#include <string>

namespace platform
{

struct FileIdentity
{
    std::uint64_t device = 0; // POSIX st_dev; Windows volume serial number
    std::uint64_t file = 0;   // POSIX st_ino; Windows file index

    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file at path (UTF-8; links followed), or nothing when
// it does not exist or cannot be examined.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

} // namespace platform
