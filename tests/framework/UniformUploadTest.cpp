// The parameter and standard uniforms the plug-in base sends to a program
// built like its main one, read back from GL: the colour-group rule, booleans,
// text parameters, and a program rebuilt with other locations.

#include "FrameHelpers.h"
#include "FrameworkTestEnv.h"
#include "framework/ParamBool.h"
#include "framework/ParamRange.h"
#include "framework/ParamText.h"
#include "gl/ScopedShaderBinding.h"

#include <string>
#include <vector>

namespace
{

// Uses every uniform, so the compiler keeps them all.
constexpr const char* kAllUniforms = R"GLSL(
void main()
{
    fragColor = vec4(Level + Tint.r + Tint.g + Tint.b + float(On) + Caption, Paint.rgb)
              + Paint.a + time + deltaTime + float(frame) + resolution.x + bpm + phase;
}
)GLSL";

// Fewer uniforms, used in another order: other locations.
constexpr const char* kSome = R"GLSL(
void main()
{
    fragColor = float(On) * Paint + vec4(resolution, 0.0, 0.0);
}
)GLSL";

struct Rig
{
    fwtest::TestEffect plugin;
    ffglex::ShaderProgram program;

    Rig()
    {
        plugin.AddParam(ffglqs::ParamRange::Create("Level", 0.7f, {0.0f, 1.0f}));
        plugin.AddRGBColorParam("Tint");
        plugin.AddHueColorParam("Paint");
        plugin.AddParam(ffglqs::ParamBool::Create("On"));
        plugin.AddParam(ffglqs::ParamText::Create("Caption", "hello"));
        const float values[] = {0.7f, 0.1f, 0.2f, 0.3f, 1.0f, 1.0f, 1.0f, 0.5f, 0.3f};
        for (unsigned i = 0; i < 9; ++i) plugin.SetFloatParameter(i, values[i]);
        plugin.SetFragmentShader(kAllUniforms);
        const FFGLViewportStruct viewport{0, 0, 32, 16};
        EXPECT_EQ(plugin.InitGL(&viewport), FF_SUCCESS);
    }
    ~Rig()
    {
        program.Release();
        plugin.DeInitGL();
    }

    std::vector<float> Read(const char* name, int count)
    {
        std::vector<float> v(4, -1.0f);
        const GLint location = glGetUniformLocation(program.ProgramName(), name);
        EXPECT_GE(location, 0) << name;
        if (location >= 0) glGetUniformfv(program.ProgramName(), location, v.data());
        v.resize(count);
        return v;
    }
    void Send()
    {
        glUseProgram(program.ProgramName());
        plugin.SendUniforms(program);
        glUseProgram(0);
    }
};

class UniformUpload : public fwtest::GLTest
{
};

TEST_F(UniformUpload, ParametersAndGroupsArriveByTheGroupingRule)
{
    Rig rig;
    ASSERT_TRUE(rig.program.Build(rig.plugin.VertexShader(), rig.plugin.AssembleFragmentShader()));
    rig.plugin.SetBeatInfo(128.0f, 0.25f); // as the host's beat call hands them over
    rig.Send();
    struct Case
    {
        const char* name;
        std::vector<float> want;
    };
    const Case cases[] = {
        {"Level", {0.7f}},
        {"Tint", {0.1f, 0.2f, 0.3f}},
        {"Paint", {1.0f, 0.0f, 0.0f, 0.5f}}, // hue 1.0 is hue 0.0
        {"On", {1.0f}},                      // 0.3 is on
        {"Caption", {0.0f}},                 // a text parameter sends its float value
        {"resolution", {32.0f, 16.0f}},
        {"bpm", {128.0f}},
        {"phase", {0.25f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> got = rig.Read(c.name, static_cast<int>(c.want.size()));
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]);
    }
}

TEST_F(UniformUpload, ARebuiltProgramGetsItsOwnLocations)
{
    Rig rig;
    ASSERT_TRUE(rig.program.Build(rig.plugin.VertexShader(), rig.plugin.AssembleFragmentShader()));
    rig.Send();
    rig.plugin.SetFragmentShader(kSome);
    ASSERT_TRUE(rig.program.Build(rig.plugin.VertexShader(), rig.plugin.AssembleFragmentShader()));
    rig.plugin.SetFloatParameter(8, 0.0f); // On off
    rig.Send();
    EXPECT_FLOAT_EQ(rig.Read("On", 1)[0], 0.0f);
    const std::vector<float> paint = rig.Read("Paint", 4);
    EXPECT_FLOAT_EQ(paint[0], 1.0f);
    EXPECT_FLOAT_EQ(paint[3], 0.5f);
    EXPECT_FLOAT_EQ(rig.Read("resolution", 2)[1], 16.0f);
}

// A plug-in that defers its main program and usually draws with another
// program built like it, as the engine does with its main-program variants.
class Deferring : public fwtest::TestEffect
{
public:
    Deferring() { DeferMainProgram(); }
    ffglex::ShaderProgram other;
    GLint programAtRender = -1;
    FFResult Render(ProcessOpenGLStruct*) override
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &programAtRender);
        ffglex::ScopedShaderBinding use(other.ProgramName());
        SendUniforms(other);
        quad.Draw();
        return FF_SUCCESS;
    }
};

TEST_F(UniformUpload, ADeferredMainProgramIsBuiltOnNeedAndNeitherBoundNorSent)
{
    Deferring plugin;
    plugin.AddParam(ffglqs::ParamRange::Create("Level", 0.7f, {0.0f, 1.0f}));
    plugin.SetFragmentShader(kAllUniforms);
    plugin.AddRGBColorParam("Tint");
    plugin.AddHueColorParam("Paint");
    plugin.AddParam(ffglqs::ParamBool::Create("On"));
    plugin.AddParam(ffglqs::ParamText::Create("Caption", "hello"));
    const FFGLViewportStruct viewport{0, 0, 32, 16};
    ASSERT_EQ(plugin.InitGL(&viewport), FF_SUCCESS);
    EXPECT_FALSE(plugin.Program().IsBuilt()) << "InitGL builds no main program";
    // Other text than the main one, or the cache would hand out one GL program.
    ASSERT_TRUE(
        plugin.other.Build(plugin.VertexShader(), plugin.AssembleFragmentShader() + "// other\n"));
    ASSERT_TRUE(plugin.BuildMainProgram());
    const GLuint main = plugin.Program().ProgramName();
    ASSERT_NE(main, 0u);

    auto target = standin::HostTarget::Create(32, 16);
    glUseProgram(0);
    ASSERT_EQ(fwtest::RunFrame(plugin, *target, {}), FF_SUCCESS);
    EXPECT_EQ(plugin.programAtRender, 0) << "the host's program is still in use";
    GLfloat level = -1.0f;
    glGetUniformfv(plugin.other.ProgramName(),
                   glGetUniformLocation(plugin.other.ProgramName(), "Level"), &level);
    EXPECT_FLOAT_EQ(level, 0.7f) << "the program that draws gets the uniforms";
    glGetUniformfv(main, glGetUniformLocation(main, "Level"), &level);
    EXPECT_FLOAT_EQ(level, 0.0f) << "the main program, not drawing, gets none";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    plugin.other.Release();
    plugin.DeInitGL();
    EXPECT_FALSE(plugin.Program().IsBuilt());
}

} // namespace
