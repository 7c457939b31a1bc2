/*
 * Wraps file opening, folder creation and whole-file reading so that each takes a UTF-8 path. On
 * Windows every path is turned into UTF-16 by WidenPath and handed to the wide-character runtime
 * and filesystem calls; elsewhere the bytes go to the POSIX and C calls as they are. ReadFileBytes
 * checks that the path is a regular file and measures it before reading, and ReadResult says why
 * it gave nothing. No state is kept between calls.
 */
#include "platform/FileAccess.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>

namespace platform
{

#if defined(_WIN32)

std::wstring WidenPath(const std::string& text)
{
    if (text.empty()) return {};
    // UTF-8 is tried first and strictly: MB_ERR_INVALID_CHARS makes the call fail on bytes that
    // are not UTF-8, so such a name falls through to the ANSI code page pass, which takes any
    // bytes.
    for (UINT codePage : {UINT(CP_UTF8), UINT(CP_ACP)})
    {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        // With no buffer the call only measures, answering the number of UTF-16 units needed, or 0
        // on failure.
        const int n =
            MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
        if (n <= 0) continue;
        std::wstring wide(size_t(n), L'\0');
        MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), wide.data(), n);
        return wide;
    }
    // Both conversions failed; every caller here treats the empty result as a path that cannot be
    // used.
    return {};
}

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    const std::wstring wide = WidenPath(path);
    // A null mode widens to empty and so also gives null.
    const std::wstring wideMode = WidenPath(mode ? mode : "");
    if (wide.empty() || wideMode.empty()) return nullptr;
    return _wfopen(wide.c_str(), wideMode.c_str());
}

bool MakeFolders(const std::string& folder)
{
    const std::wstring wide = WidenPath(folder);
    if (wide.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(wide), ec);
    // The error from create_directories is ignored and the answer comes from what is there
    // afterwards: a folder that already existed gives true, and a file of that name gives false.
    return std::filesystem::is_directory(std::filesystem::path(wide), ec);
}

ReadResult ReadFileBytes(const std::string& path, std::size_t maxBytes,
                         std::vector<unsigned char>& out)
{
    out.clear();
    const std::wstring wide = WidenPath(path);
    struct _stat64 st;
    // The type is checked before the file is opened, so a folder or device is refused without
    // being opened.
    if (wide.empty() || _wstat64(wide.c_str(), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return ReadResult::CannotOpen;
    std::FILE* file = _wfopen(wide.c_str(), L"rb");
    if (!file) return ReadResult::CannotOpen;
    // The size is taken again from the open file: it may have changed since.
    ReadResult result = ReadResult::Ok;
    __int64 size = -1;
    if (_fseeki64(file, 0, SEEK_END) == 0) size = _ftelli64(file);
    // A size of exactly maxBytes counts as too large: with maxBytes 1024, a 1023-byte file is read
    // and a 1024-byte one gives TooLarge; maxBytes 0 refuses every non-empty file.
    if (size < 0 || _fseeki64(file, 0, SEEK_SET) != 0)
        result = ReadResult::CannotOpen;
    else if (size == 0)
        result = ReadResult::Empty;
    else if (static_cast<unsigned __int64>(size) >= maxBytes)
        result = ReadResult::TooLarge;
    else
    {
        out.resize(static_cast<std::size_t>(size));
        // Fewer bytes than measured means the file shrank after it was measured; the partial data
        // is dropped rather than returned.
        if (std::fread(out.data(), 1, out.size(), file) != out.size())
        {
            out.clear();
            result = ReadResult::ShortRead;
        }
    }
    std::fclose(file);
    return result;
}

#else

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    return path.empty() || !mode ? nullptr : std::fopen(path.c_str(), mode);
}

bool MakeFolders(const std::string& folder)
{
    if (folder.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder), ec);
    return std::filesystem::is_directory(std::filesystem::path(folder), ec);
}

ReadResult ReadFileBytes(const std::string& path, std::size_t maxBytes,
                         std::vector<unsigned char>& out)
{
    out.clear();
    if (path.empty()) return ReadResult::CannotOpen;
    // Non-blocking, so that opening a FIFO does not wait for a writer; the
    // type check below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ReadResult::CannotOpen;
    struct stat st;
    ReadResult result = ReadResult::Ok;
    // fstat examines the descriptor already open, so the type and size checked belong to the very
    // file that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        result = ReadResult::CannotOpen;
    else if (st.st_size == 0)
        result = ReadResult::Empty;
    else if (static_cast<unsigned long long>(st.st_size) >= maxBytes)
        result = ReadResult::TooLarge;
    else
    {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // read may answer fewer bytes than asked, so the loop runs until the measured size is
        // reached; EINTR is retried, while 0 (the file shrank) or an error ends it early and leads
        // to ShortRead.
        while (done < out.size())
        {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done != out.size())
        {
            out.clear();
            result = ReadResult::ShortRead;
        }
    }
    ::close(fd);
    return result;
}

#endif

} // namespace platform
