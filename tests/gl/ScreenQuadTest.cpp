/*
 * Checks ScreenQuad by drawing it with the uv program into a 4 x 4 RGBA32F target and reading
 * every pixel back. Every pixel must be covered with the right interpolated coordinate, both
 * normal and flipped. The host's vertex array and array buffer must survive a draw, an
 * uninitialised or released quad must draw nothing, and a second Initialise must be refused. The
 * fixture builds the program and target once per test, and DrawAndRead binds them only for one
 * draw.
 */
#include "GLFixture.h"

#include "gl/FrameBuffer.h"
#include "gl/ScopedFBOBinding.h"
#include "gl/ScopedShaderBinding.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

namespace
{

using ffglex::ScreenQuad;

class ScreenQuadTest : public gltest::GLFixture
{
protected:
    void SetUp() override
    {
        GLFixture::SetUp();
        ASSERT_TRUE(program_.Build(gltest::kQuadVertex, gltest::kUVFragment));
        ASSERT_TRUE(target_.Initialise(kSize, kSize, GL_RGBA32F));
    }
    void TearDown() override
    {
        program_.Release();
        target_.Release();
        GLFixture::TearDown();
    }

    // Clears the target to transparent, draws the quad with the uv program
    // and reads the target back, bottom row first.
    std::vector<float> DrawAndRead(const ScreenQuad& quad)
    {
        // RestorePrevious rebinds the host's framebuffer when DrawAndRead returns, after
        // ReadPixels has read the target.
        ffglex::ScopedFBOBinding fbo(target_.FBO(), ffglex::ScopedFBOBinding::RestorePrevious);
        ffglex::ScopedShaderBinding bound(program_.ProgramName());
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        quad.Draw();
        return ReadPixels(kSize, kSize);
    }

    static constexpr int kSize = 4;
    ffglex::ShaderProgram program_;
    ffglex::FrameBuffer target_;
};

TEST_F(ScreenQuadTest, CoversTheWholeTargetInBothOrientations)
{
    for (bool flipped : {false, true})
    {
        SCOPED_TRACE(flipped ? "flipped" : "normal");
        ScreenQuad quad;
        ASSERT_TRUE(quad.Initialise(flipped));
        const std::vector<float> pixels = DrawAndRead(quad);
        for (int row = 0; row < kSize; ++row)
        {
            for (int col = 0; col < kSize; ++col)
            {
                const float* p = &pixels[(row * kSize + col) * 4];
                // The coordinate at the pixel centre: column 0 of 4 is 0.125 and column 3 is
                // 0.875.
                const float u = (col + 0.5f) / kSize;
                const float v = (row + 0.5f) / kSize; // row 0 is the bottom
                // The clear left alpha 0, so alpha 1 shows the quad covered this pixel.
                EXPECT_EQ(p[3], 1.0f) << "pixel " << col << "," << row << " not drawn";
                EXPECT_NEAR(p[0], u, 1e-5);
                // Flipped mirrors v: row 0 expects 1 - 0.125 = 0.875.
                EXPECT_NEAR(p[1], flipped ? 1.0f - v : v, 1e-5);
            }
        }
        quad.Release();
    }
}

TEST_F(ScreenQuadTest, LeavesTheHostVertexArrayAndArrayBufferBound)
{
    GLuint hostVAO = 0, hostVBO = 0;
    glGenVertexArrays(1, &hostVAO);
    glGenBuffers(1, &hostVBO);
    glBindVertexArray(hostVAO);
    // Bound before Initialise, so both Initialise and Draw have to leave them as found.
    glBindBuffer(GL_ARRAY_BUFFER, hostVBO);

    ScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    DrawAndRead(quad);
    GLint vao = 0, vbo = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &vbo);
    EXPECT_EQ(static_cast<GLuint>(vao), hostVAO);
    EXPECT_EQ(static_cast<GLuint>(vbo), hostVBO);
    quad.Release();
}

TEST_F(ScreenQuadTest, DrawsNothingBeforeInitialiseOrAfterRelease)
{
    ScreenQuad quad;
    for (const char* when : {"before", "after"})
    {
        SCOPED_TRACE(when);
        // Before Initialise and after Release, all 64 components keep the clear value and no GL
        // error is raised.
        for (float component : DrawAndRead(quad)) ASSERT_EQ(component, 0.0f);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ASSERT_TRUE(quad.Initialise());
        const GLuint vao = quad.VertexArray(), vbo = quad.VertexBuffer();
        quad.Release();
        EXPECT_EQ(glIsVertexArray(vao), GL_FALSE);
        EXPECT_EQ(glIsBuffer(vbo), GL_FALSE);
    }
}

TEST_F(ScreenQuadTest, ASecondInitialiseWithoutReleaseIsRefused)
{
    ScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    const GLuint vao = quad.VertexArray();
    // The refused call, even with a different orientation, keeps the first vertex array.
    EXPECT_FALSE(quad.Initialise(true));
    EXPECT_EQ(quad.VertexArray(), vao);
    quad.Release();
}

} // namespace
