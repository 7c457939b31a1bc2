#pragma once
// Sends what the process writes to standard output into a file while a tool
// keeps the original standard output for its own report. A tool that loads a
// module in its own process needs this: the module's diagnostics (any bytes,
// not always text) would otherwise land between the tool's result lines.
//
// Main thread. Start before the module is loaded (a module with a C runtime
// of its own takes its standard output when it is loaded) and keep the object
// alive until the module is gone. The crash reporter's WriteStandardOutput
// writes to the original while the diversion lasts. One at a time.

#include <cstdio>
#include <string>

namespace platform
{

class StdoutDiversion
{
public:
    StdoutDiversion() = default;
    ~StdoutDiversion(); // puts standard output back
    StdoutDiversion(const StdoutDiversion&) = delete;
    StdoutDiversion& operator=(const StdoutDiversion&) = delete;

    // Makes (or empties) the file at utf8Path and sends standard output there.
    // False, with the reason in *error, when that cannot be done; standard
    // output then stays where it was.
    bool Start(const std::string& utf8Path, std::string* error);

    // The original standard output as a stream of its own; stdout itself
    // before Start or after a failed one. Owned by this object.
    std::FILE* Original() const { return original_ ? original_ : stdout; }

private:
    int savedFd_ = -1;
    std::FILE* original_ = nullptr;
};

} // namespace platform
