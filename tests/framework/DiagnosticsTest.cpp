// The one reader of the developer switches' variables: what each value
// means, and that an unset variable leaves the switch at its default.

#include "framework/Diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

const char* const kVariables[] = {"FX_DEMO_CLOCK", "FX_QUIET_TILES", "FX_MAIN_VARIANTS", "FX_PERF",
                                  "FX_PASS_TIMES"};

// Unsets every switch's variable for the test and puts nothing back: the
// test process is started without them.
struct CleanEnvironment
{
    CleanEnvironment()
    {
        for (const char* v : kVariables) unsetenv(v);
    }
    ~CleanEnvironment()
    {
        for (const char* v : kVariables) unsetenv(v);
    }
};

TEST(Diagnostics, EachVariableSetsItsSwitchOnly)
{
    using ffglqs::QuietTilesMode;
    struct Case
    {
        const char* variable;
        const char* value;
        bool demoClock;
        QuietTilesMode quietTiles;
        bool mainVariants, perf, passTimes;
    };
    const Case cases[] = {
        {nullptr, nullptr, false, QuietTilesMode::On, true, false, false},
        {"FX_DEMO_CLOCK", "1", true, QuietTilesMode::On, true, false, false},
        {"FX_DEMO_CLOCK", "0", true, QuietTilesMode::On, true, false, false}, // set is set
        {"FX_QUIET_TILES", "0", false, QuietTilesMode::Off, true, false, false},
        {"FX_QUIET_TILES", "busy", false, QuietTilesMode::AllBusy, true, false, false},
        {"FX_QUIET_TILES", "1", false, QuietTilesMode::On, true, false, false},
        {"FX_MAIN_VARIANTS", "0", false, QuietTilesMode::On, false, false, false},
        {"FX_MAIN_VARIANTS", "1", false, QuietTilesMode::On, true, false, false},
        {"FX_PERF", "1", false, QuietTilesMode::On, true, true, false},
        {"FX_PASS_TIMES", "1", false, QuietTilesMode::On, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "none") + "=" +
                     (c.value ? c.value : ""));
        CleanEnvironment clean;
        if (c.variable) setenv(c.variable, c.value, 1);
        const ffglqs::Diagnostics d = ffglqs::DiagnosticsFromEnvironment();
        EXPECT_EQ(d.demoClock, c.demoClock);
        EXPECT_EQ(d.quietTiles, c.quietTiles);
        EXPECT_EQ(d.mainVariants, c.mainVariants);
        EXPECT_EQ(d.perf, c.perf);
        EXPECT_EQ(d.passTimes, c.passTimes);
    }
}

} // namespace
