#pragma once
// The developer switches: ways to make frames that only comparisons,
// timings and reproducible renders want. Hosts and users set them as
// environment variables; DiagnosticsFromEnvironment is the one place that
// reads them, and every instance takes its own copy when it is made, so a
// test sets the fields directly instead (Plugin::SetDiagnostics).
//
// Plain data: copy it anywhere. DiagnosticsFromEnvironment may run on any
// thread.

namespace ffglqs
{

// FX_QUIET_TILES: how the main pass draws the tiles no layer reaches.
enum class QuietTilesMode
{
    On,      // unset: by a variant with those layers left out
    Off,     // "0": every main pass drawn whole
    AllBusy, // "busy": the quiet tiles by the frame's own program too (same
             // geometry, so the same rounding: tells the tiles' rule apart)
};

struct Diagnostics
{
    // FX_DEMO_CLOCK set: the shader clock follows the host's time instead of
    // the wall clock, so a render is the same picture every run.
    bool demoClock = false;
    QuietTilesMode quietTiles = QuietTilesMode::On;
    // FX_MAIN_VARIANTS=0 clears it: every frame drawn with the general
    // program and every pass the effect has, even one its rule says the
    // frame does not need (comparing pictures, or a driver that builds a
    // variant or states a pass's rule wrongly).
    bool mainVariants = true;
    // FX_PERF set: the performance log on without a marker file
    // (engine/PerfLog.h).
    bool perf = false;
    // FX_PASS_TIMES set: the GPU time of each pipeline stage to the standard
    // error stream (engine/PerfLog.h).
    bool passTimes = false;
};

Diagnostics DiagnosticsFromEnvironment();

} // namespace ffglqs
