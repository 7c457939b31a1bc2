/*
 * Starts a child program whose standard input and output may be connected to this process by
 * pipes, and finds a program on the PATH. Spawn builds the pipes and the child's standard handles
 * and hands the child only its own ends; Write feeds input, CloseStdin lets the child see its end,
 * ReadFull and ReadAll collect output until the child closes it, and Wait reaps the child once and
 * caches the status. The destructor closes both of our ends and then waits, so destroying a
 * Subprocess blocks until the child exits.
 */
#include "platform/Process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include "platform/FileAccess.h"
#include "platform/Paths.h"

#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// The current environment, handed to the child unchanged.
extern char** environ;
#endif

namespace platform
{

std::string QuoteWindowsArgument(const std::string& arg)
{
    // An argument with no space, tab, newline, vertical tab or quote passes unchanged; an empty
    // one is quoted, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg)
    {
        if (c == '\\')
        {
            ++slashes;
            continue;
        }
        // Backslashes count only in front of a quote: doubled there, and one
        // more escapes the quote itself.
        if (c == '"')
            out.append(slashes * 2 + 1, '\\');
        else
            out.append(slashes, '\\');
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, '\\');
    out.push_back('"');
    return out;
}

#if defined(_WIN32)

struct Subprocess::Impl
{
    PROCESS_INFORMATION pi{};
    HANDLE in = nullptr;  // our end of the child's stdin
    HANDLE out = nullptr; // our end of the child's stdout
    // waited and status make every Wait after the first, the destructor's included, answer the
    // cached status.
    bool waited = false;
    int status = -1;
};

namespace
{

std::string SystemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_ALLOCATE_BUFFER,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // The message comes as UTF-16; passing it through a path gives it as UTF-8.
    std::string message = text ? Utf8FromPath(std::filesystem::path(text)) : std::string();
    if (text) LocalFree(text);
    // The trailing period, spaces and line break are trimmed so more text can follow; an unknown
    // code falls back to its number.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "Windows error " + std::to_string(code) : message;
}

// Our end of a pipe must not be inherited: a child holding it would keep the
// other child's input open forever.
bool MakePipe(HANDLE* read, HANDLE* write, bool keepRead)
{
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    if (!CreatePipe(read, write, &sa, 0)) return false;
    // keepRead names the end this process keeps: only that end loses inheritance, so CreateProcess
    // can pass the child's end on.
    SetHandleInformation(keepRead ? *read : *write, HANDLE_FLAG_INHERIT, 0);
    return true;
}

} // namespace

std::unique_ptr<Subprocess> Subprocess::Spawn(const std::vector<std::string>& argv,
                                              const SpawnOptions& options, std::string* error)
{
    if (argv.empty())
    {
        if (error) *error = "no program given";
        return nullptr;
    }
    std::unique_ptr<Subprocess> p(new Subprocess);
    p->impl_ = std::make_unique<Impl>();
    // Each failure return below destroys p, whose destructor closes any of our pipe ends already
    // made and then calls Wait, which must not wait on a process never started.
    p->impl_->waited = true; // until a child exists there is nothing to wait for
    HANDLE childIn = nullptr, childOut = nullptr;
    auto closeChildEnds = [&]
    {
        if (childIn) CloseHandle(childIn);
        if (childOut) CloseHandle(childOut);
        childIn = childOut = nullptr;
    };
    bool piped = true;
    if (options.pipeStdin)
        piped = MakePipe(&childIn, &p->impl_->in, false);
    else
    {
        SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
        // Without a pipe the child reads from an inheritable handle to NUL, so it sees end of
        // input at once.
        childIn = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                              OPEN_EXISTING, 0, nullptr);
        if (childIn == INVALID_HANDLE_VALUE) childIn = nullptr;
    }
    if (piped && options.pipeStdout) piped = MakePipe(&p->impl_->out, &childOut, true);
    if (!piped)
    {
        if (error) *error = "cannot make a pipe: " + SystemMessage(GetLastError());
        closeChildEnds();
        return nullptr;
    }

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    // Standard error joins the output pipe only when output is piped at all; otherwise the child
    // gets this process's handles.
    si.hStdOutput = options.pipeStdout ? childOut : GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError =
        options.stderrToStdout && options.pipeStdout ? childOut : GetStdHandle(STD_ERROR_HANDLE);
    std::string line;
    for (const std::string& a : argv) line += (line.empty() ? "" : " ") + QuoteWindowsArgument(a);
    // CreateProcessW may write into its command line, so it gets a modifiable wide string.
    std::wstring commandLine = WidenPath(line);
    // argv[0] is passed as the program to run, so the system does not search PATH for it;
    // FindProgram can supply such a path.
    const std::wstring program = PathFromUtf8(argv[0]).native();
    const BOOL ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, nullptr, &si, &p->impl_->pi);
    // The error is taken before closeChildEnds, whose CloseHandle calls may replace it.
    const DWORD why = GetLastError();
    // The child holds its own inherited copies; keeping ours open would stop our read of the
    // output pipe from ever reaching end of file after the child exits.
    closeChildEnds();
    if (!ok)
    {
        if (error) *error = "cannot start " + argv[0] + ": " + SystemMessage(why);
        return nullptr;
    }
    p->impl_->waited = false;
    return p;
}

