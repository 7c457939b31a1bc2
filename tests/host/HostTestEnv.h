#pragma once
// Shared set-up of the host tests: the module paths and one headless GL
// context for the whole test program, current on the main thread, with the
// stand-in host's GL entry points loaded.

#include "tests/support/HostContext.h"
#include "tools/host/EglContext.h"
#include "tools/host/HostGL.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace hosttest
{

inline const char* MainModulePath()
{
    return NUV_MAIN_MODULE;
}
inline const char* KindsModulePath()
{
    return NUV_KINDS_MODULE;
}

// The program's one context: made on first use; null when EGL is unavailable.
inline standin::EglContext* Context()
{
    return probe::HostEglContext();
}

// Loads a module or fails the current test with the loader's message.
std::unique_ptr<standin::Module> LoadModule(const char* path);

// Fixture with a current GL context for tests that instantiate.
using GLTest = probe::HostContextTest;

// A picture of width x height whose every pixel differs from its neighbours:
// (x * 7 + y * 13, x * 31 + y, y * 29 + x * 3, 255 - x - y), RGBA8 bottom-first.
std::vector<std::uint8_t> TestPattern(std::uint32_t width, std::uint32_t height);

} // namespace hosttest
