// ffglrender: puts pictures and clips through an FFGL 2 effect without a VJ
// host. See UsageText for the command line.

#include "platform/Console.h"
#include "tools/render/Options.h"
#include "tools/render/Render.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace ffglrender;
    platform::NoErrorDialogs();
    // File names reach the tool as UTF-8 whatever the system's code page.
    const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
    std::vector<const char*> args;
    for (const std::string& a : arguments) args.push_back(a.c_str());
    Options options;
    std::string error;
    if (!ParseOptions(int(args.size()), args.data(), &options, &error))
    {
        std::fprintf(stderr, "ffglrender: error: %s\n", error.c_str());
        return 2;
    }
    try
    {
        switch (options.command)
        {
        case Command::Help:
            std::fputs(UsageText().c_str(), stdout);
            return 0;
        case Command::Version:
            std::puts("ffglrender 1.0 (FFGL 2 stand-in host)");
            return 0;
        case Command::List:
            return RunList(options);
        case Command::Bench:
            return RunBench(options);
        case Command::Render:
            return RunRender(options);
        }
    }
    catch (const std::exception& e)
    {
        // Out of memory for a huge frame, mostly; a message beats an abort.
        std::fprintf(stderr, "ffglrender: error: %s\n", e.what());
        return 1;
    }
    return 1;
}
