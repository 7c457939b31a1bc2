// A test module: a small effect on FXBase with its own parameters, a pre-pass
// and a memory pass, loaded by the stand-in host like any FFGL module.
//
// Until the frame pipeline builds the pass programs itself, this effect's Init
// builds them the same way and fails GL creation when either does not compile.

#include "engine/FXBase.h"
#include "framework/ParamOption.h"
#include "framework/ParamRange.h"
#include "gl/ShaderProgram.h"
#include "host/PluginDescription.h"

namespace
{

constexpr const char* kCode = R"GLSL(
vec4 fxPre(vec2 uv)
{
    return vec4(fbm2(toP(uv) * 4.0), snoise(vec3(uv, time)), 0.0, 1.0);
}

vec4 fxState(vec2 uv)
{
    return max(stateCell(uv) * pow(0.5, 60.0 * stateDt), vec4(maskAt(uv)));
}

void main()
{
    vec2 uv = i_uv / maxUV;
    vec3 col = mix(srcRGB(uv), vec3(preAt(uv).r), Swirl_Amount);
    col = vol3D(col, uv, 0.5) * (0.5 + 0.5 * stateAt(uv).r);
    fragColor = safePM(outPM(col, maskAt(uv) * step(0.5, Glow_Mode + 0.5)));
}
)GLSL";

class SmallFX : public FXBase
{
public:
    SmallFX()
    {
        AddParam(ffglqs::ParamRange::Create("Swirl_Amount", 0.5f, {0.0f, 1.0f}));
        AddParam(ffglqs::ParamOption::Create("Glow_Mode", {{"Soft", 0.0f}, {"Hard", 1.0f}}));
        EnablePre(0.5f, 1036800.0);
        EnableState(1.0f, 1);
        SetupEngine(kCode, true, 2, 0);
    }

    FFResult Init() override
    {
        if (FXBase::Init() == FF_FAIL) return FF_FAIL;
        ffglex::ShaderProgram pre, state;
        const bool ok = pre.Build(VertexShader(), ProgramTextFor(EngineConfig().preText)) &&
                        state.Build(VertexShader(), ProgramTextFor(EngineConfig().stateText));
        pre.Release();
        state.Release();
        return ok ? FF_SUCCESS : FF_FAIL;
    }
};

PluginRegistration<SmallFX> registration({"T3FX", "FXBase Test", "", "", 1, 0});

} // namespace
