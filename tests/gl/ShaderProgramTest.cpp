/*
 * Tests ShaderProgram, which builds a GL program from vertex, fragment and optional geometry texts
 * and, through ProgramCache, gives every builder in one context with the same texts one shared
 * linked program until the last holder releases it. The tests watch three things around each
 * action: the cache's size, the process-wide compile counter ShadersCompiled, and the GL names
 * left alive, which LiveShaderAndProgramNames reports. Drawing tests go through DrawPixel, which
 * renders one pixel with the program bound and reads back its floats. Failed builds are checked by
 * capturing stdout. Every test releases what it built, so the cache ends at the size it started
 * with.
 */
#include "GLFixture.h"

#include "gl/FrameBuffer.h"
#include "gl/ProgramCache.h"
#include "gl/ScopedFBOBinding.h"
#include "gl/ScopedShaderBinding.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>

using ffglex::ProgramCache;
using ffglex::ShaderProgram;
using gltest::kColorFragment;
using gltest::kQuadVertex;
using gltest::kUVFragment;

namespace
{

class ShaderProgramTest : public gltest::GLFixture
{
protected:
    // Draws one pixel with the program bound after setup() has set its
    // uniforms, and answers the pixel.
    template <class SetUniforms>
    std::array<float, 4> DrawPixel(ShaderProgram& program, SetUniforms setup)
    {
        // A 1x1 GL_RGBA32F target keeps the read-back floats unclamped, so values far above 1,
        // like the 60.0 in the uniform test, survive.
        ffglex::FrameBuffer target;
        ffglex::ScreenQuad quad;
        EXPECT_TRUE(target.Initialise(1, 1, GL_RGBA32F));
        EXPECT_TRUE(quad.Initialise());
        // Starting at -1 makes a draw that wrote nothing show up as -1s instead of passing for
        // zeros.
        std::array<float, 4> pixel{-1, -1, -1, -1};
        {
            // The bindings live only in this inner block, so they are undone before the quad and
            // the target are released below.
            ffglex::ScopedFBOBinding fbo(target.FBO(), ffglex::ScopedFBOBinding::RestorePrevious);
            ffglex::ScopedShaderBinding bound(program.ProgramName());
            glViewport(0, 0, 1, 1);
            // setup runs after the program is bound, so the uniform setters called from it act
            // while this program is current.
            setup();
            quad.Draw();
            glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
        }
        quad.Release();
        target.Release();
        return pixel;
    }
};

// Counts '\n' characters: a single message ending in a newline gives 1, one without a trailing
// newline gives 0.
size_t CountLines(const std::string& text)
{
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST_F(ShaderProgramTest, SameTextsInOneContextShareOneProgramUntilTheLastRelease)
{
    const size_t entriesBefore = ProgramCache::Instance().Size();
    ShaderProgram first, second;
    ASSERT_TRUE(first.Build(kQuadVertex, kUVFragment));
    // ShadersCompiled counts for the whole process, so tests compare differences from a saved
    // value, never absolute counts.
    const uint64_t compiledAfterFirst = ShaderProgram::ShadersCompiled();

    // Passing std::string copies of the same texts shows that sharing depends on the text content,
    // not on the pointer.
    ASSERT_TRUE(second.Build(std::string(kQuadVertex), std::string(kUVFragment)));
    EXPECT_EQ(ShaderProgram::ShadersCompiled(), compiledAfterFirst) << "the second build compiled";
    const GLuint program = first.ProgramName();
    EXPECT_EQ(second.ProgramName(), program);
    EXPECT_EQ(ProgramCache::Instance().Size(), entriesBefore + 1);
    // Only the linked program stays; its stage objects are gone already.
    EXPECT_EQ(LiveShaderAndProgramNames(), std::vector<GLuint>{program});

    first.Release();
    // Release zeroes this holder's name even though the program stays alive for the other holder.
    EXPECT_EQ(first.ProgramName(), 0u);
    EXPECT_EQ(glIsProgram(program), GL_TRUE);

    second.Release();
    EXPECT_EQ(glIsProgram(program), GL_FALSE);
    EXPECT_EQ(ProgramCache::Instance().Size(), entriesBefore);
    EXPECT_TRUE(LiveShaderAndProgramNames().empty());
}

TEST_F(ShaderProgramTest, DifferentTextsDoNotShare)
{
    ShaderProgram uv, color;
    ASSERT_TRUE(uv.Build(kQuadVertex, kUVFragment));
    const uint64_t compiled = ShaderProgram::ShadersCompiled();
    ASSERT_TRUE(color.Build(kQuadVertex, kColorFragment));
    // Both stages are counted again, including the vertex stage with identical text, so compiled
    // stages are not shared between different programs.
    EXPECT_EQ(ShaderProgram::ShadersCompiled(), compiled + 2);
    EXPECT_NE(uv.ProgramName(), color.ProgramName());
    uv.Release();
    color.Release();
}

TEST_F(ShaderProgramTest, TwoContextsNeverShare)
{
    ShaderProgram inFirst, inSecond;
    ASSERT_TRUE(inFirst.Build(kQuadVertex, kUVFragment));
    const size_t entries = ProgramCache::Instance().Size();
    const uint64_t compiled = ShaderProgram::ShadersCompiled();

    // The new context is the one used for the next Build, so the same texts compile twice more and
    // add a second cache entry.
    auto other = standin::EglContext::Create();
    ASSERT_TRUE(other);
    ASSERT_TRUE(inSecond.Build(kQuadVertex, kUVFragment));
    EXPECT_EQ(ShaderProgram::ShadersCompiled(), compiled + 2);
    EXPECT_EQ(ProgramCache::Instance().Size(), entries + 1);
    EXPECT_EQ(glIsProgram(inSecond.ProgramName()), GL_TRUE);
    inSecond.Release();

    // Returns to the fixture's context, where inFirst's program still lives.
    ASSERT_TRUE(context_->MakeCurrent());
    EXPECT_EQ(glIsProgram(inFirst.ProgramName()), GL_TRUE);
    inFirst.Release();
    // entries was taken after inFirst was built and inSecond's entry is already gone, so removing
    // inFirst's entry leaves one fewer.
    EXPECT_EQ(ProgramCache::Instance().Size(), entries - 1);
}

// A null geometry means no geometry stage is built; prefix is how the single stdout line must
// begin.
struct FailureCase
{
    const char* name;
    const char* vertex;
    const char* geometry;
    const char* fragment;
    const char* prefix;
};

constexpr const char* kBrokenVertex =
    "#version 410 core\nvoid main() { gl_Position = vec4(1.0) }\n";
constexpr const char* kPassGeometry = R"(#version 410 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in vec2 uv[];
out vec2 gUV;
void main()
{
    for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; gUV = uv[i]; EmitVertex(); }
}
)";
constexpr const char* kBrokenGeometry =
    "#version 410 core\nlayout(triangles) in;\nvoid main() { x; }\n";
