#pragma once
// The stand-in host's context under the name it had while it was EGL only;
// new code includes tools/host/HostContext.h.

#include "tools/host/HostContext.h"

namespace standin
{

using EglContext = HostContext;
using EglContextDesc = HostContextDesc;

} // namespace standin
