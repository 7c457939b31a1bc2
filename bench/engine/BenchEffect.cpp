// The benchmark's effect on the engine: a moderate look over the input with
// every engine stage the product uses running each frame (stabilisation,
// reveal, mask and blurs, motion, physics, generic inertia, pre-pass).

#include "engine/FXBase.h"
#include "framework/ParamRange.h"
#include "host/PluginDescription.h"

namespace
{

// A light look, so the figures show what the engine costs around it.
constexpr const char* kCode = R"GLSL(
vec4 fxPre(vec2 uv)
{
    return vec4(maskAt(uv), motionAt(uv).r, 0.0, 1.0);
}

void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 src = srcPM(uv);
    vec3 tint = mix(vec3(0.2, 0.4, 0.9), vec3(preAt(uv).r, 0.4, 0.8), Glow);
    fragColor = safePM(vec4(mix(src.rgb, tint * src.a, 0.5 * field(uv).g), src.a));
}
)GLSL";

class BenchFX : public FXBase
{
public:
    BenchFX()
    {
        AddParam(ffglqs::ParamRange::Create("Glow", 0.6f, {0.0f, 1.0f}));
        EnablePre(0.25f, 262144.0);
        SetupEngine(kCode, false, 0, 0);
    }
};

PluginRegistration<BenchFX> registration({"B7FX", "Engine Bench", "", "", 1, 0});

} // namespace
