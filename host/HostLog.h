#pragma once
// Lines for the person running the host: a setting that cannot work (a logo
// file that is not there, a log folder that cannot be made). They go to the
// log function the host gave through SetLogCallback; a host that gave none
// gets them as diagnostic lines (debugger channel and standard output).
//
// Any thread, any GL context or none. The text is copied before it is sent;
// control characters in it (a line break in a file name) become '?', so one
// call is always one line. Callers say a thing once, not every frame.

#include <string>

namespace nuvhost
{

using HostLogFunction = void (*)(const char* text);

// Replaces the host's log function; null stops sending to it. Called from
// SetLogCallback.
void SetHostLog(HostLogFunction callback);

// Sends one line, prefixed with the plug-in's name.
void LogToHost(const std::string& text);

} // namespace nuvhost
