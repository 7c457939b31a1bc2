/*
 * Sends a fatal crash to the installed reporter and ends the process with the status it answers.
 * On Windows an unhandled-exception filter and a SIGABRT handler both reach Report; on POSIX one
 * handler serves five signals and calls _exit. WriteStandardOutput reads the descriptor set by
 * SetCrashOutput again on each write.
 */
#include "platform/CrashReport.h"

#include <csignal>
#include <cstring>
#include <initializer_list>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platform
{

namespace
{

CrashReporter g_reporter = nullptr;
// Read inside a crash reporter, so a plain value; set on the main thread.
volatile int g_crashOutput = -1;

} // namespace

#if defined(_WIN32)

namespace
{

const char* ExceptionName(DWORD code)
{
    switch (code)
    {
    case EXCEPTION_ACCESS_VIOLATION:
        return "access violation";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return "array bounds exceeded";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "misaligned data";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "division by zero";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
        return "illegal instruction";
    case EXCEPTION_IN_PAGE_ERROR:
        return "page error";
    case EXCEPTION_STACK_OVERFLOW:
        return "stack overflow";
    default:
        return "unhandled exception";
    }
}

[[noreturn]] void Report(const char* what)
{
    // With no reporter installed the status is 3.
    const int status = g_reporter ? g_reporter(what) : 3;
    // TerminateProcess skips exit handlers. The ExitProcess loop runs only if TerminateProcess
    // returns, and it keeps the function from returning.
    TerminateProcess(GetCurrentProcess(), UINT(status));
    for (;;) ExitProcess(UINT(status));
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info)
{
    Report(info && info->ExceptionRecord ? ExceptionName(info->ExceptionRecord->ExceptionCode)
                                         : "unhandled exception");
}

void OnAbort(int)
{
    Report("abort");
}

} // namespace

void InstallCrashReporter(CrashReporter reporter)
{
    g_reporter = reporter;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(OnUnhandledException);
    std::signal(SIGABRT, OnAbort);
}

void WriteStandardOutput(const char* text)
{
    DWORD written = 0;
    const int descriptor = g_crashOutput;
    // An unset or unmapped descriptor falls back to the process's standard output handle.
    HANDLE out = descriptor >= 0 ? HANDLE(_get_osfhandle(descriptor)) : INVALID_HANDLE_VALUE;
    if (out == INVALID_HANDLE_VALUE) out = GetStdHandle(STD_OUTPUT_HANDLE);
    WriteFile(out, text, DWORD(std::strlen(text)), &written, nullptr);
}

#else

namespace
{

void OnFatalSignal(int signal)
{
    const char* name = signal == SIGSEGV  ? "SIGSEGV"
                       : signal == SIGBUS ? "SIGBUS"
                       : signal == SIGFPE ? "SIGFPE"
                       : signal == SIGILL ? "SIGILL"
                                          : "SIGABRT";
    // With no reporter the status is 128 plus the signal number, as shells report it: SIGSEGV, 11
    // on Linux, gives 139.
    _exit(g_reporter ? g_reporter(name) : 128 + signal);
}

} // namespace

void InstallCrashReporter(CrashReporter reporter)
{
    g_reporter = reporter;
    struct sigaction action
    {
    };
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action on entry, so a second fault inside the reporter
    // ends the process instead of entering the handler again.
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, nullptr);
}

void WriteStandardOutput(const char* text)
{
    size_t left = std::strlen(text);
    while (left > 0)
    {
        const int descriptor = g_crashOutput;
        const ssize_t n = write(descriptor >= 0 ? descriptor : STDOUT_FILENO, text, left);
        // A failed or empty write stops the loop; a partial one advances the text and retries.
        if (n <= 0) return;
        text += n;
        left -= size_t(n);
    }
}

#endif

void SetCrashOutput(int descriptor)
{
    g_crashOutput = descriptor;
}

} // namespace platform
