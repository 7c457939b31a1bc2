// The text edits of the engine's shader assembly, as one table.
#include "engine/ShaderAssembly.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// One table row holds the label printed when the row fails, the edit to run, the input text and
// the exact text the edit must return.
struct Case
{
    const char* rule;
    std::function<std::string(const std::string&)> op;
    const char* in;
    const char* out;
};

// Thin wrappers give each engine edit a one-argument form so a table row can hold it in its
// std::function. Pow fixes the name pair to pow and fxPow.
std::string Pow(const std::string& s)
{
    return nuvfx::ReplaceCall(s, "pow", "fxPow");
}
std::string Safe(const std::string& s)
{
    return nuvfx::MakeSafeMath(s);
}
std::string MainEdit(const std::string& s)
{
    return nuvfx::EditMainCode(s);
}
std::string PassEdit(const std::string& s)
{
    return nuvfx::EditPassCode(s);
}

TEST(ShaderTextOps, Table)
{
    // ReplaceCall changes a name only when it is a whole word followed, after spaces or tabs, by
    // an opening parenthesis. A newline breaks the match, and an fxPow that is already rewritten
    // is left alone. MakeSafeMath and the main edit work on plain text, so comments and longer
    // identifiers change too.
    const Case cases[] = {
        // ReplaceCall: whole word, then a parenthesis after optional blanks and tabs.
        {"a call", Pow, "pow(a,b)", "fxPow(a,b)"},
        {"blanks before the parenthesis", Pow, "pow  (a,b)", "fxPow  (a,b)"},
        {"a tab before the parenthesis", Pow, "x=pow\t(a,b)", "x=fxPow\t(a,b)"},
        {"already safe", Pow, "fxPow(a,b)", "fxPow(a,b)"},
        {"longer name", Pow, "powf(a)", "powf(a)"},
        {"name inside a word", Pow, "mypow(a)", "mypow(a)"},
        {"digit before", Pow, "x2pow(a)", "x2pow(a)"},
        {"underscore before", Pow, "_pow(a)", "_pow(a)"},
        {"member access", Pow, "v.pow(a)", "v.pow(a)"},
        {"not followed by a call", Pow, "float pow = 1.0; pow;", "float pow = 1.0; pow;"},
        {"at the very end", Pow, "x + pow", "x + pow"},
        {"newline before the parenthesis", Pow, "pow\n(a)", "pow\n(a)"},
        {"nested calls", Pow, "pow(pow(a,b),c)", "fxPow(fxPow(a,b),c)"},
        {"operators around", Pow, "1.0-pow(a,2.0)*(pow (b,c))", "1.0-fxPow(a,2.0)*(fxPow (b,c))"},
        {"start of the text", Pow, "pow(a)+x", "fxPow(a)+x"},
        {"empty name changes nothing",
         [](const std::string& s) { return nuvfx::ReplaceCall(s, "", "x"); }, "pow(a)", "pow(a)"},
        // MakeSafeMath: the seven rows in order.
        {"log2 before log", Safe, "log2(x) + log(y)", "fxLog2(x) + fxLog(y)"},
        {"inversesqrt stays", Safe, "inversesqrt(x) + sqrt(y)", "inversesqrt(x) + fxSqrt(y)"},
        {"all seven", Safe,
         "smoothstep(a,b,x) normalize(v) sqrt(x) pow(a,b) atan(y,x) log2(x) log(x)",
         "fxSmoothstep(a,b,x) fxNormalize(v) fxSqrt(x) fxPow(a,b) fxAtan(y,x) fxLog2(x) fxLog(x)"},
        {"safe names untouched", Safe, "fxSmoothstep(a,b,x) fxLog2(x) fxAtan(y)",
         "fxSmoothstep(a,b,x) fxLog2(x) fxAtan(y)"},
        {"other built-ins untouched", Safe, "exp(x) exp2(x) atanh(x) length(v) logistic(x)",
         "exp(x) exp2(x) atanh(x) length(v) logistic(x)"},
        {"in a comment too", Safe, "// pow(a) here", "// fxPow(a) here"},
        // The main program's edits of the effect code.
        {"first main only", MainEdit, "void main() {}\nvoid main() {}",
         "void fxMainNuv() {}\nvoid main() {}"},
        {"main written with a blank", MainEdit, "void main () {}", "void main () {}"},
        {"i_uv becomes fxUV", MainEdit, "texture(t, i_uv)", "texture(t, fxUV)"},
        {"i_uv inside a longer word", MainEdit, "vec2 i_uvScaled = i_uv;",
         "vec2 fxUVScaled = fxUV;"},
        {"ti_uv too (plain substring)", MainEdit, "ti_uv", "tfxUV"},
        {"i_uv twice in a row", MainEdit, "i_uvi_uv", "fxUVfxUV"},
        // The pre-pass and state programs: only main is renamed.
        {"pass code keeps i_uv", PassEdit, "void main() { vec2 i_uvScaled = i_uv; }",
         "void fxUnusedMainNuv() { vec2 i_uvScaled = i_uv; }"},
        {"pass code: first main only", PassEdit, "void main() {} void main() {}",
         "void fxUnusedMainNuv() {} void main() {}"},
    };
    // Every row runs before the test reports, so all failing rules show at once, each tagged with
    // its label.
    for (const Case& c : cases) EXPECT_EQ(c.op(c.in), c.out) << c.rule;
}

