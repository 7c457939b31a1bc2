#include "engine/FXBase.h"

#include "framework/ParamOption.h"
#include "framework/ParamRange.h"

#include <algorithm>

namespace
{

using ffglqs::ParamOption;
using ffglqs::ParamRange;
using nuvfx::EngineParam;
using nuvfx::SpecOf;

// The row as a parameter. The person-scope options start at what the
// effect's mask type means: 2 is the full frame, 1 a luma key.
std::shared_ptr<ffglqs::Param> Declare(const nuvfx::EngineParamSpec& spec, int maskType)
{
    float value = spec.defaultValue;
    if (spec.id == EngineParam::Scope) value = maskType == 2 ? 0.0f : 1.0f;
    if (spec.id == EngineParam::MaskSource) value = maskType == 1 ? 1.0f : 0.0f;
    if (spec.kind == nuvfx::EngineParamKind::Range)
        return ParamRange::Create(spec.name, value, {spec.min, spec.max});
    ParamOption::Options options;
    float index = 0.0f;
    for (const char* name : spec.options) options.push_back({name, index++});
    return ParamOption::Create(spec.name, std::move(options), static_cast<unsigned>(value));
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

void FXBase::EnablePre(float scale, double budget)
{
    config.prePass = true;
    config.preScale = scale;
    config.preBudget = budget;
}

void FXBase::SetPreNeeded(std::function<bool(const nuvfx::FrameHost&)> needed)
{
    config.preNeeded = std::move(needed);
}

void FXBase::EnableTables(std::function<nuvfx::Size(int, int)> size)
{
    config.tablesSize = std::move(size);
}

void FXBase::EnableQuietTiles(std::vector<std::string> offDefines)
{
    config.quietOff = std::move(offDefines);
}

void FXBase::SetTablesNeeded(std::function<bool(const nuvfx::FrameHost&)> needed)
{
    config.tablesNeeded = std::move(needed);
}

void FXBase::EnableState(float scale, int passes)
{
    config.state = true;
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
    config.mainSwitches.push_back({std::move(offDefine), std::move(needed)});
}

void FXBase::SetupEngine(const std::string& effectCode, bool studio3D, int autoMaterialRow,
                         int maskType)
{
    config.autoMaterialRow = std::clamp(autoMaterialRow, 0, 9);

    // An effect with its own "Motion_Sens" brings its own motion controls.
    config.engineMotion = GetParam(SpecOf(EngineParam::MotionSens).name) == nullptr;

    // Read before the code is edited: comments count too.
    config.genericInertia = nuvfx::WantsGenericInertia(effectCode);

    config.studio3D = studio3D;
    for (const nuvfx::EngineParamSpec& spec : nuvfx::kEngineParams)
    {
        using When = nuvfx::EngineParamWhen;
        if (spec.when == When::Never || (spec.when == When::EngineMotion && !config.engineMotion) ||
            (spec.when == When::Studio3D && !studio3D))
        {
            continue;
        }
        AddParam(Declare(spec, maskType));
    }
    for (size_t i = 0; i < params.size(); ++i)
        SetParamDisplayName(FFUInt32(i), DisplayName(params[i]->GetName()), false);

    // The template's finishing steps, each left out of the main program by
    // frames that do not use it; the tests are the template's own.
    if (config.genericInertia)
    {
        AddMainSwitch("FX_GENERIC_INERTIA_OFF", [](const nuvfx::FrameHost& h)
                      { return nuvfx::ParamMayExceed(h, EngineParam::Inertia, 0.0f); });
    }
    if (config.studio3D)
    {
        AddMainSwitch("FX_MAKE_3D_OFF", [](const nuvfx::FrameHost& h)
                      { return nuvfx::ParamMayExceed(h, EngineParam::Studio3D, 0.001f); });
    }
    if (config.engineMotion)
    {
        AddMainSwitch("FX_MOTION_REVEAL_OFF",
                      [](const nuvfx::FrameHost& h)
                      {
                          return nuvfx::ParamMayExceed(h, EngineParam::MotionMode, 0.5f) &&
                                 nuvfx::ParamMayExceed(h, EngineParam::Motion, 0.001f);
                      });
    }

    nuvfx::TemplateSwitches switches;
    switches.genericInertia = config.genericInertia;
    switches.make3D = config.studio3D;
    switches.motionReveal = config.engineMotion;
    switches.brand = config.brand;
    SetFragmentShader(nuvfx::AssembleMainText(effectCode, switches));

    config.mainCode = fragmentShaderCode;

    const bool tables = config.tablesSize != nullptr;
    config.preText = config.prePass ? nuvfx::AssemblePreText(effectCode) : std::string();
    config.tablesText = tables ? nuvfx::AssembleTablesText(effectCode) : std::string();
    config.tilesText =
        tables && !config.quietOff.empty() ? nuvfx::AssembleTilesText(effectCode) : std::string();
    config.stateText = config.state ? nuvfx::AssembleStateText(effectCode) : std::string();
}

std::string FXBase::ProgramTextFor(std::string_view code) const
{
    // The base's builder ends with the fragment code; keep what stands before it.
    std::string text = AssembleFragmentShader();
    text.resize(text.size() - fragmentShaderCode.size());
    text += code;
    return text;
}
