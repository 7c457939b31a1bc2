#pragma once
// What the render tool needs to know about its terminal and its own file.

#include <string>

namespace ffglrender
{

// True when standard error is an interactive terminal (a progress bar makes
// sense there and nowhere else).
bool StderrIsTerminal();

// Width of the terminal on standard error in columns; 80 when unknown.
int TerminalColumns();
// Width of the terminal on standard output; 100 when it is not a terminal.
int StdoutColumns();

// The folder that holds the running executable, or empty when unknown.
std::string ExecutableDirectory();

} // namespace ffglrender
