#include "EffectPrograms.h"

#include "effect/BrindlecastParams.h"
#include "effect/BrindlecastShader.h"
#include "engine/FXBase.h"
#include "framework/ParamFile.h"
#include "framework/ParamOption.h"
#include "framework/ParamRange.h"
#include "framework/ParamText.h"
#include "shaders/PassWrappers.h"

#include <memory>
#include <stdexcept>

namespace effect_test
{

namespace
{

// The effect as its constructor sets it up, with the brand layer's parameters
// added by hand in the brand layer's order.
class EffectStandIn : public FXBase
{
public:
    EffectStandIn()
    {
        EnablePre(brindlecast::kPreScale, brindlecast::kPreBudget);
        for (const auto& p : brindlecast::kParams)
        {
            if (p.kind == brindlecast::ParamKind::Range)
            {
                AddParam(ffglqs::ParamRange::Create(p.name, p.defaultValue, {p.min, p.max}));
                continue;
            }
            ffglqs::ParamOption::Options options;
            for (int i = 0; i < p.optionCount; ++i) options.push_back({p.options[i], float(i)});
            AddParam(ffglqs::ParamOption::Create(p.name, options, unsigned(p.defaultValue)));
        }
        AddParam(ffglqs::ParamText::Create(brindlecast::kTitleParam, brindlecast::kTitleDefault));
        AddParam(ffglqs::ParamOption::Create("Font", {{"Built-in Pixel", 0.0f}}));
        AddParam(ffglqs::ParamFile::Create("Logo", {"png", "jpg", "jpeg", "bmp", "tga", "gif"}));
        AddParam(
            ffglqs::ParamOption::Create("Logo_Place", {{"Off", 0.0f}, {"With Text", 1.0f}}, 1));
        AddParam(ffglqs::ParamRange::Create("Logo_Size", 1.0f, {0.1f, 4.0f}));
        AddParam(ffglqs::ParamRange::Create("Logo_X", 0.0f, {-0.5f, 0.5f}));
        AddParam(ffglqs::ParamRange::Create("Logo_Y", 0.0f, {-0.5f, 0.5f}));
        AddParam(ffglqs::ParamRange::Create("Logo_Opacity", 1.0f, {0.0f, 1.0f}));
        config.brandOn = true;
        SetupEngine(brindlecast::kShaderCode, brindlecast::kStudio3D, brindlecast::kAutoMaterialRow,
                    brindlecast::kMaskType);
    }

    std::string Main() const { return AssembleFragmentShader(); }
    std::string Pre() const { return ProgramTextFor(EngineSetup().preText); }
};

const EffectStandIn& Instance()
{
    static const EffectStandIn instance;
    return instance;
}

} // namespace

std::string MainProgramText()
{
    return Instance().Main();
}

std::string PrePassProgramText()
{
    return Instance().Pre();
}

std::string ProbeProgramText(std::string_view probeMain)
{
    std::string text = Instance().Pre();
    const size_t at = text.rfind(shaders::kPreWrapper);
    if (at == std::string::npos) throw std::logic_error("pre-pass text without its wrapper");
    return text.replace(at, std::string_view(shaders::kPreWrapper).size(),
                        "\n" + std::string(probeMain));
}

std::string MainDefines()
{
    const std::string text = Instance().Main();
    const size_t from = text.find("#define FX_GENERIC_INERTIA");
    const size_t to = text.find("#define FX_BRAND");
    if (from == std::string::npos || to == std::string::npos) return {};
    return text.substr(from, text.find('\n', to) - from);
}

std::string EffectVertexText()
{
    return Instance().VertexShader();
}

} // namespace effect_test
