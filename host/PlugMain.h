#pragma once
// The module's entry points.
//
// plugMain(code, input, instance): the host's single door into the plug-in.
// Called by the host on its render thread, never concurrently; GL codes (17,
// 18, 19, 23) with the host's OpenGL 4.1 core context current. `input` is a
// plain 32-bit value or a pointer to one of the records of host/FFGL.h,
// depending on the code; `instance` is a handle returned by code 18, or 0.
// Answers FF_SUCCESS / FF_FAIL, a count, a float's bit pattern in the low 32
// bits, or a pointer, depending on the code. Unknown codes, missing instances,
// null records and parameter numbers without a row answer the code's failure
// value and change nothing.
//
// Text pointers answered (names, defaults, element names, extensions) point
// into the prototype's or the instance's table and stay valid while that
// object lives. Code 7's text stays valid until the next code 7.
//
// SetLogCallback(callback): stores the host's log function for the life of
// the process. Lines for the person at the host (host/HostLog.h) go through
// it; other diagnostics go to the debugger channel and standard output.

#include "host/Export.h"
#include "host/FFGL.h"

using FFLogCallback = void (*)(const char* text);

NUV_EXPORT FFResult plugMain(FFUInt32 functionCode, FFUInt64 input, FFUInt64 instance);
NUV_EXPORT void SetLogCallback(FFLogCallback callback);

namespace nuvhost
{
// What the exported functions do (they live in host/module/Exports.cpp, which
// every module compiles in). In-process tests call these directly.
FFResult PlugMain(FFUInt32 functionCode, FFUInt64 input, FFUInt64 instance);
void StoreLogCallback(FFLogCallback callback);
} // namespace nuvhost
