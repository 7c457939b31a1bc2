/*
 * Turns a file's last-write time and size, from stat, into one nonzero number that caches compare
 * to notice a changed file; 0 is kept for a file that cannot be examined.
 */
#include "platform/FileStamp.h"

#include "platform/FileAccess.h"

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace platform
{

namespace
{

std::int64_t Stamp(std::int64_t seconds, std::int64_t size)
{
    // E.g. 1000 s and 5 bytes give 1000003006; the + 1 keeps even 0 s and 0 bytes from giving 0.
    return seconds * 1000003 + size + 1;
}

} // namespace

#if defined(_WIN32)

std::int64_t FileStamp(const std::string& path)
{
    const std::wstring wide = WidenPath(path);
    if (wide.empty()) return 0;
    struct _stat64 st;
    if (_wstat64(wide.c_str(), &st) != 0) return 0;
    return Stamp(std::int64_t(st.st_mtime), std::int64_t(st.st_size));
}

#else

std::int64_t FileStamp(const std::string& path)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
    return Stamp(std::int64_t(st.st_mtime), std::int64_t(st.st_size));
}

#endif

} // namespace platform
