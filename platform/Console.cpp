/*
 * Answers the console questions once for Windows and once for POSIX, with the same functions in
 * each. Widths come from the visible window of the console buffer on Windows and from the
 * TIOCGWINSZ ioctl elsewhere, with fixed fallbacks when the query fails. On Windows the arguments
 * come from the C runtime's wide parse and are converted to UTF-8 one at a time.
 */
#include "platform/Console.h"

#if defined(_WIN32)
#include <io.h>
#include <stdio.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace platform
{

#if defined(_WIN32)

namespace
{

struct StartupInfo
{
    int newMode = 0;
};

} // namespace

// The C runtime's own wide parse of the command line (msvcrt.dll exports it;
// the headers do not declare it). The shell's CommandLineToArgvW would do the
// same but pull in shell32.dll.
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                              StartupInfo* info);

bool StderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

int TerminalColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Left and Right are inclusive, hence the + 1: Left 0 and Right 119 give 120 columns.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

int StdoutColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (_isatty(_fileno(stdout)) &&
        GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 100;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    StartupInfo info;
    // An expandWildcards of 0 leaves * and ? as typed, and a failed parse falls back to the narrow
    // argv.
    if (__wgetmainargs(&count, &wide, &environment, 0, &info) < 0 || !wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
    {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // n counts the terminator ('ab' gives 3). A failed conversion gives an n of 0, and the
        // one-byte buffer lets pop_back leave an empty string.
        std::string text(n > 0 ? size_t(n) : 1, '\0');
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), n, nullptr, nullptr);
        text.pop_back(); // the terminating zero
        out.push_back(std::move(text));
    }
    return out;
}

void NoErrorDialogs()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

#else

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

int TerminalColumns()
{
    winsize ws{};
    // A zero width counts as unknown.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

int StdoutColumns()
{
    winsize ws{};
    if (isatty(STDOUT_FILENO) == 1 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 100;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void NoErrorDialogs() {}

#endif

} // namespace platform
