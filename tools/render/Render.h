#pragma once
// The render tool's three jobs. Each answers the process exit status and
// prints its own errors on standard error as "ffglrender: ...".

#include "tools/render/Options.h"

namespace ffglrender
{

int RunRender(const Options& options);
int RunList(const Options& options);
int RunBench(const Options& options);

// The module to load: the one given, else the project's next to the tool or
// in the build folder above it. Empty with *error when none is found.
std::string ResolveModulePath(const std::string& given, std::string* error);

} // namespace ffglrender
