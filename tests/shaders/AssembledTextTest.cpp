// Every assembled program text builds: on llvmpipe in a real program, and with
// glslangValidator as GLSL 4.10 core (a second, independent front-end).
#include "engine/ShaderAssembly.h"
#include "tests/support/EngineText.h"
#include "tests/support/ProbeRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{

// An effect that uses a bit of everything the library offers, with a pre-pass
// and a memory pass, written as effect authors write: plain built-in names,
// its own main(), i_uv, and a name that merely contains i_uv.
constexpr const char* kRichEffect = R"GLSL(

vec4 fxPre(vec2 uv)
{
    vec2 P = toP(uv);
    float n = fbm2(P * 6.0 + beatClock) + 0.2 * snoise(vec3(P * 3.0, time));
    return vec4(normalize(vec2(n, 1.0 - n)), n, 1.0);
}

vec4 fxState(vec2 uv)
{
    vec4 prev = stateCell(uv) * pow(0.9, 60.0 * stateDt);
    return max(prev, vec4(field(uv).r));
}

void main()
{
    vec2 i_uvScaled = i_uv * 0.5;
    vec2 uv = i_uv / maxUV;
    vec3 col = srcRGB(uv);
    float m = maskAt(uv) * smoothstep(0.1, 0.4, field(uv).g);
    vec4 pre = preAt(uv) + preCell(uv) * 0.0;
    float a = atan(pre.y, pre.x) + log(1.0 + Glow) + log2(2.0 + pre.z) + sqrt(pre.z);
    col = vol3D(grad4(fract(a / TAU), col, hex(0xFF8800), vec3(hash21(i_uvScaled)), vec3(1.0)), uv, 0.5);
    vec4 hud = vec4(0.0);
    hudOver(col, m, hud);
    vec4 echo = echoAt(echoCount - 1, uv) * echoAge.x;
    fragColor = safePM(over(outPM(col, m), echo * 0.0 + motionAt(uv) * 0.0 + rimTube3(uv, Glow, col, col, vec3(1.0), 0.5, 0.0, 0.3)));
    fragColor.rg += brandLogoBeside(toP(uv), vec2(0.2), 0.05).rg * float(stateIter) * inversesqrt(4.0);
    fragColor.b += brandLB(0, toP(uv), vec2(0.1), 0.05, 0.5) + brandRB(1, toP(uv), vec2(0.9), 0.05, 0.5) + brandC(2, toP(uv), vec2(0.5), 0.05) + brandLogoGap(0.05) + length(vol3DPM(fragColor, uv, 0.3)) * 0.0 + length(bodyVelP(uv) + inertiaP(uv)) * 0.0 + luma(col) * PX();
}
)GLSL";

// The smallest effect: no pre-pass or state functions needed for the main text.
constexpr const char* kMinimalEffect = R"GLSL(
void main() { fragColor = safePM(srcPM(i_uv / maxUV)); }
)GLSL";

