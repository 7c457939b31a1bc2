#include "platform/FileIdentity.h"

#if defined(_WIN32)
#include "platform/FileAccess.h"

#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace platform
{

#if defined(_WIN32)

std::optional<FileIdentity> IdentifyFile(const std::string& path)
{
    const std::wstring wide = WidenPath(path);
    if (wide.empty()) return std::nullopt;
    // No access rights are asked for: examining a file another program has
    // open for writing must still work. The backup flag lets a folder open.
    const HANDLE h =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok) return std::nullopt;
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    id.file = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}

#else

std::optional<FileIdentity> IdentifyFile(const std::string& path)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
    FileIdentity id;
    id.device = std::uint64_t(st.st_dev);
    id.file = std::uint64_t(st.st_ino);
    return id;
}

#endif

} // namespace platform
