// A test effect on the engine with every optional stage switched on: pre-pass,
// two memory passes per frame and two past frames. Its `Probe` parameter
// chooses what the main pass shows, so tests can read each stage back through
// the host's output.
//
// Probe 0: the look (input x mask, touched by every field): valid premultiplied.
// Probe 1: (echo 0, echo 1, echo 2) red, alpha 1.
// Probe 2: (echo 3 red, echoCount / 4, 0, 1).
// Probe 3: (memory r / 64, memory g / 64, 0, 1).
// Probe 4: pre-pass (r / 65000, -g / 65000, 0, 1); fxPre answers +-1e6 then.
// Probe 5: memory r / 64 with fxState answering -3 (stored as 0).
//
// With NUV_TEST_FAIL_INIT set, Init answers FF_FAIL after the engine's own
// Init has built everything, so GL creation fails with every program made.

#include "engine/FXBase.h"
#include "framework/ParamRange.h"
#include "host/PluginDescription.h"

#include <cstdlib>

namespace
{

constexpr const char* kCode = R"GLSL(
vec4 fxPre(vec2 uv)
{
    if (Probe > 3.5 && Probe < 4.5) return vec4(1e6, -1e6, 0.0, 1.0);
    return vec4(maskAt(uv), motionAt(uv).r, bodyVel(uv));
}

vec4 fxState(vec2 uv)
{
    if (Probe > 4.5) return vec4(-3.0);
    return stateAt(uv) + vec4(1.0, float(stateIter), 0.0, 0.0);
}

void main()
{
    vec2 uv = i_uv / maxUV;
    int mode = int(Probe + 0.5);
    if (mode == 1)
    {
        fragColor = vec4(echoAt(0, uv).r, echoAt(1, uv).r, echoAt(2, uv).r, 1.0);
        return;
    }
    if (mode == 2)
    {
        fragColor = vec4(echoAt(3, uv).r, float(echoCount) / 4.0, 0.0, 1.0);
        return;
    }
    if (mode == 3 || mode == 5)
    {
        fragColor = vec4(stateAt(uv).rg / 64.0, 0.0, 1.0);
        return;
    }
    if (mode == 4)
    {
        fragColor = vec4(preAt(uv).r / 65000.0, -preAt(uv).g / 65000.0, 0.0, 1.0);
        return;
    }
    float touch = preAt(uv).r + stateAt(uv).r + echoAt(0, uv).r + motionAt(uv).r;
    fragColor = safePM(srcPM(uv) * maskAt(uv) + vec4(0.0 * touch));
}
)GLSL";

class FrameTestFX : public FXBase
{
public:
    FrameTestFX()
    {
        AddParam(ffglqs::ParamRange::Create("Probe", 0.0f, {0.0f, 8.0f}));
        EnablePre(0.5f, 1036800.0);
        EnableState(1.0f, 2);
        EnableHistory(2, 1.0f, 0.1f);
        SetupEngine(kCode, true, 0, 0);
    }
    FFResult Init() override
    {
        const FFResult result = FXBase::Init();
        return std::getenv("NUV_TEST_FAIL_INIT") ? FF_FAIL : result;
    }
};

PluginRegistration<FrameTestFX> registration({"T7FR", "Frame Test", "", "", 1, 0});

} // namespace
