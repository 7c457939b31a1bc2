// An FFGL 2 effect module that loads, describes itself with no parameters and
// refuses every instance: what a host sees from a module that cannot start in
// its GL context.
#include "tools/host/FFGLRecords.h"

#include <cstdint>

namespace
{
standin::PluginInfoRecord gInfo = {
    2, 1, {'R', 'F', 'S', 'E'}, {'R', 'e', 'f', 'u', 's', 'e', 's'}, 0};
standin::PluginExtendedInfoRecord gExtended = {1, 0, "refuses to start", "test", 0, nullptr};
} // namespace

extern "C" __attribute__((visibility("default"))) std::uint64_t
plugMain(std::uint32_t code, std::uint64_t, std::uint64_t)
{
    switch (code)
    {
    case standin::kGetInfo:
        return reinterpret_cast<std::uintptr_t>(&gInfo);
    case standin::kGetExtendedInfo:
        return reinterpret_cast<std::uintptr_t>(&gExtended);
    case standin::kInitialise:
    case standin::kDeinitialise:
        return standin::kSuccess;
    case standin::kGetNumParameters:
        return 0;
    case standin::kGetPluginCaps:
        return 0;
    default:
        return standin::kFail;
    }
}

extern "C" __attribute__((visibility("default"))) void SetLogCallback(void (*)(const char*)) {}
