/*
 * Points descriptor 1 at a file while a duplicate of the old descriptor lives on as a separate
 * stream; Start makes the swap and hands the duplicate to the crash reporter, and the destructor
 * undoes both.
 */
#include "platform/StdoutDiversion.h"

#include "platform/CrashReport.h"
#include "platform/FileAccess.h"

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
// The Windows C runtime spells these descriptor calls with a leading underscore.
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#define fdopen _fdopen
#else
#include <unistd.h>
#endif

namespace platform
{

StdoutDiversion::~StdoutDiversion()
{
    // Nothing to restore when Start never succeeded.
    if (savedFd_ < 0) return;
    std::fflush(stdout);
    std::fflush(original_);
    dup2(savedFd_, 1);
    SetCrashOutput(-1);
    std::fclose(original_); // closes savedFd_
}

bool StdoutDiversion::Start(const std::string& utf8Path, std::string* error)
{
    if (savedFd_ >= 0) return false;
    std::FILE* file = OpenFile(utf8Path, "wb");
    if (!file)
    {
        if (error) *error = "cannot write " + utf8Path + ": " + std::strerror(errno);
        return false;
    }
    // Flushing before the swap sends text already buffered to the original output, not to the
    // file.
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* original = saved >= 0 ? fdopen(saved, "w") : nullptr;
    if (!original || dup2(fileno(file), 1) < 0)
    {
        if (error) *error = std::string("cannot divert standard output: ") + std::strerror(errno);
        if (original)
            std::fclose(original);
        else if (saved >= 0)
            close(saved);
        std::fclose(file);
        return false;
    }
    // Descriptor 1 now holds its own reference to the file.
    std::fclose(file);
    savedFd_ = saved;
    original_ = original;
    SetCrashOutput(saved);
    return true;
}

} // namespace platform
