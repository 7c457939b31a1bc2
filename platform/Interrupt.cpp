#include "platform/Interrupt.h"

#include <atomic>
#include <csignal>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#endif

namespace platform
{

namespace
{

// Lock-free, so a signal handler may store into it.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Record(int signal)
{
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
}

#if defined(_WIN32)

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event)
    {
    case CTRL_C_EVENT:
        Record(2);
        return TRUE;
    case CTRL_BREAK_EVENT:
        Record(15);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // Windows ends the process as soon as this returns (and after a few
        // seconds anyway): waiting here gives the render loop that time to
        // remove what it wrote and return from main, which ends the process.
        Record(15);
        Sleep(5000);
        return TRUE;
    default:
        return FALSE;
    }
}

#else

extern "C" void OnSignal(int signal)
{
    Record(signal);
}

#endif

} // namespace

void CatchInterrupts()
{
#if defined(_WIN32)
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
#endif
}

int Interrupted()
{
    return g_signal.load();
}

const char* InterruptName(int signal)
{
    switch (signal)
    {
    case 2:
        return "Ctrl-C";
    case 15:
        return "a request to stop (SIGTERM)";
    case 1:
        return "the terminal closing (SIGHUP)";
    default:
        return "a signal";
    }
}

} // namespace platform
