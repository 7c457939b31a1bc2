/*
 * Starts Xvfb with posix_spawn and learns its display number through a pipe the server writes to,
 * then exports it as DISPLAY; StopXvfb sends SIGTERM and reaps the child. A server that reports no
 * number is stopped before returning, so the caller gets pid -1 and an empty display.
 */
#include "tests/support/Xvfb.h"

#if !defined(_WIN32)
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;
#endif

namespace testsupport
{

XvfbServer StartXvfb(const char* program, const char* screen)
{
    XvfbServer server;
#if !defined(_WIN32)
    // -displayfd: the server picks a free display and writes its number once
    // it listens, so there is neither a guess nor a wait by the clock.
    int fds[2];
    if (pipe(fds) != 0) return server;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {program, "-displayfd", fd,          "-screen",
                                     "0",     screen,       "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) == 0;
    // The parent closes its write end so that, if the server exits without writing, the read loop
    // ends at end of file instead of blocking.
    close(fds[1]);
    std::string number;
    char ch;
    while (spawned && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (!spawned) return server;
    // pid is stored before the number check so StopXvfb can end a server that started but reported
    // nothing.
    server.pid = pid;
    if (number.empty())
    {
        StopXvfb(server);
        return server;
    }
    server.display = ":" + number;
    setenv("DISPLAY", server.display.c_str(), 1);
#else
    (void)program;
    (void)screen;
#endif
    return server;
}

void StopXvfb(XvfbServer& server)
{
#if !defined(_WIN32)
    if (server.pid > 0)
    {
        kill(pid_t(server.pid), SIGTERM);
        waitpid(pid_t(server.pid), nullptr, 0);
    }
#endif
    server.pid = -1;
    server.display.clear();
}

} // namespace testsupport
