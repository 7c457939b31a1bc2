/*
 * Converts between UTF-8 text and std::filesystem::path, and finds the executable's folder. On
 * Windows the text is widened by WidenPath and a long path gets the extended-length prefix in
 * Extended, which Utf8FromPath strips again; elsewhere both directions keep the bytes unchanged.
 */
#include "platform/Paths.h"

#if defined(_WIN32)
#include "platform/FileAccess.h"

#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace platform
{

#if defined(_WIN32)

namespace
{

std::string FromU8(const std::u8string& text)
{
    // u8string holds UTF-8 as char8_t; the same bytes are copied into a std::string.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The plain file functions take MAX_PATH (260) characters with the
// terminating zero; a folder name also needs room for an 8.3 file name.
constexpr size_t kPlainLimit = MAX_PATH - 12;

std::wstring Extended(const std::wstring& wide)
{
    // Paths shorter than 248 units, and paths already prefixed, are returned unchanged.
    if (wide.size() < kPlainLimit || wide.starts_with(L"\\\\?\\")) return wide;
    // "\\?\" turns off the normalisation the system otherwise does, so the
    // path is made absolute, with backslashes and no "." or ".." first.
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    // The first call answers the size with the terminating zero and the second the length without
    // it; a second answer of n or more means the result no longer fits, and the path is left
    // unprefixed.
    if (written == 0 || written >= n) return wide;
    full.resize(written);
    // A network path keeps its server: \\server\share\f becomes \\?\UNC\server\share\f.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

} // namespace

std::filesystem::path PathFromUtf8(const std::string& utf8)
{
    return std::filesystem::path(Extended(WidenPath(utf8)));
}

std::string Utf8FromPath(const std::filesystem::path& path)
{
    std::wstring wide = path.native();
    // The inverse of Extended: \\?\UNC\server\share becomes \\server\share, and \\?\C:\x becomes
    // C:\x.
    if (wide.starts_with(L"\\\\?\\UNC\\"))
        wide = L"\\\\" + wide.substr(8);
    else if (wide.starts_with(L"\\\\?\\"))
        wide = wide.substr(4);
    return FromU8(std::filesystem::path(wide).u8string());
}

std::string ExecutableDirectory()
{
    std::wstring buffer(MAX_PATH, L'\0');
    // GetModuleFileNameW answers the full buffer size when the name was cut short, so the buffer
    // doubles from 260 until the name fits, giving up once it passes 32768.
    for (;;)
    {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size())
        {
            buffer.resize(n);
            break;
        }
        if (buffer.size() > 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
    return Utf8FromPath(std::filesystem::path(buffer).parent_path());
}

#else

std::filesystem::path PathFromUtf8(const std::string& utf8)
{
    return std::filesystem::path(utf8);
}

std::string Utf8FromPath(const std::filesystem::path& path)
{
    return path.string();
}

std::string ExecutableDirectory()
{
    std::error_code ec;
#if defined(__APPLE__)
    char buf[4096];
    uint32_t size = sizeof(buf);
    if (_NSGetExecutablePath(buf, &size) != 0) return {};
    // canonical resolves links to the real executable; on failure it gives an empty path, and so
    // an empty answer.
    return std::filesystem::canonical(buf, ec).parent_path().string();
#else
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path().string();
#endif
}

#endif

} // namespace platform