Subprocess::~Subprocess()
{
    CloseStdin();
    // Closing our read end first lets a child still writing fail its write
    // and stop, instead of both sides waiting on each other.
    if (impl_->out) CloseHandle(impl_->out);
    impl_->out = nullptr;
    Wait();
}

bool Subprocess::Write(const void* data, size_t size)
{
    if (!impl_->in) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        DWORD n = 0;
        // WriteFile takes a DWORD length, so at most 1 GiB goes per call; a partial write just
        // continues the loop.
        if (!WriteFile(impl_->in, p, DWORD(size > (1u << 30) ? (1u << 30) : size), &n, nullptr))
            return false;
        p += n;
        size -= n;
    }
    return true;
}

void Subprocess::CloseStdin()
{
    if (impl_->in) CloseHandle(impl_->in);
    impl_->in = nullptr;
}

size_t Subprocess::ReadFull(void* data, size_t size)
{
    size_t got = 0;
    while (impl_->out && got < size)
    {
        DWORD n = 0;
        const DWORD ask = DWORD(size - got > (1u << 30) ? (1u << 30) : size - got);
        // A read of 0 bytes or a failure (the child closed its output) ends the loop, so fewer
        // bytes than asked means the output has ended.
        if (!ReadFile(impl_->out, static_cast<char*>(data) + got, ask, &n, nullptr) || n == 0)
            break;
        got += n;
    }
    return got;
}

int Subprocess::Wait()
{
    if (impl_->waited) return impl_->status;
    WaitForSingleObject(impl_->pi.hProcess, INFINITE);
    // 1 stands as the status if the exit code cannot be read.
    DWORD code = 1;
    GetExitCodeProcess(impl_->pi.hProcess, &code);
    // Both handles are closed here, so later calls answer the cached status.
    CloseHandle(impl_->pi.hProcess);
    CloseHandle(impl_->pi.hThread);
    impl_->waited = true;
    impl_->status = int(code);
    return impl_->status;
}

std::string FindProgram(const std::string& name)
{
    if (name.empty()) return {};
    auto runnable = [](const std::wstring& candidate) -> bool
    {
        const DWORD attributes = GetFileAttributesW(candidate.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    const std::wstring wideName = WidenPath(name);
    const bool hasExtension = std::filesystem::path(wideName).has_extension();
    // Without an extension only "name.exe" can be started, as CreateProcess
    // would not run an extensionless file.
    auto tryIn = [&](const std::wstring& base) -> std::string
    {
        const std::wstring candidate = hasExtension ? base : base + L".exe";
        return runnable(candidate) ? Utf8FromPath(std::filesystem::path(candidate)) : std::string();
    };
    // A name with a separator or drive colon is checked only where it points; PATH is not
    // searched.
    if (name.find_first_of("/\\:") != std::string::npos) return tryIn(wideName);

    const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (n == 0) return {};
    std::wstring path(n, L'\0');
    // The resize trims the terminating zero counted by the first call.
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), n));
    size_t start = 0;
    // E.g. PATH C:\bin;"D:\x y" and name tool try C:\bin\tool.exe, then D:\x y\tool.exe; quotes
    // are removed and empty entries skipped.
    while (start <= path.size())
    {
        size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring dir = path.substr(start, end - start);
        if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"')
            dir = dir.substr(1, dir.size() - 2);
        if (!dir.empty())
        {
            if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
            const std::string found = tryIn(dir + wideName);
            if (!found.empty()) return found;
        }
        start = end + 1;
    }
    return {};
}

#else

