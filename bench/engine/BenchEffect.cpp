// The benchmark's effect on the engine: a moderate look over the input with
// every engine stage the product uses running each frame (stabilisation,
// reveal, mask and blurs, motion, physics, generic inertia, pre-pass).

#include "engine/FXBase.h"
#include "framework/ParamRange.h"
#include "host/PluginDescription.h"

namespace
{

constexpr const char* kCode = R"GLSL(
vec4 fxPre(vec2 uv)
{
    return vec4(fbm2(toP(uv) * 6.0 + time * 0.2), maskAt(uv), 0.0, 1.0);
}

void main()
{
    vec2 uv = i_uv / maxUV;
    float m = field(uv).g;
    vec3 col = mix(srcRGB(uv), vec3(preAt(uv).r, 0.4, 0.8), 0.5 * Glow);
    col = vol3D(col, uv, 0.5);
    fragColor = safePM(outPM(col, max(m, srcPM(uv).a)));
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
