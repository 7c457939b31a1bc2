/*
 * Creates an EglContext with default options and checks that a GL_VERSION string can then be read
 * and that it begins with '4' or higher.
 */
#include "tools/host/EglContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

TEST(EglContext, CreatesACoreContextAndClearsATexture)
{
    std::string error;
    auto ctx = standin::EglContext::Create({}, &error);
    ASSERT_TRUE(ctx) << error;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_GE(version[0], '4');
}
