/*
 * Looks up a parameter by walking the module's reported parameter names one index at a time.
 */
#include "tests/support/ModuleParams.h"

#include <gtest/gtest.h>

namespace probe
{

std::uint32_t ParamIndex(const standin::Module& module, std::string_view name)
{
    // A module that reports no count is searched over zero parameters and so fails.
    const std::uint32_t count = module.ParamCount().value_or(0);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const char* n = module.ParamName(i);
        // Null names are skipped; when two parameters share a name, the lower index wins.
        if (n && name == n) return i;
    }
    ADD_FAILURE() << "no parameter " << name;
    return 0;
}

} // namespace probe
