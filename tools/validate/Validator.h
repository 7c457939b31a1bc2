#pragma once
// ffglvalidate's core: the options, what is known about the module under test,
// and the list of checks with the strictness level each starts at.
//
// A check is a plain function that drives the module through the stand-in
// host and records failures on its CheckContext; the runner prints one line
// per check and a replay command for each failure. Everything runs on the
// main thread with the validator's GL context current, except where a check
// starts threads of its own (and then each thread has its own context).

#include "tools/host/FFGLRecords.h"
#include "tools/host/Module.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace standin
{
class HostContext;
}

namespace ffglvalidate
{

struct Options
{
    int level = 3;             // 1 quick .. 5 thorough
    std::uint64_t seed = 0;    // for every randomised check
    bool threads = false;      // the two-thread check below level 4 too
    bool uniformNames = false; // parameter names must be GLSL identifiers
    std::string only;          // run just this check (replays)
    std::string modulePath;
    std::string moduleLog;     // where the module's own output went (named in the report)
    double progressEvery = 30; // seconds between progress lines when not on a terminal
    std::string program = "ffglvalidate";
};

// One parameter as the module describes it (codes 5, 6, 15, 31, 35, 36, 41, 43).
struct ParamFacts
{
    std::uint32_t number = 0;
    std::string name;
    std::uint32_t type = standin::kTypeStandard;
    float defaultValue = 0.0f;
    std::string defaultText;
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::vector<float> elementValues; // option rows
    std::vector<std::string> elementNames;
    std::uint32_t elementCount = 0;
};

bool IsTextType(std::uint32_t type);

// The settings the host-state and pixel-transfer checks run under: every
// parameter at its default, then each option of each option parameter other
// than its default (the rest at their defaults). A module whose set-up for
// one option forgets a binding or an upload guard shows it only there.
struct SweepSetting
{
    const ParamFacts* param = nullptr; // null: every parameter at its default
    float value = 0.0f;
    std::string label; // "defaults", or "Mask Source" = Person (auto)
};
std::vector<SweepSetting> SettingsToSweep(const std::vector<ParamFacts>& params);

class CheckContext
{
public:
    CheckContext(const standin::Module& m, const Options& o, const std::vector<ParamFacts>& p,
                 std::uint64_t seed)
        : module(m), options(o), params(p), rng(seed)
    {
    }

    const standin::Module& module;
    const Options& options;
    const std::vector<ParamFacts>& params;
    std::mt19937_64 rng;

    // Records one failure; the first few are printed under the check's line.
    void Fail(std::string what) { failures.push_back(std::move(what)); }
    bool Failed() const { return !failures.empty(); }
    const std::vector<std::string>& Failures() const { return failures; }

    // One line printed under the check's verdict, pass or fail: what the
    // check could not hold the module to, and why.
    void Note(std::string what) { notes.push_back(std::move(what)); }
    const std::vector<std::string>& Notes() const { return notes; }

    // Work done so far of a long check, for the progress line on standard
    // error (shown at most a few times a second). Any thread.
    void Progress(long done, long total, const char* unit) const;

    // Scales an amount of work with the strictness level: the value for
    // levels 1 .. 5.
    int Scaled(int l1, int l2, int l3, int l4, int l5) const;

    // Set by the runner: the check's name and start, for Progress.
    const char* name = "";
    double startSeconds = 0.0;

private:
    std::vector<std::string> failures;
    std::vector<std::string> notes;
};

using CheckFn = void (*)(CheckContext&);

struct Check
{
    const char* name;
    int level; // lowest level that runs it
    CheckFn run;
    const char* what; // one line for --list
};

// The checks, in the order they run.
const std::vector<Check>& AllChecks();

// Reads the parameter table once (codes 4, 5, 6, 15, 31, 35, 36, 41, 43).
std::vector<ParamFacts> GatherParams(const standin::Module& module);

// Runs the checks the options select; prints the report on report; answers
// the number of failed checks.
// context is the validator's own GL context, made current before each check.
int RunChecks(const standin::Module& module, const Options& options, standin::HostContext& context,
              std::FILE* report);

// The checks themselves, by area.
void CheckInfo(CheckContext& c);
void CheckCapabilities(CheckContext& c);
void CheckParameterTable(CheckContext& c);
void CheckUniformNames(CheckContext& c);
void CheckTextQueries(CheckContext& c);
void CheckNullRecords(CheckContext& c);
void CheckFirstFrames(CheckContext& c);
void CheckOddSizes(CheckContext& c);
void CheckTimeAndResize(CheckContext& c);
void CheckLifecycle(CheckContext& c);
void CheckTwoContexts(CheckContext& c);
void CheckThreads(CheckContext& c);
void CheckAutomation(CheckContext& c);
void CheckRandomSequences(CheckContext& c);
void CheckGLErrors(CheckContext& c);
void CheckHostPixelTransfer(CheckContext& c);
void CheckContextChurn(CheckContext& c);
void CheckSteadyFrames(CheckContext& c);

} // namespace ffglvalidate
