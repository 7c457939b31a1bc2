/*
 * Runs the selected checks one after another and prints the report. RunChecks reads the parameter
 * table once through GatherParams, then handles each check chosen by --only, the level and the
 * flags. For each one it builds a fresh CheckContext with a seed taken from the run's seed and the
 * check's name, makes the validator's context current and runs the check. It then prints PASS or
 * FAIL with up to eight failures, the notes and a replay command. A crash handler installed first
 * prints g_crashLine, which is rewritten before each check, so even a crash names the check and
 * how to replay it. Long checks share one locked ProgressLine on standard error, and Clear wipes
 * it before each verdict.
 */
#include "tools/validate/Validator.h"

#include "platform/Console.h"
#include "platform/CrashReport.h"
#include "tools/host/EglContext.h"
#include "tools/host/HostGL.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define NUV_VALIDATE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NUV_VALIDATE_ASAN 1
#endif
#endif
#ifdef NUV_VALIDATE_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace ffglvalidate
{
namespace
{

// What a crash inside the module should still print: the check that was
// running and how to replay it. A plain buffer, filled before each check.
char g_crashLine[1024];

#ifdef NUV_VALIDATE_ASAN
void OnSanitizerDeath()
{
    // Prints only the check and replay lines, after the sanitizer's own report.
    platform::WriteStandardOutput(g_crashLine);
}
#else
int OnCrash(const char* what)
{
    platform::WriteStandardOutput("\nthe module crashed (");
    platform::WriteStandardOutput(what);
    platform::WriteStandardOutput(")\n");
    platform::WriteStandardOutput(g_crashLine);
    // The 3 answered here matches the exit status the tool's usage gives for a crash.
    return 3;
}
#endif

void InstallCrashReport()
{
#ifdef NUV_VALIDATE_ASAN
    // The sanitizer's own report (with its stack) is worth more than ours; it
    // tells us when it stops the process.
    __sanitizer_set_death_callback(OnSanitizerDeath);
    return;
#else
    platform::InstallCrashReporter(OnCrash);
#endif
}

std::string ReplayCommand(const Options& options, const char* check)
{
    // For example: "ffglvalidate --level 3 --seed 42 --only lifecycle blur.so". The level and seed
    // are included because the check's seed and amount of work both depend on them.
    std::string command = options.program + " --level " + std::to_string(options.level) +
                          " --seed " + std::to_string(options.seed) + " --only " + check;
    // Both flags change which checks run or what they demand, so a replay must carry them;
    // --progress-every and --module-log do not change results and are left out.
    if (options.uniformNames) command += " --uniform-names";
    if (options.threads) command += " --threads";
    return command + " " + options.modulePath;
}

double Now()
{
    // Seconds as a double from a monotonic clock; only differences between two calls mean
    // anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The progress line: on a terminal one line rewritten in place, a few times a
// second; elsewhere (a log, CI) a line every half minute, so a long check is
// never silent for long. Standard error, so the report stays as it is.
struct ProgressLine
{
    std::mutex lock;
    bool terminal = false;
    double every = 30.0; // seconds between lines when not on a terminal
    int shown = 0;       // length of the terminal line on screen
    double last = 0.0;

    void Show(const char* check, double start, long done, long total, const char* unit)
    {
        std::lock_guard<std::mutex> guard(lock);
        const double now = Now();
        // On a terminal at most four lines a second; elsewhere one per every seconds. Since last
        // starts at 0 and the clock's epoch is far back, the first call always passes this test.
        if (now - last < (terminal ? 0.25 : every)) return;
        // Off a terminal a short check prints nothing: with every = 30, a line appears at 30 s, 60
        // s and so on, and none for a check that ends at 20 s.
        if (!terminal && now - start < every) return;
        last = now;
        const int elapsed = int(now - start);
        char line[160];
        const int length = std::snprintf(line, sizeof(line), "  %s: %ld of %ld %s, %d:%02d", check,
                                         done, total, unit, elapsed / 60, elapsed % 60);
        if (terminal)
        {
            // Written over in place; spaces, not terminal codes, wipe a
            // longer line before it, which every console understands.
            std::fprintf(stderr, "\r%s%*s", line, std::max(0, shown - length), "");
            // shown keeps the longest line written, so later, shorter lines still blank it all.
            shown = std::max(shown, length);
        }
        else
        {
            std::fprintf(stderr, "%s\n", line);
        }
        std::fflush(stderr);
    }

    // Before a report line: the terminal line goes.
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        // Carriage return, spaces the width of the line, carriage return: the cursor is left at
        // the start of an empty line for the verdict.
        if (shown) std::fprintf(stderr, "\r%*s\r", shown, "");
        std::fflush(stderr);
        shown = 0;
        // Resetting last lets the next check's first terminal line show at once.
        last = 0.0;
    }
};

ProgressLine g_progress;

// Each check gets a seed of its own, so --only replays it exactly.
std::uint64_t CheckSeed(std::uint64_t seed, const char* name)
{
    // Mixes the run's seed with each byte of the name in turn, XOR then multiply, so two checks in
    // one run get different streams while the same seed and name always give the same one.
    std::uint64_t h = seed ^ 0x9E3779B97F4A7C15ull;
    for (const char* p = name; *p; ++p) h = (h ^ std::uint8_t(*p)) * 0x100000001B3ull;
    return h;
}

} // namespace

bool IsTextType(std::uint32_t type)
{
    // Both types carry a string default rather than a number, so GatherParams reads their default
    // as text.
    return type == standin::kTypeText || type == standin::kTypeFile;
}

void CheckContext::Progress(long done, long total, const char* unit) const
{
    g_progress.Show(name, startSeconds, done, total, unit);
}

std::vector<SweepSetting> SettingsToSweep(const std::vector<ParamFacts>& params)
{
    // Entry 0 is always the all-defaults setting with a null param.
    std::vector<SweepSetting> settings(1);
    settings[0].label = "defaults";
    for (const ParamFacts& p : params)
    {
        if (p.type != standin::kTypeOption) continue;
        for (std::size_t i = 0; i < p.elementValues.size(); ++i)
        {
            // Elements equal to the default are skipped because the defaults setting already
            // covers them. For an option with values {0, 1, 2} and default 1, two settings are
            // added, for 0 and 2.
            if (p.elementValues[i] == p.defaultValue) continue;
            SweepSetting s;
            // The pointer points into params, so the vector passed here must outlive the settings.
            s.param = &p;
            s.value = p.elementValues[i];
            s.label = "\"" + p.name + "\" = " +
                      (i < p.elementNames.size() ? p.elementNames[i] : std::to_string(s.value));
            settings.push_back(std::move(s));
        }
    }
    return settings;
}

int CheckContext::Scaled(int l1, int l2, int l3, int l4, int l5) const
{
    const int values[5] = {l1, l2, l3, l4, l5};
    // Out-of-range levels are clamped, so level 0 picks l1 and level 9 picks l5. With --level 3,
    // Scaled(3, 5, 5, 10, 20) answers 5.
    return values[std::clamp(options.level, 1, 5) - 1];
}

const std::vector<Check>& AllChecks()
{
    // Built once on the first call; the order here is the order RunChecks runs them and --list
    // shows them.
    static const std::vector<Check> checks = {
        {"info", 1, CheckInfo, "codes 0 and 13: the description records"},
        {"capabilities", 1, CheckCapabilities, "code 10: set time, input counts"},
        {"parameter-table", 1, CheckParameterTable,
         "codes 4-6, 15, 31, 32, 35, 36, 41, 43-45, 47, 48: rows well formed"},
        {"uniform-names", 1, CheckUniformNames,
         "parameter names are GLSL identifiers (with --uniform-names)"},
        {"text-queries", 1, CheckTextQueries,
         "codes 50 and 51 never write past the buffer size given"},
        {"null-records", 1, CheckNullRecords,
         "null records and missing instances answer a failure"},
        {"first-frames", 1, CheckFirstFrames,
         "frames keep the host's GL state and write valid premultiplied colour"},
        {"odd-sizes", 2, CheckOddSizes,
         "1x1, 16x9, 3840x2160, a picture in a larger texture, texture 0, no input"},
        {"time-and-resize", 2, CheckTimeAndResize,
         "code 23 between frames, time going backwards, NaN and infinite time"},
        {"lifecycle", 1, CheckLifecycle,
         "instantiate/deinstantiate cycles with frames leave no GL object behind"},
        {"two-contexts", 2, CheckTwoContexts, "instances in two unshared GL contexts"},
        {"threads", 4, CheckThreads, "instances in two contexts driven from two threads at once"},
        {"automation", 2, CheckAutomation,
         "every parameter set to hostile values every frame; events drained"},
        {"random-sequences", 2, CheckRandomSequences,
         "seeded random sequences of well-formed calls in any order"},
        {"gl-errors", 1, CheckGLErrors,
         "no GL error left pending and the host's state kept after any call"},
        {"pixel-transfer", 1, CheckHostPixelTransfer,
         "host pixel buffers and odd pixel store during every call change no frame"},
        {"context-churn", 2, CheckContextChurn,
         "late tear-down in a new context with the old handle spares the host's objects"},
        {"steady-frames", 1, CheckSteadyFrames,
         "GL queries, look-ups and objects made or deleted per steady frame (Linux)"},
    };
    return checks;
}

std::vector<ParamFacts> GatherParams(const standin::Module& module)
{
    std::vector<ParamFacts> params;
    const std::optional<std::uint32_t> count = module.ParamCount();
    // A missing count, or one above 100000, gives an empty table instead of a loop the size of a
    // garbage number.
    if (!count || *count > 100000) return params;
    for (std::uint32_t number = 0; number < *count; ++number)
    {
        ParamFacts p;
        p.number = number;
        if (const char* name = module.ParamName(number)) p.name = name;
        // A type the module does not answer is taken as standard.
        p.type = module.ParamType(number).value_or(standin::kTypeStandard);
        if (IsTextType(p.type))
        {
            if (const char* text = module.ParamDefaultText(number)) p.defaultText = text;
        }
        else
        {
            p.defaultValue = module.ParamDefault(number).value_or(0.0f);
        }
        // Without a range the fields keep their defaults of 0 and 1.
        if (std::optional<standin::ParamRange> range = module.Range(number))
        {
            p.minimum = range->min;
            p.maximum = range->max;
        }
        p.elementCount = module.ElementCount(number).value_or(0);
        if (p.type == standin::kTypeOption)
            for (std::uint32_t i = 0; i < p.elementCount && i < 100000; ++i)
            {
                p.elementValues.push_back(module.ElementValue(number, i).value_or(0.0f));
                const char* name = module.ElementName(number, i);
                // Names are cut at 256 characters so an unterminated string is never read without
                // bound; a null name becomes an empty one.
                p.elementNames.push_back(name ? std::string(name, ::strnlen(name, 256)) : "");
            }
        params.push_back(std::move(p));
    }
    return params;
}

int RunChecks(const standin::Module& module, const Options& options,
              standin::HostContext& glContext, std::FILE* report)
{
    InstallCrashReport();
    g_progress.terminal = platform::StderrIsTerminal();
    g_progress.every = options.progressEvery;
    const std::vector<ParamFacts> params = GatherParams(module);
    std::fprintf(report, "ffglvalidate: %s, level %d, seed %llu\n", options.modulePath.c_str(),
                 options.level, static_cast<unsigned long long>(options.seed));
    if (!options.moduleLog.empty())
        std::fprintf(report, "the module's own output goes to %s\n", options.moduleLog.c_str());
    int passed = 0, failed = 0;
    for (const Check& check : AllChecks())
    {
        // --only runs the named check whatever its level.
        if (!options.only.empty())
        {
            if (options.only != check.name) continue;
        }
        else if (check.level > options.level &&
                 !(options.threads && std::strcmp(check.name, "threads") == 0))
        {
            continue;
        }
        // uniform-names needs --uniform-names unless it is asked for by name with --only.
        if (std::strcmp(check.name, "uniform-names") == 0 && !options.uniformNames &&
            options.only.empty())
            continue;

        const std::string replay = ReplayCommand(options, check.name);
        // Filled before the check runs, so the crash handlers have the right line to print.
        std::snprintf(g_crashLine, sizeof(g_crashLine), "FAIL  %s\n  replay: %s\n", check.name,
                      replay.c_str());
        std::fflush(report);
        // Flushed now so nothing buffered is lost or printed out of order if the module crashes
        // the process during the check.
        std::fflush(stdout);

        // A check may leave another context current, so the validator's own is made current again
        // before every check.
        glContext.MakeCurrent();
        // Each check gets its own context, so failures, notes and random numbers never carry over
        // from the one before.
        CheckContext context(module, options, params, CheckSeed(options.seed, check.name));
        context.name = check.name;
        context.startSeconds = Now();
        check.run(context);
        const double seconds = Now() - context.startSeconds;
        std::fflush(stdout);
        g_progress.Clear();
        if (!context.Failed())
        {
            ++passed;
            std::fprintf(report, "PASS  %-18s (%.1f s)\n", check.name, seconds);
        }
        else
        {
            ++failed;
            const std::vector<std::string>& failures = context.Failures();
            std::fprintf(report, "FAIL  %-18s (%.1f s) %zu problem%s\n", check.name, seconds,
                         failures.size(), failures.size() == 1 ? "" : "s");
            for (std::size_t i = 0; i < failures.size() && i < 8; ++i)
                std::fprintf(report, "      - %s\n", failures[i].c_str());
            if (failures.size() > 8)
                std::fprintf(report, "      - ... and %zu more\n", failures.size() - 8);
        }
        for (const std::string& note : context.Notes())
            std::fprintf(report, "      %s\n", note.c_str());
        if (context.Failed()) std::fprintf(report, "  replay: %s\n", replay.c_str());
        std::fflush(report);
    }
    std::fprintf(report, "%d passed, %d failed\n", passed, failed);
    // The count of failed checks; main turns any non-zero count into exit status 1.
    return failed;
}

} // namespace ffglvalidate
