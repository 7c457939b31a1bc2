#include "platform/FileStamp.h"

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
    return seconds * 1000003 + size + 1;
}

} // namespace

#if defined(_WIN32)

namespace
{

std::wstring Widen(const std::string& text)
{
    if (text.empty()) return {};
    for (UINT codePage : {UINT(CP_UTF8), UINT(CP_ACP)})
    {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int n =
            MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
        if (n <= 0) continue;
        std::wstring wide(size_t(n), L'\0');
        MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), wide.data(), n);
        return wide;
    }
    return {};
}

} // namespace

std::int64_t FileStamp(const std::string& path)
{
    const std::wstring wide = Widen(path);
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
