#pragma once
// What the render tool needs to know about its terminal and its own file,
// from the platform layer.

#include "platform/Console.h"
#include "platform/Paths.h"

namespace ffglrender
{

using platform::ExecutableDirectory;
using platform::StderrIsTerminal;
using platform::StdoutColumns;
using platform::TerminalColumns;

} // namespace ffglrender
