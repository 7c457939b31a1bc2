/*
 * Checks that the platform layer sees no current context before one is made, reports the
 * EglContext's handle once it is current, classes it as EGL except on Windows, loads the core
 * entry points, and sees nothing again after the context is released.
 */
#include "platform/GLContext.h"
#include "platform/GLLoader.h"
#include "tools/host/EglContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

TEST(PlatformGL, SeesTheCurrentEglContextAndLoadsCoreEntryPoints)
{
    EXPECT_EQ(platform::CurrentGLContext(), nullptr);
    std::string error;
    auto ctx = standin::EglContext::Create({}, &error);
    ASSERT_TRUE(ctx) << error;
    EXPECT_EQ(platform::CurrentGLContext(), ctx->Handle());
#if defined(_WIN32)
    EXPECT_FALSE(platform::CurrentContextIsEGL()); // the stand-in host's WGL context
#else
    EXPECT_TRUE(platform::CurrentContextIsEGL());
#endif
    // Loading needs a current context, so it comes only after Create has succeeded.
    ASSERT_TRUE(platform::LoadGLEntryPoints());
    EXPECT_NE(glCreateShader, nullptr);
    EXPECT_NE(glGenFramebuffers, nullptr);
    standin::EglContext::ReleaseCurrent();
    EXPECT_EQ(platform::CurrentGLContext(), nullptr);
}