// The engine's parameters as the plug-in base declares them for a given set-up.
std::vector<std::string> ParamsFor(const nuvfx::TemplateSwitches& s)
{
    // Glow is always first and the ten names in the closing loop always follow. Only motionReveal
    // and make3D change the list, so genericInertia and brand give the same uniforms as the set-up
    // without them.
    std::vector<std::string> p = {"Glow"};
    if (s.motionReveal)
        for (const char* n : {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"})
            p.push_back(n);
    if (s.make3D) p.push_back("Studio_3D");
    for (const char* n : {"Debris", "Collide", "Ground", "Material", "Edge_Smooth", "Inertia",
                          "Scope", "Mask_Source", "Luma_Key", "Render_Scale"})
        p.push_back(n);
    return p;
}

// A fragment text ready to build: name labels every failure message, and fragment is the whole
// source, with header, parameter uniforms and assembled engine text in that order.
struct Program
{
    std::string name;
    std::string fragment;
};

std::vector<Program> AllPrograms()
{
    std::vector<Program> out;
    // Each bit of the counter is one switch, so 0..15 builds every combination once. For example,
    // bits = 6 (binary 0110) sets make3D and motionReveal and clears genericInertia and brand.
    for (int bits = 0; bits < 16; ++bits)
    {
        nuvfx::TemplateSwitches s;
        s.genericInertia = bits & 1;
        s.make3D = bits & 2;
        s.motionReveal = bits & 4;
        s.brand = bits & 8;
        // The header is rebuilt for each combination because ParamsFor declares Motion_* and
        // Studio_3D only for some switches.
        const std::string head = probe::FragmentHeader() + probe::FloatUniforms(ParamsFor(s));
        out.push_back(
            {"main_rich_" + std::to_string(bits), head + nuvfx::AssembleMainText(kRichEffect, s)});
        out.push_back({"main_minimal_" + std::to_string(bits),
                       head + nuvfx::AssembleMainText(kMinimalEffect, s)});
    }
    // The pre-pass and state texts take no switches, so they are built once, against the
    // parameters of a value-initialised switch set.
    const std::string head = probe::FragmentHeader() + probe::FloatUniforms(ParamsFor({}));
    // Only the rich effect is used for these two, since the minimal effect defines neither fxPre
    // nor fxState. That gives 16 × 2 + 2 = 34 programs in all.
    out.push_back({"pre_rich", head + nuvfx::AssemblePreText(kRichEffect)});
    out.push_back({"state_rich", head + nuvfx::AssembleStateText(kRichEffect)});
    return out;
}

TEST(AssembledText, EveryProgramCompilesAndLinksOnTheGpu)
{
    std::string error;
    // Without a context nothing below can run, so a failed Create stops the test and prints the
    // reason it wrote to error.
    auto rig = probe::ProbeRig::Create(&error);
    ASSERT_TRUE(rig) << error;
    for (const Program& p : AllPrograms())
    {
        std::string log;
        // A zero id means the fragment failed to compile or the pair failed to link, and log then
        // holds the driver's message.
        const GLuint program = probe::ProbeRig::Link(probe::EffectVertex(), p.fragment, &log);
        EXPECT_NE(program, 0u) << p.name << ":\n" << log;
        // Each program is deleted once it has been checked, so the 34 programs never pile up in
        // the one context.
        if (program) glDeleteProgram(program);
    }
}

// Runs a shell command through popen and returns all it wrote to the pipe, storing pclose's wait
// status in status. If popen fails, status is -1 and the output is empty.
std::string RunCommand(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        *status = -1;
        return output;
    }
    // fread returns 0 only at end of stream or on error, which ends the read loop.
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}

TEST(AssembledText, EveryProgramPassesGlslangAsGlsl410Core)
{
#ifndef NUV_GLSLANG_VALIDATOR
    // The validator's path is fixed when the build is configured, so without it this test is
    // skipped, not failed.
    GTEST_SKIP() << "glslangValidator was not found when the build was configured";
#else
    namespace fs = std::filesystem;
    // Every run rewrites the same file names in this directory.
    const fs::path dir = fs::path(::testing::TempDir()) / "nuv_shader_texts";
    fs::create_directories(dir);
    const fs::path vert = dir / "effect.vert";
    // The vertex text is written once and passed with every fragment, because -l needs both
    // stages.
    std::ofstream(vert) << probe::EffectVertex();
    for (const Program& p : AllPrograms())
    {
        const fs::path frag = dir / (p.name + ".frag");
        std::ofstream(frag) << p.fragment;
        // -l links the two stages, as the GL program does.
        int status = 0;
        // Each path is wrapped in single quotes so that spaces survive the shell. stderr is merged
        // into the captured text so a failure prints the validator's diagnostics.
        const std::string out = RunCommand(std::string("'") + NUV_GLSLANG_VALIDATOR + "' -l '" +
                                               vert.string() + "' '" + frag.string() + "' 2>&1",
                                           &status);
        // A non-zero status covers failed compiles, failed links and a validator that could not be
        // run.
        EXPECT_EQ(status, 0) << p.name << ":\n" << out;
        // The validator's verdict applies to GLSL 4.10 core only if the program text declares that
        // version itself.
        EXPECT_NE(p.fragment.find("#version 410 core"), std::string::npos);
    }
#endif
}

} // namespace
