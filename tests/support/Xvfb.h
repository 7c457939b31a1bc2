#pragma once
// An X server of a test's own (Xvfb), for tests and benchmarks of windows and
// of applications that need a display. POSIX systems only; on Windows the
// functions answer failure.
//
// Called from the test's main thread before anything opens a display; the
// caller owns the server and ends it with StopXvfb.

#include <string>

namespace testsupport
{

struct XvfbServer
{
    long pid = -1;       // the server's process, -1 when it did not start
    std::string display; // ":N", also put in DISPLAY for the process
};

// Starts `program` (the path of Xvfb) with one screen of `screen`, such as
// "1280x720x24", and waits until it takes connections.
XvfbServer StartXvfb(const char* program, const char* screen);

// Ends the server and waits for it; nothing for a server that did not start.
void StopXvfb(XvfbServer& server);

} // namespace testsupport
