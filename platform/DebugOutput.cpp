#include "platform/DebugOutput.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform
{

void DebugOutput(const char* text)
{
#if defined(_WIN32)
    if (text) OutputDebugStringA(text);
#else
    (void)text;
#endif
}

} // namespace platform
