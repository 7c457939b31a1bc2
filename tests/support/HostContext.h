#pragma once
// One headless EGL context for the whole test program, with the stand-in
// host's GL entry points loaded, and the fixture of tests that need it
// current. For test programs that drive plug-ins as a host does; the probe
// rigs use probe::EnsureContext (Pictures.h) instead.

#include "tools/host/EglContext.h"

#include <gtest/gtest.h>

namespace probe
{

// Made on the first call, on the calling thread; null, with a failure in the
// running test, when no context can be had. Lives until the program ends.
standin::EglContext* HostEglContext();

// Makes that context current before each test.
class HostContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(HostEglContext(), nullptr) << "no EGL context";
        ASSERT_TRUE(HostEglContext()->MakeCurrent());
    }
};

} // namespace probe
