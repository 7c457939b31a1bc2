#pragma once
// The engine's configuration: what an effect switched on and what set-up
// worked out from its code and parameters, in one place.
//
// Owner: the engine (FXBase) holds one per instance. The effect's
// constructor fills it through FXBase's Enable* calls (the brand layer sets
// `brand`), SetupEngine completes it once (searching the effect's code there
// and nowhere else), and each GL creation hands a copy to the frame pipeline
// together with the instance's developer switches. Tests fill one directly
// and hand it to FramePipeline::Init. Nothing in it changes per frame.

#include "engine/FrameRules.h"
#include "engine/MainVariants.h"
#include "framework/Diagnostics.h"

#include <functional>
#include <string>
#include <vector>

namespace nuvfx
{

struct EngineConfig
{
    // The written rules, worked out by SetupEngine: generic inertia when the
    // effect's code mentions neither "bodyVel" nor "inertia"; the engine's
    // motion controls when the effect has no parameter named Motion_Sens.
    bool genericInertia = false;
    bool engineMotion = false;
    bool studio3D = false;   // the Studio_3D parameter exists
    int autoMaterialRow = 0; // 0..9: the debris row "Auto" plays
    bool brand = false;      // the brand layer is on

    bool prePass = false;
    float preScale = 0.5f;        // pre-pass size as a fraction of the render size
    double preBudget = 1036800.0; // largest pre-pass texel count
    bool state = false;
    float stateScale = 1.0f; // state target size as a fraction of the output size
    int statePasses = 1;     // memory passes per frame
    int pastFrames = 0;      // past-frame textures kept, 0..4
    float pastScale = 0.5f;
    float pastInterval = 0.1f; // seconds between two captured frames
    // With the pre-pass on: whether this frame needs it (none: always).
    std::function<bool(const FrameHost&)> preNeeded;
    std::string preText; // assembled pre-pass code (pre-pass on)
    // Tables pass: its size for a render size (none: no tables pass) and
    // its assembled code.
    std::function<Size(int, int)> tablesSize;
    // With the tables pass on: whether this frame needs it (none: always).
    std::function<bool(const FrameHost&)> tablesNeeded;
    std::string tablesText;
    // Quiet tiles (engine/QuietTiles.h): the assembled tiles code (empty:
    // off) and the off-defines of the parts a quiet tile leaves out.
    std::string tilesText;
    std::vector<std::string> quietOff;
    std::string stateText; // assembled state code (state on)
    // Parts of the main code a frame may leave out (engine/MainVariants.h)
    // and the main code itself.
    std::vector<MainSwitch> mainSwitches;
    std::string mainCode;
    // The instance's developer switches: quiet tiles and variants for
    // comparing pictures, the performance log and pass times.
    ffglqs::Diagnostics diagnostics;
};

} // namespace nuvfx
