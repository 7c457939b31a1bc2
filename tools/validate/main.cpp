// ffglvalidate: loads an FFGL 2 effect module and attacks it the way hosts and
// users do, one line per check. Exit status 0 when every check passes, 1 when
// any fails, 2 when the module or a GL context cannot be had at all, 3 when the
// module crashes the process.

#include "platform/Console.h"
#include "platform/FileAccess.h"
#include "platform/Paths.h"
#include "platform/StdoutDiversion.h"
#include "tools/host/EglContext.h"
#include "tools/host/HostGL.h"
#include "tools/host/Module.h"
#include "tools/validate/Validator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace
{

// The text printed by --help, after an unknown option, and when no module is given.
const char* kUsage =
    R"(usage: ffglvalidate [options] MODULE

Loads an FFGL 2 effect module in a headless OpenGL 4.1 core context and checks
what a host relies on: the description and parameter table, bounded text
queries, null records, the host's GL state around every call, valid
premultiplied output, odd sizes, time and resize edges, instance churn without
leaked GL objects, two contexts, hostile parameter automation, random call
sequences, no GL error left by any call, the pixel buffers and pixel store a
streaming host leaves bound, and late tear-down in a new context that may
have the old one's handle.

MODULE is the plug-in file: a .so on Linux, a .dll on Windows.

options:
  --level N         strictness 1 (quick) .. 5 (thorough); default 3
  --seed S          seed for the randomised checks (default: from the clock);
                    a failure prints the command that replays it
  --threads         also drive instances from two threads below level 4
  --uniform-names   the module declares a shader uniform per parameter name:
                    the names must be GLSL identifiers
  --module-log FILE where the module's own output goes (its log lines and
                    anything it prints); default: a new file in the system's
                    temporary folder, named in the report
  --progress-every S
                    when standard error is not a terminal, a progress line
                    every S seconds of a long check (default 30); on a
                    terminal one line is kept up to date
  --only CHECK      run one check (see --list)
  --list            list the checks with their levels
  --help            this text
)";

// The module's log lines (SetLogCallback) go where its printed output goes:
// the diverted standard output. Instances in two threads may log at once.
std::mutex g_logLock;

void ModuleLog(const char* text)
{
    // Instances on two threads may log at once; the lock keeps each line whole.
    std::lock_guard<std::mutex> guard(g_logLock);
    std::fputs(text ? text : "", stdout);
    std::fputc('\n', stdout);
    // Flushed per line so the log is already in the file if the module later crashes the process.
    std::fflush(stdout);
}

// A new file in the temporary folder, never one that is there already.
std::string DefaultModuleLog(const std::string& modulePath)
{
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    // An empty answer means no default log; main then leaves the module's output mixed in with the
    // report.
    if (ec) return {};
    const std::string stem = platform::Utf8FromPath(platform::PathFromUtf8(modulePath).stem());
    for (int n = 1; n < 10000; ++n)
    {
        // For a module at plugins/blur.so the first candidate is ffglvalidate-blur-1.log, then -2
        // and so on. After 9999 taken names the answer is empty.
        const std::filesystem::path candidate =
            folder /
            platform::PathFromUtf8("ffglvalidate-" + stem + "-" + std::to_string(n) + ".log");
        // A name whose existence cannot be checked is skipped like one that exists.
        if (!std::filesystem::exists(candidate, ec) && !ec)
            return platform::Utf8FromPath(candidate);
    }
    return {};
}

// A log file of our own naming that the module wrote nothing into is not
// left behind, whatever way the tool ends. Made before the diversion, so it
// acts after the file is closed.
struct EmptyLogRemoval
{
    std::string path;
    ~EmptyLogRemoval()
    {
        std::error_code ec;
        const std::filesystem::path file = platform::PathFromUtf8(path);
        // path stays empty when the user names the log with --module-log, so only a file of the
        // tool's own naming is ever removed.
        if (!path.empty() && std::filesystem::file_size(file, ec) == 0 && !ec)
            std::filesystem::remove(file, ec);
    }
};

// Counts the lines of the module's output once the module is done.
long CountLines(const std::string& path)
{
    std::FILE* file = platform::OpenFile(path, "rb");
    if (!file) return -1;
    long lines = 0, bytes = 0;
    int last = '\n';
    for (int ch; (ch = std::fgetc(file)) != EOF; last = ch, ++bytes)
        if (ch == '\n') ++lines;
    std::fclose(file);
    // Counts a last line that has no newline: "a\nb" gives 2, "a\n" gives 1 and an empty file 0. A
    // file that cannot be opened gives -1.
    return lines + (last != '\n' && bytes > 0 ? 1 : 0);
}

} // namespace

