/*
 * Checks FrameBuffer's lifecycle. Initialise makes a texture-backed framebuffer of a given size
 * and internal format, a draw through it reads back per format, the host's bindings survive
 * Initialise, a second Initialise is refused, unrenderable sizes are rejected, and Release deletes
 * both objects. Drawing binds the target with ScopedFBOBinding and the program with
 * ScopedShaderBinding, so the fixture's ReadPixels reads the target while it is still bound.
 */
#include "GLFixture.h"

#include "gl/FrameBuffer.h"
#include "gl/ScopedFBOBinding.h"
#include "gl/ScopedShaderBinding.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

namespace
{

using ffglex::FrameBuffer;

class FrameBufferTest : public gltest::GLFixture
{
protected:
    // Reads a level-0 parameter by binding the texture on the active unit and then binding 0.
    // Whatever 2D texture the unit held before is not put back.
    GLint TextureLevelParameter(GLuint texture, GLenum what)
    {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &value);
        glBindTexture(GL_TEXTURE_2D, 0);
        return value;
    }
};

// One internal format under test: what GL should report for the texture, and what the drawn colour
// reads back as.
struct FormatCase
{
    const char* name;
    GLenum format;
    GLenum componentType;
    float expected[4]; // what (0.25, 0.5, 2.0, -0.5) is stored as
    // Allowed difference per component. It is zero for the float formats, where 0.25, 0.5, 2.0 and
    // -0.5 are stored exactly in half and single precision. It is one 8-bit step for RGBA8.
    float tolerance;
};

// RGBA8 is normalised, so the drawn 2.0 clamps to 1.0, -0.5 clamps to 0.0, and 0.25 rounds to the
// nearest of 256 steps.
const FormatCase kFormats[] = {
    {"RGBA8", GL_RGBA8, GL_UNSIGNED_NORMALIZED, {0.25f, 0.5f, 1.0f, 0.0f}, 1.0f / 255.0f},
    {"RGBA16F", GL_RGBA16F, GL_FLOAT, {0.25f, 0.5f, 2.0f, -0.5f}, 0.0f},
    {"RGBA32F", GL_RGBA32F, GL_FLOAT, {0.25f, 0.5f, 2.0f, -0.5f}, 0.0f},
};

TEST_F(FrameBufferTest, EachFormatIsRenderedIntoAndReadBack)
{
    ffglex::ShaderProgram program;
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(program.Build(gltest::kQuadVertex, gltest::kColorFragment));
    ASSERT_TRUE(quad.Initialise());
    constexpr int w = 8, h = 4;
    for (const FormatCase& c : kFormats)
    {
        // Names the format in any failure inside this pass.
        SCOPED_TRACE(c.name);
        FrameBuffer target;
        ASSERT_TRUE(target.Initialise(w, h, c.format));
        EXPECT_EQ(TextureLevelParameter(target.Texture(), GL_TEXTURE_INTERNAL_FORMAT),
                  static_cast<GLint>(c.format));
        EXPECT_EQ(TextureLevelParameter(target.Texture(), GL_TEXTURE_RED_TYPE),
                  static_cast<GLint>(c.componentType));
        // Width and Height are unsigned, hence the u literals.
        EXPECT_EQ(target.Width(), 8u);
        EXPECT_EQ(target.Height(), 4u);
        // The texture fills its allocation: level 0 is exactly the target's size.
        EXPECT_EQ(TextureLevelParameter(target.Texture(), GL_TEXTURE_WIDTH), w);
        EXPECT_EQ(TextureLevelParameter(target.Texture(), GL_TEXTURE_HEIGHT), h);

        {
            // RestorePrevious puts the host's framebuffer back at the closing brace, so the
            // readback below still reads the target.
            ffglex::ScopedFBOBinding fbo(target.FBO(), ffglex::ScopedFBOBinding::RestorePrevious);
            ffglex::ScopedShaderBinding bound(program.ProgramName());
            glViewport(0, 0, w, h);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            program.SetVec4("color", 0.25f, 0.5f, 2.0f, -0.5f);
            quad.Draw();
            // 8 x 4 pixels of 4 floats give 128 components, and i % 4 picks the channel each one
            // is compared against.
            const std::vector<float> pixels = ReadPixels(w, h);
            for (size_t i = 0; i < pixels.size(); ++i)
                ASSERT_NEAR(pixels[i], c.expected[i % 4], c.tolerance) << "component " << i;
        }
        // Each format's objects are deleted before the next pass makes its own.
        target.Release();
    }
    quad.Release();
    program.Release();
}

