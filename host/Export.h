#pragma once
// Marks the module's two entry points for export. Everything else in the
// module is hidden (default visibility hidden, static libraries' symbols
// excluded at link time), so a host sees plugMain and SetLogCallback only.

#if defined(_WIN32)
#define NUV_EXPORT extern "C" __declspec(dllexport)
#else
#define NUV_EXPORT extern "C" __attribute__((visibility("default")))
#endif
