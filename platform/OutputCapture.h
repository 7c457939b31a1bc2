#pragma once
// Catches what a module prints on standard output while the tool calls it,
// so that a module's own diagnostic lines (a shader compile error, say) can be
// shown with the tool's error instead of scrolling past, or lost when output
// is redirected.
//
// Single-threaded: Start and Stop on the thread that makes the module call.
// Nested captures are not supported.

#include <string>

namespace platform
{

class OutputCapture
{
public:
    OutputCapture() = default;
    ~OutputCapture(); // stops if still running; the text is dropped
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Redirects file descriptor 1 into a temporary file. False when that
    // cannot be done; the output then goes where it always went.
    bool Start();
    // Restores standard output and answers everything written meanwhile.
    std::string Stop();

private:
    int savedFd_ = -1;
    void* file_ = nullptr; // FILE*
};

} // namespace platform