constexpr const char* kBrokenFragment =
    "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = undeclared; }\n";
// Compiles, but calls a function nobody defines: only the link fails.
constexpr const char* kUnlinkableFragment = R"(#version 410 core
out vec4 fragColor;
vec4 nowhere();
void main() { fragColor = nowhere(); }
)";

// The "link" case expects the fragment prefix: the test requires a link failure to be reported
// under "Fragment Shader error: ".
const FailureCase kFailures[] = {
    {"vertex", kBrokenVertex, nullptr, kUVFragment, "Vertex Shader error: "},
    {"geometry", kQuadVertex, kBrokenGeometry, kUVFragment, "Geometry Shader error: "},
    {"fragment", kQuadVertex, nullptr, kBrokenFragment, "Fragment Shader error: "},
    {"fragment_after_geometry", kQuadVertex, kPassGeometry, kBrokenFragment,
     "Fragment Shader error: "},
    {"link", kQuadVertex, nullptr, kUnlinkableFragment, "Fragment Shader error: "},
};

TEST_F(ShaderProgramTest, FailuresPrintOneLineWithTheStagePrefixAndLeaveNoGLObject)
{
    for (const FailureCase& c : kFailures)
    {
        SCOPED_TRACE(c.name);
        const size_t entries = ProgramCache::Instance().Size();
        ShaderProgram program;
        testing::internal::CaptureStdout();
        const bool built = program.Build(c.vertex, c.geometry, c.fragment);
        const std::string out = testing::internal::GetCapturedStdout();

        EXPECT_FALSE(built);
        EXPECT_EQ(CountLines(out), 1u) << out;
        // rfind(prefix, 0) returns 0 only when out begins with prefix.
        EXPECT_EQ(out.rfind(c.prefix, 0), 0u) << out;
        // The prefix plus the newline are not enough: some GL log text must sit between them.
        EXPECT_GT(out.size(), std::string(c.prefix).size() + 1) << "the GL log is missing";
        EXPECT_EQ(program.ProgramName(), 0u);
        EXPECT_TRUE(LiveShaderAndProgramNames().empty());
        // A failed build must neither add a cache entry nor leave a shader or program name behind.
        EXPECT_EQ(ProgramCache::Instance().Size(), entries);
    }
}