namespace
{

// Both ends close on exec, so a second child never holds the first one's
// pipe open (which would keep it from ever seeing end of input).
bool MakePipe(int fds[2])
{
    // Close-on-exec from the start: a child another thread spawns in between
    // would otherwise keep the pipe open, and its reader would never see the end.
    return pipe2(fds, O_CLOEXEC) == 0;
}

} // namespace

struct Subprocess::Impl
{
    pid_t pid = -1;
    int in = -1;  // our end of the child's stdin
    int out = -1; // our end of the child's stdout
    bool waited = false;
    int status = -1;
};

std::unique_ptr<Subprocess> Subprocess::Spawn(const std::vector<std::string>& argv,
                                              const SpawnOptions& options, std::string* error)
{
    if (argv.empty())
    {
        if (error) *error = "no program given";
        return nullptr;
    }
    // Ignoring SIGPIPE for the whole process makes a write to a child that closed its input fail
    // with EPIPE in Write, instead of ending the tool.
    std::signal(SIGPIPE, SIG_IGN);

    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    auto closeAll = [&]
    {
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]})
            if (fd >= 0) close(fd);
    };
    if ((options.pipeStdin && !MakePipe(inPipe)) || (options.pipeStdout && !MakePipe(outPipe)))
    {
        if (error) *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        closeAll();
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto 0 and 1 gives descriptors without close-on-exec, so the child keeps only these
    // copies while every pipe descriptor closes as it starts.
    if (options.pipeStdin)
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.pipeStdout)
    {
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        if (options.stderrToStdout) posix_spawn_file_actions_adddup2(&actions, outPipe[1], 2);
    }

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn answers its error number instead of setting errno, hence strerror(rc).
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
    {
        if (error) *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        closeAll();
        return nullptr;
    }

    std::unique_ptr<Subprocess> p(new Subprocess);
    p->impl_ = std::make_unique<Impl>();
    p->impl_->pid = pid;
    if (options.pipeStdin)
    {
        // The child's ends are closed once it holds its own copies; an open write end here would
        // keep ReadFull from ever seeing the end of output.
        close(inPipe[0]);
        p->impl_->in = inPipe[1];
    }
    if (options.pipeStdout)
    {
        close(outPipe[1]);
        p->impl_->out = outPipe[0];
    }
    return p;
}

Subprocess::~Subprocess()
{
    CloseStdin();
    // Closing our read end first lets a child still writing see EPIPE and
    // stop, instead of both sides waiting on each other.
    if (impl_->out >= 0) close(impl_->out);
    impl_->out = -1;
    Wait();
}

bool Subprocess::Write(const void* data, size_t size)
{
    if (impl_->in < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = write(impl_->in, p, size);
        if (n < 0)
        {
            // An interrupted write is retried; a partial write continues from where it stopped.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

void Subprocess::CloseStdin()
{
    if (impl_->in >= 0) close(impl_->in);
    impl_->in = -1;
}

size_t Subprocess::ReadFull(void* data, size_t size)
{
    size_t got = 0;
    while (impl_->out >= 0 && got < size)
    {
        const ssize_t n = read(impl_->out, static_cast<char*>(data) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    return got;
}

int Subprocess::Wait()
{
    if (impl_->waited) return impl_->status;
    int status = 0;
    pid_t r;
    // waitpid is retried when a signal interrupts it.
    do r = waitpid(impl_->pid, &status, 0);
    while (r < 0 && errno == EINTR);
    impl_->waited = true;
    // An exit gives its code and a signal gives 128 plus its number, as a shell reports: a child
    // killed by signal 9 gives 137. A failed waitpid gives -1.
    if (r < 0)
        impl_->status = -1;
    else if (WIFEXITED(status))
        impl_->status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        impl_->status = 128 + WTERMSIG(status);
    return impl_->status;
}

std::string FindProgram(const std::string& name)
{
    // A name with a slash is only checked for execute permission where it points.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string all = path;
    size_t start = 0;
    while (start <= all.size())
    {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        // An empty PATH entry, as from a leading, trailing or doubled colon, stands for the
        // current folder.
        const std::string dir = end > start ? all.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        std::error_code ec;
        // A folder can have execute permission too, so folders are skipped.
        if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate, ec))
            return candidate;
        start = end + 1;
    }
    return {};
}

#endif

std::string Subprocess::ReadAll()
{
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = ReadFull(buf, sizeof(buf))) > 0)
    {
        text.append(buf, n);
        // ReadFull answers a short count only when the output has ended, so a partly filled buffer
        // is the last one.
        if (n < sizeof(buf)) break;
    }
    return text;
}

} // namespace platform
