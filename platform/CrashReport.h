#pragma once
// Last words when code the process loaded (a plug-in under test) crashes it:
// a tool installs a reporter that says what was running, then the process
// ends with the reporter's exit status instead of the system's crash
// handling (a core dump, or on Windows a dialog nobody is there to close).
//   POSIX:   SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
//   Windows: any exception nothing else handles, and abort().

namespace platform
{

// Called once, on the crashing thread, inside a signal handler or an
// exception filter: it may only call WriteStandardOutput and must not
// allocate or lock. what: a short name of the crash ("SIGSEGV", "access
// violation"). Answers the process's exit status.
using CrashReporter = int (*)(const char* what);

// Main thread, before the code that may crash runs. A later call replaces the
// reporter.
void InstallCrashReporter(CrashReporter reporter);

// Writes text to standard output unbuffered, past the C library's buffers;
// safe inside a crash reporter. Flush stdio first in normal code. While
// standard output is diverted (StdoutDiversion) it writes to the original.
void WriteStandardOutput(const char* text);

// The descriptor WriteStandardOutput writes to instead of descriptor 1; -1
// for descriptor 1 again. Set by StdoutDiversion.
void SetCrashOutput(int descriptor);

} // namespace platform
