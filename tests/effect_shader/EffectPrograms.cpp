#include "EffectPrograms.h"

#include "effect/BrindlecastParams.h"
#include "effect/BrindlecastShader.h"
#include "shaders/CommonLibrary.h"
#include "shaders/MainTemplate.h"
#include "shaders/PassWrappers.h"
#include "shaders/SafeMath.h"

namespace effect_test
{

const char* const kEffectVertex = R"GLSL(
		#version 410 core
		uniform vec2 maxUV;

		layout( location = 0 ) in vec4 vPosition;
		layout( location = 1 ) in vec2 vUV;

		out vec2 i_uv;

		void main()
		{
			gl_Position = vPosition;
			i_uv = vUV * maxUV;
		}
	)GLSL";

namespace
{

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_';
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string ReplaceFirst(std::string text, std::string_view from, std::string_view to)
{
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Brand layer and engine parameters behind the effect's own, in host order.
const char* const kLaterParams[] = {
    "Title",     "Font",         "Logo",        "Logo_Place", "Logo_Size",    "Logo_X",
    "Logo_Y",    "Logo_Opacity", "Motion_Mode", "Motion",     "Motion_Sens",  "Motion_Decay",
    "Studio_3D", "Debris",       "Collide",     "Ground",     "Material",     "Edge_Smooth",
    "Inertia",   "Scope",        "Mask_Source", "Luma_Key",   "Render_Scale",
};

} // namespace

std::string ReplaceCall(std::string text, std::string_view name, std::string_view newName)
{
    size_t from = 0;
    while (true)
    {
        size_t at = text.find(name, from);
        if (at == std::string::npos) return text;
        bool ok = at == 0 || !IsWordChar(text[at - 1]);
        size_t next = at + name.size();
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
        ok = ok && next < text.size() && text[next] == '(';
        if (!ok)
        {
            from = at + 1;
            continue;
        }
        text.replace(at, name.size(), newName);
        from = at + newName.size();
    }
}

std::string MakeSafeMath(std::string text)
{
    static constexpr std::string_view kRows[][2] = {
        {"smoothstep", "fxSmoothstep"},
        {"normalize", "fxNormalize"},
        {"sqrt", "fxSqrt"},
        {"pow", "fxPow"},
        {"atan", "fxAtan"},
        {"log2", "fxLog2"},
        {"log", "fxLog"},
    };
    for (const auto& row : kRows) text = ReplaceCall(std::move(text), row[0], row[1]);
    return text;
}

std::string ProgramPrefix()
{
    std::string text;
    for (const char* line : {"#version 410 core", "out vec4 fragColor;", "uniform vec2 resolution;",
                             "uniform float time;", "uniform float deltaTime;",
                             "uniform int frame;", "uniform float bpm;", "uniform float phase;"})
        text += std::string("\n\t\t") + line;
    text += "\n\t";
    for (const char* line : {"in vec2 i_uv;", "uniform sampler2D inputTexture;"})
        text += std::string("\n\t\t") + line;
    text += "\n\t";
    for (const auto& p : brindlecast::kParams)
        text += std::string("uniform float ") + p.name + ";\n";
    for (const char* name : kLaterParams) text += std::string("uniform float ") + name + ";\n";
    return text;
}

bool UsesGenericBodyFollow(std::string_view code)
{
    return code.find("bodyVel") == std::string_view::npos &&
           code.find("inertia") == std::string_view::npos;
}

std::string MainProgramText()
{
    std::string code = brindlecast::kShaderCode;
    const bool generic = UsesGenericBodyFollow(code);
    code = ReplaceFirst(code, "void main()", "void fxMainNuv()");
    code = ReplaceAll(code, "i_uv", "fxUV");
    std::string defines = std::string("#define FX_GENERIC_INERTIA ") + (generic ? "1" : "0") +
                          "\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n#define FX_BRAND 1";
    return ProgramPrefix() + defines + shaders::kMainHeader + shaders::kSafeMath +
           MakeSafeMath(shaders::CommonLibraryText() + code + shaders::kMainBody);
}

std::string PrePassProgramText()
{
    std::string code =
        ReplaceFirst(brindlecast::kShaderCode, "void main()", "void fxUnusedMainNuv()");
    return ProgramPrefix() + shaders::kPreHeader + shaders::kSafeMath +
           MakeSafeMath(shaders::CommonLibraryText() + code + shaders::kPreWrapper);
}

std::string ProbeProgramText(std::string_view probeMain)
{
    std::string code =
        ReplaceFirst(brindlecast::kShaderCode, "void main()", "void fxUnusedMainNuv()");
    return ProgramPrefix() + shaders::kPreHeader + shaders::kSafeMath +
           MakeSafeMath(shaders::CommonLibraryText() + code + "\n" + std::string(probeMain));
}

} // namespace effect_test
