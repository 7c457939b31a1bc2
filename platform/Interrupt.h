#pragma once
// A command-line tool's way to hear Ctrl-C and a request to stop (SIGTERM;
// on Windows Ctrl-Break and the console being closed) instead of being killed
// outright, so that it can remove what it had half written and say so.
//
// Call CatchInterrupts once from the main thread; Interrupted may then be
// polled from any thread. Until the tool exits, the signals no longer end it:
// it must poll and stop by itself.

namespace platform
{

void CatchInterrupts();

// 0 while no stop was asked for; else the number of the first signal that
// asked (2 for Ctrl-C, 15 for a request to terminate), so that the tool can
// exit with 128 + that number as a shell expects.
int Interrupted();

// The word for a signal number as Interrupted gives it: "Ctrl-C", "SIGTERM".
const char* InterruptName(int signal);

} // namespace platform
