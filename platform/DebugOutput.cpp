/*
 * Writes to the Windows debugger channel, and does nothing elsewhere; the diagnostic line adds
 * flushed standard output to it.
 */
#include "platform/DebugOutput.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform
{

void DebugOutput(const char* text)
{
#if defined(_WIN32)
    if (text) OutputDebugStringA(text);
#else
    (void)text;
#endif
}

void DiagnosticLine(const char* text)
{
    // A null text prints an empty line.
    if (!text) text = "";
    DebugOutput(text);
    DebugOutput("\n");
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace platform
