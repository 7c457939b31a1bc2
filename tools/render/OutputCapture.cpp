/*
 * Redirects descriptor 1, standard output, into a temporary file between Start and Stop, so text a
 * module writes is gathered instead of printed. Start and Stop must pair. savedFd_ >= 0 marks a
 * capture in progress, so a second Start fails, and the destructor ends a capture still open.
 */
#include "tools/render/OutputCapture.h"

#include <cstdio>
#include <iostream>

#if defined(_WIN32)
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace ffglrender
{

OutputCapture::~OutputCapture()
{
    if (savedFd_ >= 0) Stop();
}

bool OutputCapture::Start()
{
    if (savedFd_ >= 0) return false;
    // Both streams are flushed first, so text buffered before Start reaches the real output and
    // not the file.
    std::cout.flush();
    std::fflush(stdout);
    FILE* f = std::tmpfile();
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

} // namespace ffglrender
