#pragma once
// Setting the tool's own environment before a module reads it.

#include <string>

namespace platform
{

// Sets name=value for this process unless name is already set (a user's own
// setting wins). False when the system refuses.
bool SetEnvironmentDefault(const std::string& name, const std::string& value);

} // namespace platform
