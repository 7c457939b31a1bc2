/*
 * Answers the tool's questions about its console and its own file through each platform's calls:
 * whether stderr is a terminal, how many columns stderr and stdout show, and which directory holds
 * the running executable.
 */
#include "tools/render/Terminal.h"

#include <filesystem>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif
#endif

namespace ffglrender
{

bool StderrIsTerminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

int TerminalColumns()
{
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info;
    // The width is that of the visible window, not of the scrollback buffer.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize ws{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
#endif
    // 80 columns when stderr is no console or its size is unknown.
    return 80;
}

int StdoutColumns()
{
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (_isatty(_fileno(stdout)) &&
        GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize ws{};
    if (isatty(STDOUT_FILENO) == 1 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
#endif
    // Output to a file or pipe gets 100 columns, as does an unknown size.
    return 100;
}

std::string ExecutableDirectory()
{
    std::error_code ec;
#if defined(_WIN32)
    char buf[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameA(nullptr, buf, DWORD(sizeof(buf)));
    // n equal to the buffer size means the path was cut off.
    if (n == 0 || n >= sizeof(buf)) return {};
    return std::filesystem::path(std::string(buf, n)).parent_path().string();
#elif defined(__APPLE__)
    char buf[4096];
    uint32_t size = sizeof(buf);
    if (_NSGetExecutablePath(buf, &size) != 0) return {};
    return std::filesystem::canonical(buf, ec).parent_path().string();
#else
    // On Linux /proc/self/exe is a link to the running binary.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path().string();
#endif
}

} // namespace ffglrender
