// ffglpreview: shows an FFGL 2 effect live in a window, with a panel of its
// parameters. See PreviewUsageText for the command line.

#include "tools/preview/Preview.h"
#include "tools/preview/PreviewOptions.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    using namespace ffglpreview;
    PreviewOptions options;
    std::string error;
    if (!ParsePreviewOptions(argc, argv, &options, &error))
    {
        std::fprintf(stderr, "ffglpreview: error: %s\n", error.c_str());
        return 2;
    }
    if (options.help)
    {
        std::fputs(PreviewUsageText().c_str(), stdout);
        return 0;
    }
    try
    {
        return RunPreview(options);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "ffglpreview: error: %s\n", e.what());
        return 1;
    }
}
