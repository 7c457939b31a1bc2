#pragma once
// The render tool starts ffmpeg and ffprobe through the platform layer's
// process calls; these names keep the tool's callers as they were.

#include "platform/Process.h"

namespace ffglrender
{

using platform::FindProgram;
using platform::SpawnOptions;
using platform::Subprocess;

} // namespace ffglrender
