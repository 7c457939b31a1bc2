#pragma once
// The debugger's message channel. On Windows the text goes to the attached
// debugger (OutputDebugStringA); elsewhere there is no such channel and the
// call does nothing. Callers that must be seen also write to standard output.

namespace platform
{

// text: zero-terminated, written as given (no newline is added).
void DebugOutput(const char* text);

// One diagnostic line: the text and a newline to the debugger channel, then
// the text and an end of line to standard output, flushed, so a host's
// console or a terminal shows it too. Any thread; the text should hold no
// line break of its own.
void DiagnosticLine(const char* text);

} // namespace platform
