#pragma once
// Runs another program (ffmpeg, ffprobe, a tool under test) with an argument
// vector, never through a shell, so nothing in a file name can change what
// runs. Standard input and output can be pipes to the caller; standard error
// goes to the caller's own unless merged into the output pipe.
//   POSIX:   posix_spawn; the caller ignores SIGPIPE once a child is spawned,
//            so a child that dies shows up as a failed Write, not as the
//            caller's death.
//   Windows: CreateProcessW with the arguments quoted the way the C
//            runtime's parser takes them apart again; text is UTF-8.
//
// Single-threaded per Subprocess. Pipe ends the caller keeps are never
// inherited by a later child.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform
{

struct SpawnOptions
{
    bool pipeStdin = false;      // else the child reads from the null device
    bool pipeStdout = false;     // else the child shares the caller's stdout
    bool stderrToStdout = false; // only with pipeStdout
};

class Subprocess
{
public:
    // argv[0] must be a full path (see FindProgram); every argument is UTF-8.
    // Null with *error set when the program cannot be started.
    static std::unique_ptr<Subprocess> Spawn(const std::vector<std::string>& argv,
                                             const SpawnOptions& options, std::string* error);
    ~Subprocess(); // closes the pipes and waits for the child
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Writes all bytes to the child's stdin. False once the child has gone.
    bool Write(const void* data, size_t size);
    void CloseStdin();
    // Reads exactly size bytes from the child's stdout unless it ends first;
    // answers the number read.
    size_t ReadFull(void* data, size_t size);
    std::string ReadAll();
    // Waits for the child; answers its exit status, or on POSIX 128 + the
    // number of the signal that ended it.
    int Wait();

private:
    Subprocess() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Full path (UTF-8) of a program found in the folders of PATH, or empty. The
// current folder is searched only when PATH names it. On Windows "name" also
// matches "name.exe". A name with a folder part is checked as it is.
std::string FindProgram(const std::string& name);

// Quotes one argument so that the C runtime's command-line parser on Windows
// gives it back unchanged (exposed for tests; used by Spawn there).
std::string QuoteWindowsArgument(const std::string& arg);

} // namespace platform
