#pragma once
// The debugger's message channel. On Windows the text goes to the attached
// debugger (OutputDebugStringA); elsewhere there is no such channel and the
// call does nothing. Callers that must be seen also write to standard output.

namespace platform
{

// text: zero-terminated, written as given (no newline is added).
void DebugOutput(const char* text);

} // namespace platform
