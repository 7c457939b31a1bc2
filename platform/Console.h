#pragma once
// What a command-line tool needs to know about its console: whether its
// output goes to a terminal, how wide that is, and its arguments as UTF-8.
// Call from the tool's main thread.

#include <string>
#include <vector>

namespace platform
{

// True when standard error is an interactive terminal (a progress bar makes
// sense there and nowhere else).
bool StderrIsTerminal();

// Width of the terminal on standard error in columns; 80 when unknown.
int TerminalColumns();
// Width of the terminal on standard output; 100 when it is not a terminal.
int StdoutColumns();

// The process's arguments, argv[0] first, as UTF-8. On Windows main's argv is
// in the ANSI code page, which cannot hold every file name, so the wide
// command line is read instead; elsewhere argv is returned as it is.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Keeps the system from stopping an unattended tool with a dialog box when a
// module it loads is damaged or a device is missing (Windows); nothing to do
// elsewhere. Call once at start-up.
void NoErrorDialogs();

} // namespace platform
