#pragma once
// The process environment: a tool setting its own before a module reads it,
// and the module reading a variable. Any thread; the environment is the
// process's, so a value read may change between two reads.

#include <optional>
#include <string>

namespace platform
{

// Sets name=value for this process unless name is already set (a user's own
// setting wins). False when the system refuses.
bool SetEnvironmentDefault(const std::string& name, const std::string& value);

// The variable's value, or nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

} // namespace platform
