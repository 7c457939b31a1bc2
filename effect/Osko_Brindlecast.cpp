#include "effect/Osko_Brindlecast.h"

#include "effect/BrindlecastParams.h"
#include "effect/BrindlecastShader.h"
#include "framework/ParamOption.h"
#include "framework/ParamRange.h"

#include <algorithm>
#include <cmath>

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
    // Row 0: the windows' anchor and cascade (texels 0..14) and the face
    // blocks (16..31); rows 1..40: the drag cells (0.03 P units); rows 41..75
    // and 76..100: the two cursor swarms' cells (0.045 and 0.07), two texels
    // each. Each grid covers the picture and the margins fxTables adds.
    EnableTables(
        [](int w, int h)
        {
            const double aspect = static_cast<double>(w) / std::max(h, 1);
            auto columns = [aspect](double cell, int perCell)
            {
                const int margin = 4 + static_cast<int>(std::ceil(0.05 * aspect / cell));
                return perCell * (static_cast<int>(std::floor(aspect / cell)) + 2 + 2 * margin);
            };
            const int widest =
                std::max({32, columns(0.03, 1), columns(0.045, 2), columns(0.07, 2)});
            return nuvfx::Size{widest, 101};
        });
    for (const auto& spec : brindlecast::kParams) AddParam(MakeParam(spec));
    // The tables serve the windows, drag, blocks and cursor layers only.
    SetTablesNeeded(
        [](const nuvfx::FrameHost& h)
        {
            using nuvfx::ParamMayExceed;
            return ParamMayExceed(h, "Windows", 0.5f) || ParamMayExceed(h, "Drag", 0.0f) ||
                   ParamMayExceed(h, "Blocks", 0.5f) || ParamMayExceed(h, "Cursors", 0.0f);
        });
    // The layers and the volume lighting are left out of the main program
    // while they are off; each test mirrors the shader's (main() and finish()).
    using nuvfx::FrameHost;
    using nuvfx::ParamMayExceed;
    AddMainSwitch("FX_DRAG_OFF", [](const FrameHost& h)
                  { return ParamMayExceed(h, "Drag", 0.0f) || ParamMayExceed(h, "Blocks", 0.5f); });
    AddMainSwitch("FX_WINDOWS_OFF",
                  [](const FrameHost& h) { return ParamMayExceed(h, "Windows", 0.5f); });
    AddMainSwitch("FX_CURSORS_OFF",
                  [](const FrameHost& h) { return ParamMayExceed(h, "Cursors", 0.0f); });
    // Tiles that none of the three layers can reach (fxTileQuiet) are drawn
    // without them.
    EnableQuietTiles({"FX_DRAG_OFF", "FX_WINDOWS_OFF", "FX_CURSORS_OFF"});
    // The pre-pass holds the cursors' flow and nothing else.
    SetPreNeeded([](const FrameHost& h) { return ParamMayExceed(h, "Cursors", 0.0f); });
    AddMainSwitch("FX_VOLUME_OFF",
                  [](const FrameHost& h) { return ParamMayExceed(h, "Volume_3D", 0.001f); });
    EnableBrand({BrandTextSpec{brindlecast::kTitleParam, brindlecast::kTitleDefault, 1}},
                /*withFont*/ true, /*logoPlaceDefault: "With Text"*/ 1,
                /*fontDefault: "Built-in Pixel"*/ 0);
    SetupEngine(brindlecast::kShaderCode, brindlecast::kStudio3D, brindlecast::kAutoMaterialRow,
                brindlecast::kMaskType);
}

Osko_Brindlecast::~Osko_Brindlecast() = default;