TEST(ShaderTextOps, GenericInertiaLooksForBodyVelThenInertia)
{
    // Each row pairs effect code with whether the engine should add its generic inertia. Any
    // occurrence of bodyVel or inertia, even inside a comment, switches it off. The search is case
    // sensitive, so Inertia and BODYVEL leave it on.
    const struct
    {
        const char* code;
        bool generic;
    } cases[] = {
        {"void main() { fragColor = srcPM(i_uv); }", true},
        {"vec2 d = inertiaD(uv);", false},
        {"// bodyVel is not used here\nvoid main() {}", false},
        {"float x = Inertia;", true}, // capital I does not count
        {"vec2 v = bodyVelP(uv);", false},
        {"BODYVEL", true},
    };
    for (const auto& c : cases) EXPECT_EQ(nuvfx::WantsGenericInertia(c.code), c.generic) << c.code;
}

TEST(ShaderTextOps, DefinesAreFourLinesWithoutAFinalNewline)
{
    // A default TemplateSwitches has all four switches off. The brace list below sets them in the
    // order the defines appear, so its second value maps to FX_MAKE_3D.
    nuvfx::TemplateSwitches s;
    EXPECT_EQ(nuvfx::EngineDefines(s), "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n"
                                       "#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0");
    s = {true, false, true, true};
    EXPECT_EQ(nuvfx::EngineDefines(s), "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n"
                                       "#define FX_MOTION_REVEAL 1\n#define FX_BRAND 1");
}

TEST(ShaderTextOps, MainTextOrderAndRewrite)
{
    const std::string code = "void main() { fragColor = pow(srcPM(i_uv), vec4(1.0)); }";
    // With all four switches on, the assembled main text must start with the defines and hold each
    // block once, in the order checked below.
    const std::string text = nuvfx::AssembleMainText(code, {true, true, true, true});
    // Defines, then the template header, then the safe maths block with its
    // built-in calls, then the rewritten library, effect and template main.
    const size_t defines = text.find("#define FX_BRAND 1");
    const size_t header = text.find("uniform float fxInertiaPre;");
    const size_t safe =
        text.find("float fxPow(float x, float y) { return pow(max(x, 1e-30), y); }");
    const size_t library = text.find(
        "// ---------------------------------------------------------------- NuvFX common");
    const size_t effect =
        text.find("void fxMainNuv() { fragColor = fxPow(srcPM(fxUV), vec4(1.0)); }");
    const size_t main = text.find("void main()");
    // rfind with a start position of 0 can only match at the beginning, so this checks that the
    // text starts with the exact define block.
    EXPECT_EQ(text.rfind(nuvfx::EngineDefines({true, true, true, true}), 0), 0u);
    ASSERT_NE(header, std::string::npos);
    ASSERT_NE(safe, std::string::npos);
    ASSERT_NE(library, std::string::npos);
    ASSERT_NE(effect, std::string::npos);
    ASSERT_NE(main, std::string::npos);
    EXPECT_LT(defines, header);
    EXPECT_LT(header, safe);
    EXPECT_LT(safe, library);
    EXPECT_LT(library, effect);
    EXPECT_LT(effect, main);
    // A second void main() after the template's one would mean the effect's own main was not
    // renamed to fxMainNuv.
    EXPECT_EQ(text.find("void main()", main + 1), std::string::npos);
    // The library's own calls are rewritten too.
    EXPECT_NE(text.find("fxSmoothstep(Luma_Key - 0.04"), std::string::npos);

    // The pre-pass and state texts start with their own define and keep the effect code with main
    // renamed and i_uv unchanged. They still apply the safe maths and call the pass function on
    // the normalised coordinate.
    const std::string pre = nuvfx::AssemblePreText(code);
    EXPECT_EQ(pre.rfind("#define FX_PRE 1\n", 0), 0u);
    EXPECT_NE(pre.find("void fxUnusedMainNuv() { fragColor = fxPow(srcPM(i_uv), vec4(1.0)); }"),
              std::string::npos);
    EXPECT_NE(pre.find("fxPre( i_uv / maxUV )"), std::string::npos);
    // The pre-pass output is clamped to a range that is symmetric around zero.
    EXPECT_NE(pre.find("vec4( -65000.0 ), vec4( 65000.0 )"), std::string::npos);
    const std::string state = nuvfx::AssembleStateText(code);
    EXPECT_EQ(state.rfind("#define FX_STATE 1\n", 0), 0u);
    EXPECT_NE(state.find("fxState( i_uv / maxUV )"), std::string::npos);
    // Memory values have a floor of 0, so a negative answer from fxState is stored as 0.
    EXPECT_NE(state.find("vec4( 0.0 ), vec4( 65000.0 )"), std::string::npos);
}

} // namespace
