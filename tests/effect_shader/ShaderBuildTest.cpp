// The effect's code, wrapped the way the engine wraps it, must build on a real
// GL 4.1 core context and pass the reference GLSL front end: a text that only
// one driver accepts would fail on a host's machine.

#include "EffectPrograms.h"
#include "tests/support/Pictures.h"

#include "effect/BrindlecastShader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

struct NamedText
{
    const char* name;
    std::string (*make)();
};

const NamedText kPrograms[] = {
    {"main", &effect_test::MainProgramText},
    {"pre", &effect_test::PrePassProgramText},
};

TEST(EffectShaderText, KeepsTheLayoutTheEngineRelieson)
{
    const std::string code = brindlecast::kShaderCode;
    const size_t open = code.find(
        "// ---------------------------------------------------------------- Osko helpers\n");
    const size_t close = code.find(
        "// ---------------------------------------------------------------- end Osko helpers\n");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    EXPECT_LT(open, close);
    // The sections follow each other in this order.
    const char* const kOrder[] = {
        "#define SETUP",     "vec3 blurR(",     "vec4 finish(",       "const int FONT57[322]",
        "float glyph57(",    "float sdCursor(", "vec2 cellFlowDir(",  "vec4 fxPre(",
        "vec4 cursorLayer(", "vec3 palQ(",      "vec4 windowsLayer(", "vec4 dragLayer(",
        "void main()"};
    size_t last = 0;
    for (const char* marker : kOrder)
    {
        const size_t at = code.find(marker);
        ASSERT_NE(at, std::string::npos) << marker;
        EXPECT_GT(at, last) << marker;
        last = at;
    }
    EXPECT_LT(code.find("vec4 finish("), close);
    // Exactly one entry point, spelled the way the engine looks for it.
    EXPECT_EQ(code.find("void main()", code.find("void main()") + 1), std::string::npos);
    // The engine moves the look with the body only because the code never names
    // the body-motion functions, comments included; Studio 3D, motion reveal and
    // the brand overlay are on.
    EXPECT_EQ(effect_test::MainDefines(), "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n"
                                          "#define FX_MOTION_REVEAL 1\n#define FX_BRAND 1");
}

TEST(EffectShaderText, BuildsOnACoreContext)
{
    std::string error;
    auto ctx = glprobe::OpenContext(&error);
    ASSERT_TRUE(ctx) << error;
    for (const auto& p : kPrograms)
    {
        std::string log;
        GLuint program = probe::BuildProgram(effect_test::EffectVertexText(), p.make(), &log);
        EXPECT_NE(program, 0u) << p.name << ": " << log;
        if (program) glDeleteProgram(program);
    }
}

#ifdef NUV_GLSLANG_VALIDATOR
TEST(EffectShaderText, PassesTheReferenceFrontEnd)
{
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("nuv_effect_shader_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    for (const auto& p : kPrograms)
    {
        const auto path = dir / (std::string(p.name) + ".frag");
        std::ofstream(path) << p.make();
        const auto logPath = dir / (std::string(p.name) + ".log");
        const std::string command = std::string("\"") + NUV_GLSLANG_VALIDATOR + "\" \"" +
                                    path.string() + "\" > \"" + logPath.string() + "\" 2>&1";
        const int rc = std::system(command.c_str());
        std::ifstream logFile(logPath);
        const std::string log((std::istreambuf_iterator<char>(logFile)),
                              std::istreambuf_iterator<char>());
        EXPECT_EQ(rc, 0) << p.name << ":\n" << log;
    }
    std::filesystem::remove_all(dir);
}
#endif

} // namespace
