#pragma once
// A fresh headless GL 4.1 core context per test, with the entry points loaded,
// and the small probe programs the GL toolkit tests draw with.

#include "platform/GLLoader.h"
#include "tools/host/EglContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace gltest
{

inline constexpr const char* kQuadVertex = R"(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
)";

// Writes the interpolated texture coordinate, so a readback shows where each
// corner of the quad landed.
inline constexpr const char* kUVFragment = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(uv, 0.0, 1.0); }
)";

inline constexpr const char* kColorFragment = R"(#version 410 core
uniform vec4 color;
out vec4 fragColor;
void main() { fragColor = color; }
)";

class GLFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        context_ = standin::EglContext::Create({}, &error);
        ASSERT_TRUE(context_) << error;
        ASSERT_TRUE(platform::LoadGLEntryPoints());
    }

    void TearDown() override { context_.reset(); }

    // Every name below the scan limit that GL reports as a shader or program
    // object. Fresh contexts hand out small names, so a leak shows up here.
    static std::vector<GLuint> LiveShaderAndProgramNames()
    {
        std::vector<GLuint> live;
        for (GLuint name = 1; name < 512; ++name)
            if (glIsShader(name) == GL_TRUE || glIsProgram(name) == GL_TRUE) live.push_back(name);
        return live;
    }

    // All pixels of the bound read framebuffer as RGBA floats, bottom row first.
    static std::vector<float> ReadPixels(int width, int height)
    {
        std::vector<float> pixels(static_cast<size_t>(width) * height * 4, -1.0f);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
        return pixels;
    }

    std::unique_ptr<standin::EglContext> context_;
};

} // namespace gltest
