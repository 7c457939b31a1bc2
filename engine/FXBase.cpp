#include "engine/FXBase.h"

#include "framework/ParamOption.h"
#include "framework/ParamRange.h"

#include <algorithm>

namespace
{

using ffglqs::ParamOption;
using ffglqs::ParamRange;

ParamOption::Options OptionList(std::initializer_list<const char*> names)
{
    ParamOption::Options options;
    float index = 0.0f;
    for (const char* name : names) options.push_back({name, index++});
    return options;
}

std::string DisplayName(std::string name)
{
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

} // namespace

// A frame usually draws with a main-program variant; the general program is
// built only when a frame draws with it, and uniforms go only to the program
// that draws.
FXBase::FXBase()
{
    DeferMainProgram();
}
FXBase::~FXBase() = default;

void FXBase::PrepareExtras() {}
void FXBase::BeforeMainDraw() {}
void FXBase::AfterMainDraw() {}
void FXBase::AfterFields() {}
void FXBase::BindExtras(GLuint) {}
void FXBase::ShareExtras(GLuint) {}
void FXBase::UnbindExtras() {}

void FXBase::EnablePre(float scale, double budget)
{
    config.preOn = true;
    config.preScale = scale;
    config.preBudget = budget;
}

void FXBase::SetPreNeeded(std::function<bool(const nuvfx::FrameHost&)> needed)
{
    preNeeded_ = std::move(needed);
}

void FXBase::EnableTables(std::function<nuvfx::Size(int, int)> size)
{
    config.tablesOn = size != nullptr;
    tablesSize_ = std::move(size);
}

void FXBase::EnableQuietTiles(std::vector<std::string> offDefines)
{
    quietOff_ = std::move(offDefines);
}

void FXBase::SetTablesNeeded(std::function<bool(const nuvfx::FrameHost&)> needed)
{
    tablesNeeded_ = std::move(needed);
}

void FXBase::EnableState(float scale, int passes)
{
    config.stateOn = true;
    config.stateScale = scale;
    config.statePasses = passes;
}

void FXBase::EnableHistory(int count, float scale, float interval)
{
    // Only four past-frame samplers exist; a larger count must not reach the
    // pipeline's arrays.
    config.pastFrames = std::clamp(count, 0, 4);
    config.pastScale = scale;
    config.pastInterval = interval;
}

void FXBase::AddMainSwitch(std::string offDefine,
                           std::function<bool(const nuvfx::FrameHost&)> needed)
{
    mainSwitches_.push_back({std::move(offDefine), std::move(needed)});
}

void FXBase::SetupEngine(const std::string& effectCode, bool studio3D, int autoMaterialRow,
                         int maskType)
{
    setup.autoMaterialRow = std::clamp(autoMaterialRow, 0, 9);

    // An effect with its own "Motion_Sens" brings its own motion controls.
    setup.engineMotion = GetParam("Motion_Sens") == nullptr;
    if (setup.engineMotion)
    {
        AddParam(ParamOption::Create("Motion_Mode", OptionList({"No Motion", "Motion"}), 0));
        AddParam(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
        AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
    }

    // Read before the code is edited: comments count too.
    setup.genericInertia = nuvfx::WantsGenericInertia(effectCode);

    setup.studio3D = studio3D;
    if (studio3D) AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create(
        "Material",
        OptionList({"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                    "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"}),
        0));
    AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
    AddParam(ParamOption::Create("Scope", OptionList({"Full Frame", "Person"}),
                                 maskType == 2 ? 0u : 1u));
    AddParam(ParamOption::Create("Mask_Source",
                                 OptionList({"Alpha (NuvAlpha)", "Luma Key", "Person (auto)"}),
                                 maskType == 1 ? 1u : 0u));
    AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
    AddParam(ParamOption::Create("Render_Scale", OptionList({"Auto", "Full", "75%", "50%"}), 0));

    for (size_t i = 0; i < params.size(); ++i)
        SetParamDisplayName(FFUInt32(i), DisplayName(params[i]->GetName()), false);

    // The template's finishing steps, each left out of the main program by
    // frames that do not use it; the tests are the template's own.
    if (setup.genericInertia)
    {
        AddMainSwitch("FX_GENERIC_INERTIA_OFF", [](const nuvfx::FrameHost& h)
                      { return nuvfx::ParamMayExceed(h, "Inertia", 0.0f); });
    }
    if (setup.studio3D)
    {
        AddMainSwitch("FX_MAKE_3D_OFF", [](const nuvfx::FrameHost& h)
                      { return nuvfx::ParamMayExceed(h, "Studio_3D", 0.001f); });
    }
    if (setup.engineMotion)
    {
        AddMainSwitch("FX_MOTION_REVEAL_OFF",
                      [](const nuvfx::FrameHost& h)
                      {
                          return nuvfx::ParamMayExceed(h, "Motion_Mode", 0.5f) &&
                                 nuvfx::ParamMayExceed(h, "Motion", 0.001f);
                      });
    }

    nuvfx::TemplateSwitches switches;
    switches.genericInertia = setup.genericInertia;
    switches.make3D = setup.studio3D;
    switches.motionReveal = setup.engineMotion;
    switches.brand = config.brandOn;
    SetFragmentShader(nuvfx::AssembleMainText(effectCode, switches));

    setup.preText = config.preOn ? nuvfx::AssemblePreText(effectCode) : std::string();
    setup.tablesText = config.tablesOn ? nuvfx::AssembleTablesText(effectCode) : std::string();
    setup.tilesText = config.tablesOn && !quietOff_.empty() ? nuvfx::AssembleTilesText(effectCode)
                                                            : std::string();
    setup.stateText = config.stateOn ? nuvfx::AssembleStateText(effectCode) : std::string();
}

std::string FXBase::ProgramTextFor(std::string_view code) const
{
    // The base's builder ends with the fragment code; keep what stands before it.
    std::string text = AssembleFragmentShader();
    text.resize(text.size() - fragmentShaderCode.size());
    text += code;
    return text;
}
