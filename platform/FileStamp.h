#pragma once
// A number that changes whenever a file is replaced or rewritten, for caches
// that must notice a new version of a file without reading it.

#include <cstdint>
#include <string>

namespace platform
{

// last-write time in seconds × 1000003 + size in bytes + 1, or 0 when the file
// cannot be examined (missing, no access). Never 0 for an existing file.
// path: UTF-8, or on Windows also the ANSI code page (tried when the text is
// not valid UTF-8). Any thread.
std::int64_t FileStamp(const std::string& path);

} // namespace platform
