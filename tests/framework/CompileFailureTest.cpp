// A plug-in whose shader does not compile: instantiation fails cleanly, one
// diagnostic line is printed, and no GL object is left in the host's context.
// Driven through the dispatcher in process, like a host would.

#include "FrameworkTestEnv.h"

#include "host/PlugMain.h"
#include "host/PluginDescription.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

#include <GL/glew.h>

namespace
{

std::string g_fragmentCode = fwtest::kCopyShader;

// The plug-in this test program registers; its code is chosen by the test.
class Configurable : public ffglqs::Effect
{
public:
    Configurable() { SetFragmentShader(g_fragmentCode); }
};

PluginRegistration<Configurable> registration({"TCF1", "Configurable", "", "", 1, 0});

std::unique_ptr<standin::Module> InProcessModule()
{
    return standin::Module::FromEntryPoints(&nuvhost::PlugMain, &nuvhost::StoreLogCallback);
}

class CompileFailure : public fwtest::GLTest
{
};

TEST_F(CompileFailure, InstantiationFailsWithOneLineAndLeavesNoGLObject)
{
    // A context of its own, so every GL name in it is the plug-in's.
    std::string error;
    auto context = standin::EglContext::Create({}, &error);
    ASSERT_TRUE(context) << error;

    auto module = InProcessModule();
    g_fragmentCode = "void main() { fragColor = notDeclaredAnywhere; }\n";
    testing::internal::CaptureStdout();
    std::uint64_t result = 0;
    auto instance = standin::Instance::Create(*module, {0, 0, 8, 8}, &result);
    const std::string output = testing::internal::GetCapturedStdout();
    g_fragmentCode = fwtest::kCopyShader;

    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(result, standin::kFail);
    EXPECT_EQ(output.rfind("Fragment Shader error: ", 0), 0u) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    for (GLuint name = 1; name < 64; ++name)
    {
        EXPECT_FALSE(glIsShader(name)) << "shader " << name;
        EXPECT_FALSE(glIsProgram(name)) << "program " << name;
        EXPECT_FALSE(glIsBuffer(name)) << "buffer " << name;
        EXPECT_FALSE(glIsVertexArray(name)) << "vertex array " << name;
    }

    // The same module instantiates once the code compiles.
    auto working = standin::Instance::Create(*module, {0, 0, 8, 8});
    EXPECT_NE(working, nullptr);
    working.reset();
    context.reset();
    ASSERT_TRUE(fwtest::Context()->MakeCurrent());
}

TEST_F(CompileFailure, ASecondInstanceInTheSameContextCompilesNothing)
{
    auto module = InProcessModule();
    g_fragmentCode = std::string("// second instance\n") + fwtest::kCopyShader;
    auto first = standin::Instance::Create(*module, {0, 0, 8, 8});
    ASSERT_NE(first, nullptr);
    const auto compiled = ffglex::ShaderProgram::ShadersCompiled();
    auto second = standin::Instance::Create(*module, {0, 0, 8, 8});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ffglex::ShaderProgram::ShadersCompiled(), compiled);
    g_fragmentCode = fwtest::kCopyShader;
}

} // namespace