TEST_F(ShaderProgramTest, AGeometryStageTakesPartWhenGiven)
{
    constexpr const char* fragment = R"(#version 410 core
in vec2 gUV;
out vec4 fragColor;
void main() { fragColor = vec4(gUV, 0.25, 1.0); }
)";
    ShaderProgram program;
    ASSERT_TRUE(program.Build(kQuadVertex, kPassGeometry, fragment));
    const auto pixel = DrawPixel(program, [] {});
    // Blue 0.25 comes straight from the fragment text; a red of about 0.5 at the only pixel shows
    // that gUV reached the fragment through the geometry stage.
    EXPECT_FLOAT_EQ(pixel[2], 0.25f);
    EXPECT_NEAR(pixel[0], 0.5f, 1e-4);
    program.Release();
    EXPECT_TRUE(LiveShaderAndProgramNames().empty());
}

TEST_F(ShaderProgramTest, ALinkLogIsCutTo1023Characters)
{
    // The linker names the missing function in its log; a long enough name
    // makes the log longer than the buffer it is fetched into.
    const std::string name = "missing" + std::string(3000, 'x');
    const std::string fragment = "#version 410 core\nout vec4 fragColor;\nvec4 " + name +
                                 "();\nvoid main() { fragColor = " + name + "(); }\n";

    ShaderProgram program;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(program.Build(kQuadVertex, fragment.c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.rfind("Fragment Shader error: ", 0), 0u);
    EXPECT_EQ(CountLines(out), 1u);
    // Expected length is the prefix, then 1023 log characters, then the newline; the
    // 3000-character name makes sure the log is longer than that.
    EXPECT_EQ(out.size(), std::string("Fragment Shader error: ").size() + 1023 + 1);
}

TEST_F(ShaderProgramTest, MissingTextsAnswerFalseAndKeepTheProgramBuiltBefore)
{
    ShaderProgram program;
    ASSERT_TRUE(program.Build(kQuadVertex, kUVFragment));
    const GLuint built = program.ProgramName();
    const struct
    {
        const char* vertex;
        const char* fragment;
    } missing[] = {
        {"", kUVFragment}, {nullptr, kUVFragment}, {kQuadVertex, ""}, {kQuadVertex, nullptr}};
    for (const auto& m : missing)
    {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(program.Build(m.vertex, m.fragment));
        // Missing texts fail without printing anything, unlike compile or link errors.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(program.ProgramName(), built);
        // A failed rebuild keeps the earlier program, both as this object's name and alive in GL.
        EXPECT_EQ(glIsProgram(built), GL_TRUE);
    }
    program.Release();
}

TEST_F(ShaderProgramTest, UniformsSetByNameReachTheGPU)
{
    constexpr const char* fragment = R"(#version 410 core
uniform float f;
uniform vec2 v2;
uniform vec3 v3;
uniform vec4 v4;
uniform int i;
out vec4 fragColor;
void main() { fragColor = vec4(f + v2.y, v3.z + v4.w, float(i), v2.x + v3.x + v4.x); }
)";
    ShaderProgram program;
    ASSERT_TRUE(program.Build(kQuadVertex, fragment));
    const auto pixel = DrawPixel(program,
                                 [&]
                                 {
                                     program.SetFloat("f", 1.0f);
                                     program.SetVec2("v2", 10.0f, 2.0f);
                                     program.SetVec3("v3", 20.0f, 0.0f, 3.0f);
                                     program.SetVec4("v4", 30.0f, 0.0f, 0.0f, 4.0f);
                                     program.SetInt("i", 7);
                                     // A name the shader never declares must be ignored without
                                     // raising a GL error, which is checked right after the draw.
                                     program.SetFloat("notDeclared", 99.0f);
                                 });
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Traced: f+v2.y = 1+2 = 3; v3.z+v4.w = 3+4 = 7; i = 7; v2.x+v3.x+v4.x = 10+20+30 = 60.
    EXPECT_EQ(pixel, (std::array<float, 4>{3.0f, 7.0f, 7.0f, 60.0f}));
    EXPECT_EQ(program.UniformLocation("notDeclared"), -1);
    program.Release();
}

