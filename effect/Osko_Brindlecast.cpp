#include "effect/Osko_Brindlecast.h"

#include "effect/BrindlecastParams.h"
#include "effect/BrindlecastShader.h"
#include "framework/ParamOption.h"
#include "framework/ParamRange.h"

#include <limits>

namespace
{

std::shared_ptr<ffglqs::Param> MakeParam(const brindlecast::ParamSpec& spec)
{
    if (spec.kind == brindlecast::ParamKind::Range)
        return ffglqs::ParamRange::Create(spec.name, spec.defaultValue, {spec.min, spec.max});
    ffglqs::ParamOption::Options options;
    for (int i = 0; i < spec.optionCount; ++i) options.push_back({spec.options[i], float(i)});
    return ffglqs::ParamOption::Create(spec.name, std::move(options),
                                       static_cast<unsigned>(spec.defaultValue));
}

// The value the shader reads for a parameter; NaN when it is missing, so
// that every test below counts the part as needed.
float Value(const nuvfx::FrameHost& host, const char* name)
{
    return host.ParamValue(name).value_or(std::numeric_limits<float>::quiet_NaN());
}

} // namespace

Osko_Brindlecast::Osko_Brindlecast()
{
    // The order matters: the engine's set-up appends its parameters behind the
    // effect's and the brand layer's and reads the pre-pass and brand switches.
    EnablePre(brindlecast::kPreScale, brindlecast::kPreBudget);
    for (const auto& spec : brindlecast::kParams) AddParam(MakeParam(spec));
    // The layers and the volume lighting are left out of the main program
    // while they are off; each test mirrors the shader's (main() and finish()).
    AddMainSwitch("FX_DRAG_OFF", [](const nuvfx::FrameHost& h)
                  { return !(Value(h, "Drag") <= 0.0f) || !(Value(h, "Blocks") <= 0.5f); });
    AddMainSwitch("FX_WINDOWS_OFF",
                  [](const nuvfx::FrameHost& h) { return !(Value(h, "Windows") <= 0.5f); });
    AddMainSwitch("FX_CURSORS_OFF",
                  [](const nuvfx::FrameHost& h) { return !(Value(h, "Cursors") <= 0.0f); });
    // The pre-pass holds the cursors' flow and nothing else.
    SetPreNeeded([](const nuvfx::FrameHost& h) { return !(Value(h, "Cursors") <= 0.0f); });
    AddMainSwitch("FX_VOLUME_OFF",
                  [](const nuvfx::FrameHost& h) { return !(Value(h, "Volume_3D") <= 0.001f); });
    EnableBrand({BrandTextSpec{brindlecast::kTitleParam, brindlecast::kTitleDefault, 1}},
                /*withFont*/ true, /*logoPlaceDefault: "With Text"*/ 1,
                /*fontDefault: "Built-in Pixel"*/ 0);
    SetupEngine(brindlecast::kShaderCode, brindlecast::kStudio3D, brindlecast::kAutoMaterialRow,
                brindlecast::kMaskType);
}

Osko_Brindlecast::~Osko_Brindlecast() = default;
