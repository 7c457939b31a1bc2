/*
 * Reads the developer switches from the environment in one pass; any variable left unset keeps its
 * field's default.
 */
#include "framework/Diagnostics.h"

#include "platform/Environment.h"

namespace ffglqs
{

Diagnostics DiagnosticsFromEnvironment()
{
    Diagnostics d;
    d.demoClock = platform::EnvironmentValue("FX_DEMO_CLOCK").has_value();
    const std::string tiles = platform::EnvironmentValue("FX_QUIET_TILES").value_or("");
    if (tiles == "0") d.quietTiles = QuietTilesMode::Off;
    if (tiles == "busy") d.quietTiles = QuietTilesMode::AllBusy;
    // Comparing the optional with "0": an unset variable compares unequal, so variants stay on.
    // Only exactly "0" turns them off.
    d.mainVariants = platform::EnvironmentValue("FX_MAIN_VARIANTS") != "0";
    d.perf = platform::EnvironmentValue("FX_PERF").has_value();
    d.passTimes = platform::EnvironmentValue("FX_PASS_TIMES").has_value();
    return d;
}

} // namespace ffglqs