TEST_F(ShaderProgramTest, RebuildingForgetsTheOldLocations)
{
    // The eight-element pad array ahead of color is there to move color to a different location
    // than kColorFragment gives it.
    constexpr const char* padded = R"(#version 410 core
uniform vec4 pad[8];
uniform vec4 color;
out vec4 fragColor;
void main() { fragColor = color + pad[7]; }
)";
    ShaderProgram program;
    ASSERT_TRUE(program.Build(kQuadVertex, padded));
    const GLint oldLocation = program.UniformLocation("color");
    ASSERT_TRUE(program.Build(kQuadVertex, kColorFragment));
    ASSERT_NE(glGetUniformLocation(program.ProgramName(), "color"), oldLocation)
        << "the two programs must place color differently for this test to mean anything";
    // After a rebuild, UniformLocation must give the new program's location, not a stored one from
    // the old build.
    EXPECT_EQ(program.UniformLocation("color"),
              glGetUniformLocation(program.ProgramName(), "color"));
    const auto pixel = DrawPixel(program, [&] { program.SetVec4("color", 0.5f, 1, 0, 1); });
    EXPECT_EQ(pixel, (std::array<float, 4>{0.5f, 1, 0, 1}));
    program.Release();
}

TEST_F(ShaderProgramTest, ANullUniformNameIsALogicError)
{
    ShaderProgram program;
    ASSERT_TRUE(program.Build(kQuadVertex, kColorFragment));
    // A null name throws std::logic_error rather than reaching GL.
    EXPECT_THROW(program.UniformLocation(nullptr), std::logic_error);
    program.Release();
}

TEST_F(ShaderProgramTest, AMovedProgramKeepsItsHold)
{
    std::vector<ShaderProgram> programs;
    for (int i = 0; i < 8; ++i) // grows the vector, moving the earlier ones
    {
        programs.emplace_back();
        ASSERT_TRUE(programs.back().Build(kQuadVertex, kUVFragment));
    }
    // All eight builds share one program, and each object, moved or not, must still count as
    // exactly one holder.
    const GLuint shared = programs.front().ProgramName();
    for (size_t i = 0; i + 1 < programs.size(); ++i)
    {
        programs[i].Release();
        // Releasing every holder but the last must leave the shared program alive.
        EXPECT_EQ(glIsProgram(shared), GL_TRUE);
    }
    programs.back().Release();
    EXPECT_EQ(glIsProgram(shared), GL_FALSE);
}

// Hosts may render layers in several contexts on several threads; they meet
// only in the cache.
TEST_F(ShaderProgramTest, ContextsOnOtherThreadsBuildAndReleaseConcurrently)
{
    // Each worker makes its own context on its own thread and runs 20 rounds of two builds and two
    // releases.
    const size_t entries = ProgramCache::Instance().Size();
    std::atomic<int> failures{0};
    auto worker = [&]
    {
        auto context = standin::EglContext::Create();
        if (!context)
        {
            ++failures;
            return;
        }
        for (int i = 0; i < 20; ++i)
        {
            ShaderProgram a, b;
            const bool built =
                a.Build(kQuadVertex, kUVFragment) && b.Build(kQuadVertex, kUVFragment);
            // Within one thread's context, both builds must share one program name.
            if (!built || a.ProgramName() != b.ProgramName()) ++failures;
            a.Release();
            // After a is released, b's hold alone must keep the program alive.
            if (glIsProgram(b.ProgramName()) != GL_TRUE) ++failures;
            b.Release();
        }
    };
    std::thread first(worker), second(worker);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    // Once both threads finish, every entry they added must be gone.
    EXPECT_EQ(ProgramCache::Instance().Size(), entries);
}

TEST_F(ShaderProgramTest, ReleasingWhatWasNeverBuiltIsHarmless)
{
    ShaderProgram program;
    // Two releases of a program that was never built must be no-ops that leave the name 0 and
    // raise no GL error.
    program.Release();
    program.Release();
    EXPECT_EQ(program.ProgramName(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
