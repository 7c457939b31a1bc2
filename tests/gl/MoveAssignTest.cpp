// Moving into a GL owner that already holds objects: what it held must be
// released at once, never handed to a temporary that nobody releases.

#include "GLFixture.h"

#include "gl/FrameBuffer.h"
#include "gl/ProgramCache.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

using gltest::kColorFragment;
using gltest::kQuadVertex;
using gltest::kUVFragment;

namespace
{

class MoveAssignTest : public gltest::GLFixture
{
};

TEST_F(MoveAssignTest, ShaderProgramReleasesItsProgramAndCacheHold)
{
    // Baseline cache size, taken before two programs with different fragment texts are built.
    const size_t entries = ffglex::ProgramCache::Instance().Size();
    ffglex::ShaderProgram program, other;
    ASSERT_TRUE(program.Build(kQuadVertex, kColorFragment));
    ASSERT_TRUE(other.Build(kQuadVertex, kUVFragment));
    const GLuint old = program.ProgramName();
    const GLuint taken = other.ProgramName();

    // Assigning an empty program must delete program's name and drop its cache hold at once. Only
    // other's entry remains, hence entries + 1.
    program = ffglex::ShaderProgram{};
    EXPECT_EQ(glIsProgram(old), GL_FALSE);
    EXPECT_EQ(ffglex::ProgramCache::Instance().Size(), entries + 1);

    program = std::move(other);
    EXPECT_EQ(program.ProgramName(), taken);
    // The moved-from program is left unbuilt, so the other.Release() below must not delete the
    // name that program now owns.
    EXPECT_FALSE(other.IsBuilt());
    program.Release();
    other.Release();
    EXPECT_EQ(glIsProgram(taken), GL_FALSE);
    EXPECT_EQ(ffglex::ProgramCache::Instance().Size(), entries);
}

TEST_F(MoveAssignTest, ScreenQuadAndFrameBufferDeleteWhatTheyHeld)
{
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    const GLuint vao = quad.VertexArray(), vbo = quad.VertexBuffer();
    // Assigning an empty quad deletes both the vertex array and the buffer immediately.
    quad = ffglex::ScreenQuad{};
    EXPECT_EQ(glIsVertexArray(vao), GL_FALSE);
    EXPECT_EQ(glIsBuffer(vbo), GL_FALSE);
    EXPECT_EQ(quad.VertexArray(), 0u);

    ffglex::FrameBuffer target, other;
    ASSERT_TRUE(target.Initialise(4, 4, GL_RGBA8));
    ASSERT_TRUE(other.Initialise(2, 2, GL_RGBA16F));
    const GLuint fbo = target.FBO(), texture = target.Texture();
    const GLuint otherTexture = other.Texture();
    // The target's old framebuffer and texture are deleted during the assignment. other is left
    // with zero names.
    target = std::move(other);
    EXPECT_EQ(glIsFramebuffer(fbo), GL_FALSE);
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
    EXPECT_EQ(target.Texture(), otherTexture);
    EXPECT_EQ(target.Width(), 2u);
    EXPECT_EQ(other.FBO(), 0u);
    EXPECT_EQ(other.Texture(), 0u);
    target.Release();
    other.Release();
}

} // namespace
