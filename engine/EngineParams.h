#pragma once
// The engine's own parameters, one row each: FXBase declares them from this
// table and the frame pipeline reads them through it by index, so a name, a
// default or a range is written here and nowhere else. A new engine
// parameter is a new id and a new row, plus its read where the frame uses it.
//
// Plain constant data, usable from any thread. The value an effect's instance
// holds is read through FrameHost::EngineParamValue.

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace nuvfx
{

class FrameHost;

// In declaration order (the order the host lists them in).
enum class EngineParam : int
{
    MotionMode,
    Motion,
    MotionSens,
    MotionDecay,
    Studio3D,
    Debris,
    Collide,
    Ground,
    Material,
    EdgeSmooth,
    Inertia,
    Scope,
    MaskSource,
    LumaKey,
    RenderScale,
    Delay,
    Count
};
inline constexpr std::size_t kEngineParamCount = static_cast<std::size_t>(EngineParam::Count);

enum class EngineParamKind
{
    Range,  // a float between min and max
    Option, // an index into options, sent as a float
};

// When the engine declares the parameter itself.
enum class EngineParamWhen
{
    Always,
    EngineMotion, // the effect has no "Motion_Sens" of its own
    Studio3D,     // the effect asked for the Studio 3D control
    Never,        // the effect's own, read when the effect has it
};

struct EngineParamSpec
{
    EngineParam id;
    const char* name; // underscores show as blanks to the host
    EngineParamKind kind;
    EngineParamWhen when;
    // Declared with this value (an option's index), and read as it when the
    // effect lacks the parameter. Scope's and Mask_Source's declared values
    // follow the effect's mask type (FXBase::SetupEngine).
    float defaultValue;
    float min = 0.0f, max = 1.0f;         // Range
    std::span<const char* const> options; // Option

    static constexpr EngineParamSpec Range(EngineParam id, const char* name, EngineParamWhen when,
                                           float value, float min = 0.0f, float max = 1.0f)
    {
        return {id, name, EngineParamKind::Range, when, value, min, max, {}};
    }
    static constexpr EngineParamSpec Option(EngineParam id, const char* name, EngineParamWhen when,
                                            float value, std::span<const char* const> options)
    {
        return {id, name, EngineParamKind::Option, when, value, 0.0f, 0.0f, options};
    }
};

inline constexpr const char* kMotionModeOptions[] = {"No Motion", "Motion"};
inline constexpr const char* kMaterialOptions[] = {"None",       "Auto",   "Fragment",  "Solid",
                                                   "Leaf Paper", "Water",  "Viscous",   "Gas Fire",
                                                   "Light",      "Sparks", "Sand Dust", "Digital"};
inline constexpr const char* kScopeOptions[] = {"Full Frame", "Person"};
inline constexpr const char* kMaskSourceOptions[] = {"Alpha (NuvAlpha)", "Luma Key",
                                                     "Person (auto)"};
inline constexpr const char* kRenderScaleOptions[] = {"Auto", "Full", "75%", "50%"};

inline constexpr std::array<EngineParamSpec, kEngineParamCount> kEngineParams = []
{
    using S = EngineParamSpec;
    using When = EngineParamWhen;
    using P = EngineParam;
    return std::array<EngineParamSpec, kEngineParamCount>{{
        S::Option(P::MotionMode, "Motion_Mode", When::EngineMotion, 0.0f, kMotionModeOptions),
        S::Range(P::Motion, "Motion", When::EngineMotion, 1.0f),
        S::Range(P::MotionSens, "Motion_Sens", When::EngineMotion, 0.6f),
        S::Range(P::MotionDecay, "Motion_Decay", When::EngineMotion, 0.92f, 0.0f, 0.99f),
        S::Range(P::Studio3D, "Studio_3D", When::Studio3D, 0.0f),
        S::Range(P::Debris, "Debris", When::Always, 0.35f),
        S::Range(P::Collide, "Collide", When::Always, 1.0f),
        S::Range(P::Ground, "Ground", When::Always, 1.0f),
        S::Option(P::Material, "Material", When::Always, 0.0f, kMaterialOptions),
        S::Range(P::EdgeSmooth, "Edge_Smooth", When::Always, 0.8f),
        S::Range(P::Inertia, "Inertia", When::Always, 1.0f, 0.0f, 2.0f),
        S::Option(P::Scope, "Scope", When::Always, 1.0f, kScopeOptions),
        S::Option(P::MaskSource, "Mask_Source", When::Always, 0.0f, kMaskSourceOptions),
        S::Range(P::LumaKey, "Luma_Key", When::Always, 0.12f),
        S::Option(P::RenderScale, "Render_Scale", When::Always, 0.0f, kRenderScaleOptions),
        // Seconds between two past frames, read only when the effect has it:
        // without it the effect's set-up interval holds, so no default.
        S::Range(P::Delay, "Delay", When::Never, 0.0f),
    }};
}();

constexpr const EngineParamSpec& SpecOf(EngineParam id)
{
    return kEngineParams[static_cast<std::size_t>(id)];
}

// Rows stand at their id's place.
static_assert(
    []
    {
        for (std::size_t i = 0; i < kEngineParamCount; ++i)
            if (static_cast<std::size_t>(kEngineParams[i].id) != i) return false;
        return true;
    }());

// The instance's value, or the row's default when the effect lacks it.
float EngineParamOr(const FrameHost& host, EngineParam id);

// As EngineParamOr, inside the row's range; NaN reads as the default.
float EngineParamBounded(const FrameHost& host, EngineParam id);

} // namespace nuvfx
