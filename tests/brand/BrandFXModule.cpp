// A test module: a small effect on Branded<FXBase> with two parameters of its
// own and one brand title line, loaded by the stand-in host like any module.

#include "brand/Brand.h"
#include "framework/ParamOption.h"
#include "framework/ParamRange.h"
#include "host/PluginDescription.h"

namespace
{

constexpr const char* kCode = R"GLSL(
void main()
{
    vec2 uv = i_uv / maxUV;
    vec3 col = srcRGB(uv) * Glow_Amount;
    float ink = brandL(0, toP(uv), vec2(0.1, 0.1), 0.1 + 0.1 * Tint_Mode);
    fragColor = safePM(outPM(mix(col, vec3(1.0), ink), 1.0));
}
)GLSL";

class BrandFX : public Branded<FXBase>
{
public:
    BrandFX()
    {
        AddParam(ffglqs::ParamRange::Create("Glow_Amount", 0.25f, {0.0f, 2.0f}));
        AddParam(ffglqs::ParamOption::Create("Tint_Mode", {{"Warm", 0.0f}, {"Cold", 1.0f}}, 1));
        EnableBrand({{"Title", "ZAZIZU DELTA 5", 1}}, true, 1, 0);
        SetupEngine(kCode, true, 0, 0);
    }
};

PluginRegistration<BrandFX> registration({"T8BR", "Brand Test", "", "", 1, 0});

} // namespace
