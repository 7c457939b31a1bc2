#include "host/HostLog.h"

#include "platform/DebugOutput.h"

#include <atomic>

namespace nuvhost
{

namespace
{
// Stored from whatever thread the host uses and read from render threads.
std::atomic<HostLogFunction> gHostLog{nullptr};
} // namespace

void SetHostLog(HostLogFunction callback)
{
    gHostLog.store(callback);
}

void LogToHost(const std::string& text)
{
    std::string line = "Nuv Brindlecast: " + text;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    const HostLogFunction callback = gHostLog.load();
    if (callback)
        callback(line.c_str());
    else
        platform::DiagnosticLine(line.c_str());
}

} // namespace nuvhost
