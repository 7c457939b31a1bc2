#include "effect/Osko_Brindlecast.h"

#include "effect/BrindlecastParams.h"
#include "effect/BrindlecastShader.h"
#include "framework/ParamOption.h"
#include "framework/ParamRange.h"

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

} // namespace

Osko_Brindlecast::Osko_Brindlecast()
{
    // The order matters: the engine's set-up appends its parameters behind the
    // effect's and the brand layer's and reads the pre-pass and brand switches.
    EnablePre(brindlecast::kPreScale, brindlecast::kPreBudget);
    for (const auto& spec : brindlecast::kParams) AddParam(MakeParam(spec));
    EnableBrand({BrandTextSpec{brindlecast::kTitleParam, brindlecast::kTitleDefault, 1}},
                /*withFont*/ true, /*logoPlaceDefault: "With Text"*/ 1,
                /*fontDefault: "Built-in Pixel"*/ 0);
    SetupEngine(brindlecast::kShaderCode, brindlecast::kStudio3D, brindlecast::kAutoMaterialRow,
                brindlecast::kMaskType);
}

Osko_Brindlecast::~Osko_Brindlecast() = default;