TEST_F(FrameBufferTest, InitialiseLeavesTheHostBindingsAsFound)
{
    GLuint hostFBO[2] = {}, hostTexture = 0;
    glGenFramebuffers(2, hostFBO);
    glGenTextures(1, &hostTexture);
    // Distinct draw and read framebuffers, so a guard that restored only one of the two bindings
    // would fail here.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hostFBO[0]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, hostFBO[1]);
    glBindTexture(GL_TEXTURE_2D, hostTexture);

    FrameBuffer target;
    ASSERT_TRUE(target.Initialise(16, 16, GL_RGBA16F));
    GLint draw = 0, read = 0, texture = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(static_cast<GLuint>(draw), hostFBO[0]);
    EXPECT_EQ(static_cast<GLuint>(read), hostFBO[1]);
    EXPECT_EQ(static_cast<GLuint>(texture), hostTexture);
    target.Release();
}

TEST_F(FrameBufferTest, ASecondInitialiseWithoutReleaseIsRefusedAndKeepsTheFirst)
{
    FrameBuffer target;
    ASSERT_TRUE(target.Initialise(4, 4, GL_RGBA8));
    const GLuint texture = target.Texture(), fbo = target.FBO();
    // Initialise on a target that already holds objects returns false. The checks below show it
    // changes nothing: same names, size and format, and the texture still exists.
    EXPECT_FALSE(target.Initialise(8, 8, GL_RGBA32F));
    EXPECT_EQ(target.Texture(), texture);
    EXPECT_EQ(target.FBO(), fbo);
    EXPECT_EQ(target.Width(), 4u);
    EXPECT_EQ(target.Format(), static_cast<GLenum>(GL_RGBA8));
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    target.Release();
}

TEST_F(FrameBufferTest, ReleaseDeletesTheObjectsAndKeepsTheFormat)
{
    FrameBuffer target;
    ASSERT_TRUE(target.Initialise(4, 4, GL_RGBA32F));
    const GLuint texture = target.Texture(), fbo = target.FBO();
    target.Release();
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    EXPECT_EQ(glIsFramebuffer(fbo), GL_FALSE);
    EXPECT_EQ(target.Texture(), 0u);
    EXPECT_EQ(target.FBO(), 0u);
    EXPECT_EQ(target.Width(), 0u);
    EXPECT_EQ(target.Height(), 0u);
    // Release zeroes the names and size but keeps the format.
    EXPECT_EQ(target.Format(), static_cast<GLenum>(GL_RGBA32F));
    // And it can be made again, at another size.
    ASSERT_TRUE(target.Initialise(2, 3, GL_RGBA32F));
    target.Release();
}

TEST_F(FrameBufferTest, ASizeThatCannotBeRenderedToAnswersFalseAndKeepsNothing)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const struct
    {
        uint32_t width, height;
    } sizes[] = {{0, 0}, {16, 0}, {static_cast<uint32_t>(maxSize) + 1, 4}};
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height);
        FrameBuffer target;
        // A refused size must leave no framebuffer, no texture and no size behind.
        EXPECT_FALSE(target.Initialise(s.width, s.height, GL_RGBA8));
        EXPECT_EQ(target.FBO(), 0u);
        EXPECT_EQ(target.Texture(), 0u);
        EXPECT_EQ(target.Width(), 0u);
        // Drains any errors the refused call queued, so they cannot fail a later size's checks or
        // the next test.
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }
}

} // namespace