int main(int argc, char** nativeArgv)
{
    platform::NoErrorDialogs();
    // Module paths reach the tool as UTF-8 whatever the system's code page.
    const std::vector<std::string> arguments = platform::CommandLineArguments(argc, nativeArgv);
    // These pointers point into arguments, which must stay alive for as long as argv is used.
    std::vector<const char*> argvUtf8;
    for (const std::string& a : arguments) argvUtf8.push_back(a.c_str());
    argc = int(argvUtf8.size());
    const char* const* argv = argvUtf8.data();
    ffglvalidate::Options options;
    options.program = argv[0];
    bool seedGiven = false;
    bool moduleLogGiven = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&](const char* what) -> const char*
        {
            // An option at the end of the command line with no value stops the tool with status 2.
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "ffglvalidate: %s needs %s\n", arg.c_str(), what);
                std::exit(2);
            }
            // Advancing i here keeps the value from being read again as an option or a module
            // path.
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--list")
        {
            for (const ffglvalidate::Check& check : ffglvalidate::AllChecks())
                std::printf("%-18s level %d  %s\n", check.name, check.level, check.what);
            return 0;
        }
        if (arg == "--level")
        {
            // Text that is not a number reads as 0 and is rejected by the range test below.
            options.level = std::atoi(value("a level 1-5"));
            if (options.level < 1 || options.level > 5)
            {
                std::fprintf(stderr, "ffglvalidate: --level takes 1 to 5\n");
                return 2;
            }
        }
        else if (arg == "--seed")
        {
            options.seed = std::strtoull(value("a number"), nullptr, 10);
            seedGiven = true;
        }
        else if (arg == "--threads")
            options.threads = true;
        else if (arg == "--uniform-names")
            options.uniformNames = true;
        else if (arg == "--only")
            options.only = value("a check name");
        else if (arg == "--progress-every")
        {
            char* end = nullptr;
            const char* text = value("a number of seconds");
            options.progressEvery = std::strtod(text, &end);
            // Rejects an empty value, trailing characters and negative numbers; !(x >= 0) also
            // rejects NaN, which an x < 0 test would let through.
            if (end == text || *end || !(options.progressEvery >= 0))
            {
                std::fprintf(stderr, "ffglvalidate: --progress-every takes seconds, not %s\n",
                             text);
                return 2;
            }
        }
        else if (arg == "--module-log")
        {
            options.moduleLog = value("a file name");
            moduleLogGiven = true;
        }
        else if (!arg.empty() && arg[0] == '-')
        {
            std::fprintf(stderr, "ffglvalidate: unknown option %s\n\n%s", arg.c_str(), kUsage);
            return 2;
        }
        else if (options.modulePath.empty())
            options.modulePath = arg;
        else
        {
            std::fprintf(stderr, "ffglvalidate: one module at a time\n");
            return 2;
        }
    }
    if (options.modulePath.empty())
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // An unknown check name is refused before any GL context or module is made.
    if (!options.only.empty())
    {
        bool known = false;
        for (const ffglvalidate::Check& check : ffglvalidate::AllChecks())
            known = known || options.only == check.name;
        if (!known)
        {
            std::fprintf(stderr, "ffglvalidate: no check named %s (see --list)\n",
                         options.only.c_str());
            return 2;
        }
    }
    // Seeded from the clock when not given. The seed is printed in the report and in every replay
    // command, so an unseeded run can still be replayed.
    if (!seedGiven)
        options.seed = std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) %
                       1000000007ull;

    std::string error;
    // The module's output is kept apart from the report from before it is
    // loaded: some modules take their standard output when they load.
    EmptyLogRemoval removal;
    // removal.path is set only for a log of the tool's own naming.
    if (!moduleLogGiven) options.moduleLog = removal.path = DefaultModuleLog(options.modulePath);
    platform::StdoutDiversion diversion;
    // A log the user named that cannot be opened ends the run; a default one that fails only means
    // the module's output stays on standard output.
    if (options.moduleLog.empty() || !diversion.Start(options.moduleLog, &error))
    {
        if (moduleLogGiven)
        {
            std::fprintf(stderr, "ffglvalidate: --module-log: %s\n", error.c_str());
            return 2;
        }
        // No temporary folder to write to: the module's output stays mixed in.
        options.moduleLog.clear();
    }
    // The report goes to this stream and not to stdout, which the module's output fills once
    // diversion has started.
    std::FILE* report = diversion.Original();
    std::unique_ptr<standin::EglContext> context = standin::EglContext::Create({}, &error);
    if (!context)
    {
        std::fprintf(stderr, "ffglvalidate: no OpenGL 4.1 core context: %s\n", error.c_str());
        return 2;
    }
    if (!standin::LoadHostGL(&error))
    {
        std::fprintf(stderr, "ffglvalidate: %s\n", error.c_str());
        return 2;
    }
    std::unique_ptr<standin::Module> module = standin::Module::Load(options.modulePath, &error);
    if (!module)
    {
        std::fprintf(stderr, "ffglvalidate: %s\n", error.c_str());
        return 2;
    }
    // Set before any check, so the module's log lines go to the same place as its printed output.
    module->SetLogCallback(ModuleLog);
    const int failed = ffglvalidate::RunChecks(*module, options, *context, report);
    // The last check may leave another context current; the validator's own is made current again
    // before the module is unloaded.
    context->MakeCurrent();
    module.reset();
    // Flushed so everything the module wrote is in the file before its lines are counted.
    std::fflush(stdout);
    if (!options.moduleLog.empty())
    {
        const long lines = CountLines(options.moduleLog);
        if (lines == 0)
        {
            std::fprintf(report, "the module printed nothing\n");
        }
        else
        {
            std::fprintf(report, "the module's own output: %ld line%s in %s\n", lines,
                         lines == 1 ? "" : "s", options.moduleLog.c_str());
        }
    }
    std::fflush(report);
    // Status 1 when any check failed; failures to start at all returned 2 above.
    return failed ? 1 : 0;
}
