// Instances built from the same texts share one GL program per context.

#include "FrameworkTestEnv.h"

#include <GL/glew.h>

namespace
{

using fwtest::TestEffect;

// The tag in the leading comment makes the source text differ from other tests' texts, so only
// instances given the same tag can share a program.
std::string UniqueCopyShader(const char* tag)
{
    return std::string("// ") + tag + "\n" + fwtest::kCopyShader;
}

class ProgramSharing : public fwtest::GLTest
{
};

// ShadersCompiled is a running total, so each count is taken as a difference from the value read
// before InitGL.
TEST_F(ProgramSharing, SameTextsInOneContextShareOneProgramUntilTheLastRelease)
{
    TestEffect first, second;
    first.SetFragmentShader(UniqueCopyShader("one context"));
    second.SetFragmentShader(UniqueCopyShader("one context"));
    const FFGLViewportStruct viewport{0, 0, 8, 8};

    const auto compiledBefore = ffglex::ShaderProgram::ShadersCompiled();
    ASSERT_EQ(first.InitGL(&viewport), FF_SUCCESS);
    const auto compiledByFirst = ffglex::ShaderProgram::ShadersCompiled() - compiledBefore;
    // The first InitGL compiles two shaders. The second instance, with the same texts in the same
    // context, compiles none and gets the same program name.
    EXPECT_EQ(compiledByFirst, 2u);
    ASSERT_EQ(second.InitGL(&viewport), FF_SUCCESS);
    EXPECT_EQ(ffglex::ShaderProgram::ShadersCompiled() - compiledBefore, compiledByFirst);

    const GLuint program = first.Program().ProgramName();
    EXPECT_NE(program, 0u);
    EXPECT_EQ(second.Program().ProgramName(), program);
    first.DeInitGL();
    // The program outlives the first release because the second instance still holds it, and it is
    // deleted only at the last DeInitGL.
    EXPECT_TRUE(glIsProgram(program));
    second.DeInitGL();
    EXPECT_FALSE(glIsProgram(program));
}

TEST_F(ProgramSharing, TwoContextsNeverShare)
{
    TestEffect inFirst, inSecond;
    inFirst.SetFragmentShader(UniqueCopyShader("two contexts"));
    inSecond.SetFragmentShader(UniqueCopyShader("two contexts"));
    const FFGLViewportStruct viewport{0, 0, 8, 8};

    const auto compiledBefore = ffglex::ShaderProgram::ShadersCompiled();
    ASSERT_EQ(inFirst.InitGL(&viewport), FF_SUCCESS);
    {
        std::string error;
        auto other = standin::EglContext::Create({}, &error);
        ASSERT_TRUE(other) << error;
        ASSERT_EQ(inSecond.InitGL(&viewport), FF_SUCCESS);
        EXPECT_EQ(ffglex::ShaderProgram::ShadersCompiled() - compiledBefore, 4u);
        inSecond.DeInitGL();
    }
    // The test context must be current again before the first instance's program can be queried or
    // released.
    ASSERT_TRUE(fwtest::Context()->MakeCurrent());
    const GLuint program = inFirst.Program().ProgramName();
    EXPECT_TRUE(glIsProgram(program));
    inFirst.DeInitGL();
    EXPECT_FALSE(glIsProgram(program));
}

TEST_F(ProgramSharing, InitGLAfterDeInitGLBuildsAgainFromTheCurrentParameters)
{
    TestEffect plugin;
    plugin.SetFragmentShader(UniqueCopyShader("rebuild"));
    const FFGLViewportStruct viewport{0, 0, 8, 8};
    ASSERT_EQ(plugin.InitGL(&viewport), FF_SUCCESS);
    plugin.DeInitGL();
    // DeInitGL clears the program name to 0, and a later InitGL builds a working program again.
    EXPECT_EQ(plugin.Program().ProgramName(), 0u);
    ASSERT_EQ(plugin.InitGL(&viewport), FF_SUCCESS);
    EXPECT_NE(plugin.Program().ProgramName(), 0u);
    plugin.DeInitGL();
}

} // namespace
