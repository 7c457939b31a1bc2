/*
 * Sets an environment variable only when it is absent, through _putenv_s on Windows and setenv's
 * no-overwrite flag elsewhere, and reads one as an optional copy.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace platform
{

bool SetEnvironmentDefault(const std::string& name, const std::string& value)
{
    if (std::getenv(name.c_str())) return true;
#if defined(_WIN32)
    return _putenv_s(name.c_str(), value.c_str()) == 0;
#else
    return setenv(name.c_str(), value.c_str(), 0) == 0;
#endif
}

std::optional<std::string> EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

} // namespace platform
