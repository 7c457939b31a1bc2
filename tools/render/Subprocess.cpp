/*
 * Starts a child program without a shell, with optional pipes to its stdin and from its stdout: on
 * Windows through CreateProcessA, elsewhere through posix_spawn. Each platform keeps its handles
 * in an Impl. Spawn fills it, Write and CloseStdin feed the child, and ReadFull and the shared
 * ReadAll drain it. Wait reaps the child once and caches the exit status. The destructor closes
 * our ends and then waits, so dropping a Subprocess waits for the child. FindProgram turns a bare
 * name into a path, which Spawn needs because neither platform call used here searches PATH.
 */
#include "tools/render/Subprocess.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// posix_spawn is handed this process's environment, so the child inherits every environment
// variable.
extern char** environ;
#endif

namespace ffglrender
{

#if defined(_WIN32)

// Windows state: the process and thread handles from CreateProcessA, our pipe ends (null when not
// piped), and the exit status cached once Wait has run.
struct Subprocess::Impl
{
    PROCESS_INFORMATION pi{};
    HANDLE in = nullptr;  // our end of the child's stdin
    HANDLE out = nullptr; // our end of the child's stdout
    // Set by Wait, so the process handles are closed exactly once and later calls just return
    // status.
    bool waited = false;
    int status = -1;
};

namespace
{

// The quoting the C runtime's argument parser undoes.
std::string QuoteArg(const std::string& arg)
{
    // An argument with no space, tab, newline, vertical tab or quote passes bare; an empty one
    // must still be quoted as "" or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    // Backslashes are counted rather than copied, because their meaning depends on what follows:
    // before a quote each must be doubled, elsewhere they are literal.
    size_t slashes = 0;
    for (char c : arg)
    {
        if (c == '\\')
        {
            ++slashes;
            continue;
        }
        // Example: the argument say "hi" becomes "say \"hi\"": no backslash precedes either quote,
        // so 0*2+1 = 1 backslash is put before each.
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

} // namespace

std::unique_ptr<Subprocess> Subprocess::Spawn(const std::vector<std::string>& argv,
                                              const SpawnOptions& options, std::string* error)
{
    if (argv.empty())
    {
        if (error) *error = "no program given";
        return nullptr;
    }
    // Made before the pipes so that the pipe ends are stored straight into impl_.
    std::unique_ptr<Subprocess> p(new Subprocess);
    p->impl_ = std::make_unique<Impl>();
    // Everything made with these attributes is inheritable; our own pipe ends are made
    // non-inheritable right after creation, so the child never holds them and a reader can see end
    // of input.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (options.pipeStdin)
    {
        CreatePipe(&childIn, &p->impl_->in, &sa, 0);
        SetHandleInformation(p->impl_->in, HANDLE_FLAG_INHERIT, 0);
    }
    else
    {
        // Without a pipe the child reads from NUL, so it sees an immediate end of input instead of
        // the tool's console.
        childIn = CreateFileA("NUL", GENERIC_READ, 0, &sa, OPEN_EXISTING, 0, nullptr);
    }
    if (options.pipeStdout)
    {
        CreatePipe(&p->impl_->out, &childOut, &sa, 0);
        SetHandleInformation(p->impl_->out, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    // Unpiped stdout and stderr go to the tool's own handles; stderr joins the stdout pipe only
    // when both options are set.
    si.hStdOutput = options.pipeStdout ? childOut : GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError =
        options.stderrToStdout && options.pipeStdout ? childOut : GetStdHandle(STD_ERROR_HANDLE);
    std::string cmd;
    // One command line of QuoteArg'd pieces separated by single spaces, which the child's runtime
    // splits back into argv.
    for (const std::string& a : argv) cmd += (cmd.empty() ? "" : " ") + QuoteArg(a);
    // argv[0] is passed as the application name, which CreateProcessA takes as a path without a
    // PATH search, so callers pass FindProgram's result; TRUE lets the child inherit the
    // inheritable handles in si.
    const BOOL ok = CreateProcessA(argv[0].c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &si, &p->impl_->pi);
    // The child's ends are closed once it holds its copies; with the stdout write end still open
    // here, ReadFull would never see end of file after the child exits.
    if (childIn) CloseHandle(childIn);
    if (childOut) CloseHandle(childOut);
    if (!ok)
    {
        if (error)
            *error = "cannot start " + argv[0] + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    return p;
}

// Stdin is closed first so that a child reading to end of input can finish, and the Wait that
// follows can return.
Subprocess::~Subprocess()
{
    CloseStdin();
    Wait();
    if (impl_->out) CloseHandle(impl_->out);
}

bool Subprocess::Write(const void* data, size_t size)
{
    if (!impl_->in) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        DWORD n = 0;
        // Each WriteFile call is capped at 1 GiB (1 << 30 bytes) to fit a DWORD count; the loop
        // carries on with whatever was not yet written.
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
    // Stops at end of file or on any read error, so a short count means the child closed its
    // stdout, or that there is no pipe.
    while (impl_->out && got < size)
    {
        DWORD n = 0;
        if (!ReadFile(impl_->out, static_cast<char*>(data) + got, DWORD(size - got), &n, nullptr) ||
            n == 0)
            break;
        got += n;
    }
    return got;
}

int Subprocess::Wait()
{
    if (impl_->waited) return impl_->status;
    WaitForSingleObject(impl_->pi.hProcess, INFINITE);
    // 1 remains the status if GetExitCodeProcess fails.
    DWORD code = 1;
    GetExitCodeProcess(impl_->pi.hProcess, &code);
    CloseHandle(impl_->pi.hProcess);
    CloseHandle(impl_->pi.hThread);
    impl_->waited = true;
    impl_->status = int(code);
    return impl_->status;
}

std::string FindProgram(const std::string& name)
{
    char buf[MAX_PATH];
    if (SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, buf, nullptr)) return buf;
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

// POSIX state: the child's pid, our pipe descriptors (-1 when not piped) and the exit status
// cached by Wait.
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
    // SIGPIPE is ignored for the whole process, so writing to a child that has exited makes write
    // fail with EPIPE instead of killing the tool.
    std::signal(SIGPIPE, SIG_IGN);

    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    // Closes every pipe end made so far; unused entries stay -1 and are skipped, so the same
    // lambda serves both the pipe failure and the spawn failure.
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
    // The file actions run in the child: dup2 puts the pipe ends on descriptors 0, 1 and 2 without
    // close-on-exec, while the original O_CLOEXEC descriptors vanish at exec.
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
    // The pointers borrow argv's strings, which outlive the posix_spawn call; the trailing nullptr
    // ends the list.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn, unlike posix_spawnp, does not search PATH, so argv[0] must name the file; it
    // reports failure through its return value rather than errno, hence strerror(rc).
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
    // The parent closes the child's end of each pipe and keeps only the stdin write end and the
    // stdout read end.
    if (options.pipeStdin)
    {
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

// Loops over partial writes and retries on EINTR; any other error, such as EPIPE once the child
// has gone, fails the call.
bool Subprocess::Write(const void* data, size_t size)
{
    if (impl_->in < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = write(impl_->in, p, size);
        if (n < 0)
        {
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
        // A read of 0 is end of file; an error other than EINTR also ends the loop with what was
        // read so far.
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
    // An exit gives its code; death by a signal gives 128 plus the signal number, as shells report
    // it (signal 9 gives 137); any other outcome leaves -1.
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
    // A name containing a slash is already a path and is only checked for execute permission.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string all = path;
    size_t start = 0;
    // Walks the colon-separated PATH, where an empty entry means the current directory: for
    // /usr/bin::/bin the middle entry gives ./name. The <= test lets a trailing colon yield one
    // last empty entry.
    while (start <= all.size())
    {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        const std::string dir = end > start ? all.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        std::error_code ec;
        // access also succeeds for a searchable directory, so a directory with the program's name
        // is passed over.
        if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate, ec))
            return candidate;
        start = end + 1;
    }
    return {};
}

#endif

// Drains the child's stdout in 4096-byte chunks; ReadFull only comes back short at end of file or
// on an error, so a partly filled chunk ends the loop without one more read.
std::string Subprocess::ReadAll()
{
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = ReadFull(buf, sizeof(buf))) > 0)
    {
        text.append(buf, n);
        if (n < sizeof(buf)) break;
    }
    return text;
}

} // namespace ffglrender
