#pragma once
// Runs another program (ffmpeg, ffprobe) with an argument vector, never
// through a shell, so nothing in a file name can change what runs. Standard
// input and output can be pipes to the tool; standard error goes to the
// tool's own unless merged into the output pipe.
//
// Single-threaded. The tool ignores SIGPIPE once a child is spawned, so a
// child that dies shows up as a failed Write, not as the tool's death.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ffglrender
{

struct SpawnOptions
{
    bool pipeStdin = false;      // else the child reads from the null device
    bool pipeStdout = false;     // else the child shares the tool's stdout
    bool stderrToStdout = false; // only with pipeStdout
};

class Subprocess
{
public:
    // argv[0] must be a full path (see FindProgram). Null with *error set when
    // the program cannot be started.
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
    // Waits for the child; answers its exit status, or 128 + signal number.
    int Wait();

private:
    Subprocess() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Full path of a program found on PATH, or empty.
std::string FindProgram(const std::string& name);

} // namespace ffglrender
