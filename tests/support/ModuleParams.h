#pragma once
// Finding a loaded module's parameter by name, for tests that drive a module
// through the stand-in host.

#include "tools/host/Module.h"

#include <cstdint>
#include <string_view>

namespace probe
{

// The index of the parameter called `name`. A module without one fails the
// running test and answers 0, so the test goes on and reports everything.
std::uint32_t ParamIndex(const standin::Module& module, std::string_view name);

} // namespace probe
