#pragma once
// The engine's parameter rows as a host sees them after an effect's own:
// read from an instance of an effect with no parameters of its own (Studio
// 3D and motion reveal both offered), so the tests that check a module's
// list compare it with the engine itself rather than with a copy typed out
// again. The engine's own test states the list once, by hand.

#include <cstdint>
#include <string>
#include <vector>

namespace probe
{

struct EngineParamRow
{
    std::string name;
    std::string displayName;
    std::uint32_t type = 0; // FF_TYPE_*
    float defaultValue = 0.0f;
    float min = 0.0f, max = 1.0f;
    std::string group;                // empty for none
    std::vector<std::string> options; // option rows' entries
};

// Made on the first call; any thread, but the first call not concurrently.
const std::vector<EngineParamRow>& EngineParamRows();

} // namespace probe
