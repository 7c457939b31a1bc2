#include "platform/OutputCapture.h"

#include <cstdio>
#include <iostream>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace platform
{

namespace
{

// Removed when closed. The C runtime's tmpfile() on Windows makes its file in
// the root of the current drive, where a user may not write.
std::FILE* TemporaryFile()
{
#if defined(_WIN32)
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, L"nuv", 0, name) == 0) return nullptr;
    return _wfopen(name, L"w+bTD");
#else
    return std::tmpfile();
#endif
}

} // namespace

OutputCapture::~OutputCapture()
{
    if (savedFd_ >= 0) Stop();
}

bool OutputCapture::Start()
{
    if (savedFd_ >= 0) return false;
    std::cout.flush();
    std::fflush(stdout);
    FILE* f = TemporaryFile();
    if (!f) return false;
    const int saved = dup(1);
    if (saved < 0)
    {
        std::fclose(f);
        return false;
    }
    if (dup2(fileno(f), 1) < 0)
    {
        close(saved);
        std::fclose(f);
        return false;
    }
    savedFd_ = saved;
    file_ = f;
    return true;
}

std::string OutputCapture::Stop()
{
    if (savedFd_ < 0) return {};
    std::cout.flush();
    std::fflush(stdout);
    dup2(savedFd_, 1);
    close(savedFd_);
    savedFd_ = -1;

    FILE* f = static_cast<FILE*>(file_);
    file_ = nullptr;
    std::string text;
    std::rewind(f);
    char buf[4096];
    size_t n = 0;
    // A runaway module cannot make the tool hold more than a little of it.
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0 && text.size() < (1u << 20))
        text.append(buf, n);
    std::fclose(f);
    return text;
}

} // namespace platform
