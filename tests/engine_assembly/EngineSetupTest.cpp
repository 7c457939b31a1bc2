// SetupEngine on small test effects: the common parameters, their order,
// defaults and display names, and the switches the assembled texts carry.
#include "engine/FXBase.h"
#include "framework/ParamRange.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Inputs for one test effect; the defaults give a pass-through main and leave every optional pass
// off.
struct EffectSpec
{
    std::vector<std::string> ownParams;
    std::string code = "void main() { fragColor = safePM(srcPM(i_uv / maxUV)); }";
    bool studio3D = false;
    int autoRow = 0;
    int maskType = 0;
    bool brand = false;
    bool pre = false;
    bool state = false;
    // Zero skips EnableHistory; other values, negative included, are passed on for the engine to
    // clamp.
    int history = 0;
};

// Builds the effect in the order the engine needs: own parameters, optional passes and the brand
// flag all come before SetupEngine, which is why own parameters lead every expected name list.
class TestEffect : public FXBase
{
public:
    explicit TestEffect(const EffectSpec& spec)
    {
        for (const std::string& name : spec.ownParams)
            AddParam(ffglqs::ParamRange::Create(name, 0.5f, {0.0f, 1.0f}));
        if (spec.pre) EnablePre(0.25f, 262144.0);
        if (spec.state) EnableState(0.5f, 2);
        if (spec.history) EnableHistory(spec.history, 0.25f, 0.2f);
        config.brand = spec.brand;
        SetupEngine(spec.code, spec.studio3D, spec.autoRow, spec.maskType);
    }

    // Parameter names in registration order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& p : Params()) names.push_back(p->GetName());
        return names;
    }
    // The assembled fragment text, which the tests expect to open with the engine defines.
    const std::string& Code() const { return fragmentShaderCode; }
};

// Present only when the effect declares no parameter spelled exactly "Motion_Sens".
const std::vector<std::string> kMotion = {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"};
// Always present, after Studio_3D when that is on.
const std::vector<std::string> kRest = {"Debris",      "Collide",     "Ground", "Material",
                                        "Edge_Smooth", "Inertia",     "Scope",  "Mask_Source",
                                        "Luma_Key",    "Render_Scale"};

// Concatenates the lists in the order given.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Flags in the order the cases use: generic inertia, Studio 3D, engine motion, brand.
std::string Defines(bool generic, bool make3D, bool motion, bool brand)
{
    return nuvfx::EngineDefines({generic, make3D, motion, brand});
}

// For each case, checks the parameter list, the defines prefix, the engine-motion flag and every
// display name.
TEST(EngineSetup, ParametersAndDefinesForSmallEffects)
{
    struct Case
    {
        const char* name;
        EffectSpec spec;
        std::vector<std::string> params;
        std::string defines;
    };
    // Each case turns one switch: an own "Motion_Sens" drops kMotion and the motion flag,
    // "bodyVel" even inside a comment or a call to "inertiaD(" turns generic inertia off, while
    // differently cased names change nothing.
    const Case cases[] = {
        {"plain effect with Studio 3D",
         {{"Cursor_Size"}, "void main() {}", true},
         Join({{"Cursor_Size"}, kMotion, {"Studio_3D"}, kRest}),
         Defines(true, true, true, false)},
        {"own Motion_Sens: no engine motion",
         {{"Glow", "Motion_Sens"}},
         Join({{"Glow", "Motion_Sens"}, kRest}),
         Defines(true, false, false, false)},
        {"motion_sens in other letter case does not count",
         {{"motion_sens"}},
         Join({{"motion_sens"}, kMotion, kRest}),
         Defines(true, false, true, false)},
        {"bodyVel only in a comment",
         {{}, "// reads bodyVel later\nvoid main() {}"},
         Join({kMotion, kRest}),
         Defines(false, false, true, false)},
        {"calls inertiaD(",
         {{}, "void main() { vec2 d = inertiaD(i_uv); }"},
         Join({kMotion, kRest}),
         Defines(false, false, true, false)},
        {"Inertia with a capital letter does not count",
         {{}, "void main() { float k = Inertia; }"},
         Join({kMotion, kRest}),
         Defines(true, false, true, false)},
        {"with the brand layer",
         {{"Title_Size"}, "void main() {}", true, 4, 0, true},
         Join({{"Title_Size"}, kMotion, {"Studio_3D"}, kRest}),
         Defines(true, true, true, true)},
    };
    for (const Case& c : cases)
    {
        TestEffect fx(c.spec);
        EXPECT_EQ(fx.Names(), c.params) << c.name;
        // rfind at position 0 succeeds only when the code starts with the defines.
        EXPECT_EQ(fx.Code().rfind(c.defines, 0), 0u) << c.name << ":\n" << fx.Code().substr(0, 120);
        // The engine-motion flag must agree with whether the defines carry the reveal switch.
        EXPECT_EQ(fx.EngineConfig().engineMotion, c.defines.find("REVEAL 1") != std::string::npos);
        // Every parameter present is shown with blanks for underscores.
        for (size_t i = 0; i < c.params.size(); ++i)
        {
            std::string shown = c.params[i];
            // For example "Motion_Decay" is shown as "Motion Decay".
            std::replace(shown.begin(), shown.end(), '_', ' ');
            EXPECT_STREQ(fx.GetParamDisplayName(FFUInt32(i)), shown.c_str()) << c.name;
        }
    }
}

// Only 1 picks the luma key and only 2 the full frame; any other type, 7 included, falls back to
// Person with the alpha source.
TEST(EngineSetup, MaskTypeChoosesScopeAndMaskSourceDefaults)
{
    const struct
    {
        int maskType;
        const char* scope;
        const char* source;
    } cases[] = {
        {0, "Person", "Alpha (NuvAlpha)"},
        {1, "Person", "Luma Key"},
        {2, "Full Frame", "Alpha (NuvAlpha)"},
        {7, "Person", "Alpha (NuvAlpha)"},
    };
    for (const auto& c : cases)
    {
        EffectSpec spec;
        spec.maskType = c.maskType;
        TestEffect fx(spec);
        EXPECT_EQ(fx.GetParamOption("Scope")->GetCurrentName(), c.scope) << c.maskType;
        EXPECT_EQ(fx.GetParamOption("Mask_Source")->GetCurrentName(), c.source) << c.maskType;
    }
}

TEST(EngineSetup, AutoMaterialRowIsClamped)
{
    // Pairs of requested and expected rows: values are held to 0..9, so -3 gives 0 and 12 gives 9.
    const int rows[][2] = {{-3, 0}, {0, 0}, {5, 5}, {9, 9}, {12, 9}};
    for (const auto& r : rows)
    {
        EffectSpec spec;
        spec.autoRow = r[0];
        EXPECT_EQ(TestEffect(spec).EngineConfig().autoMaterialRow, r[1]) << r[0];
    }
}

TEST(EngineSetup, CommonParameterDefaultsRangesAndOptions)
{
    // Studio 3D on, so Studio_3D exists to be checked.
    TestEffect fx(EffectSpec{{}, "void main() {}", true});
    const struct
    {
        const char* name;
        float value, min, max;
    } ranges[] = {
        {"Motion", 1, 0, 1},       {"Motion_Sens", 0.6f, 0, 1}, {"Motion_Decay", 0.92f, 0, 0.99f},
        {"Studio_3D", 0, 0, 1},    {"Debris", 0.35f, 0, 1},     {"Collide", 1, 0, 1},
        {"Ground", 1, 0, 1},       {"Edge_Smooth", 0.8f, 0, 1}, {"Inertia", 1, 0, 2},
        {"Luma_Key", 0.12f, 0, 1},
    };
    for (const auto& r : ranges)
    {
        // The cast yields null for a non-range parameter, which the assertion reports.
        auto p = std::dynamic_pointer_cast<ffglqs::ParamRange>(fx.GetParam(r.name));
        ASSERT_TRUE(p) << r.name;
        EXPECT_FLOAT_EQ(p->GetValue(), r.value) << r.name;
        EXPECT_FLOAT_EQ(p->GetRange().min, r.min) << r.name;
        EXPECT_FLOAT_EQ(p->GetRange().max, r.max) << r.name;
    }
    const struct
    {
        const char* name;
        std::vector<std::string> options;
    } options[] = {
        {"Motion_Mode", {"No Motion", "Motion"}},
        {"Material",
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire",
          "Light", "Sparks", "Sand Dust", "Digital"}},
        {"Scope", {"Full Frame", "Person"}},
        {"Mask_Source", {"Alpha (NuvAlpha)", "Luma Key", "Person (auto)"}},
        {"Render_Scale", {"Auto", "Full", "75%", "50%"}},
    };
    for (const auto& o : options)
    {
        auto p = fx.GetParamOption(o.name);
        ASSERT_TRUE(p) << o.name;
        ASSERT_EQ(p->GetOptions().size(), o.options.size()) << o.name;
        for (size_t i = 0; i < o.options.size(); ++i)
        {
            EXPECT_EQ(p->GetOptions()[i].name, o.options[i]) << o.name;
            // Each option's value is its index as a float, e.g. "Water" is 5.
            EXPECT_EQ(p->GetOptions()[i].value, float(i)) << o.name;
        }
    }
    // Option parameters start on their first entry.
    EXPECT_EQ(fx.GetParamOption("Motion_Mode")->GetCurrentName(), "No Motion");
    EXPECT_EQ(fx.GetParamOption("Material")->GetCurrentName(), "None");
    EXPECT_EQ(fx.GetParamOption("Render_Scale")->GetCurrentName(), "Auto");
}

// Without EnablePre or EnableState the pass texts stay empty and the pre pass is off, even when
// the code defines fxPre and fxState.
TEST(EngineSetup, PassTextsOnlyWhenEnabled)
{
    EffectSpec spec;
    spec.code = "vec4 fxPre(vec2 uv) { return vec4(uv, 0.0, 1.0); }\n"
                "vec4 fxState(vec2 uv) { return stateAt(uv); }\n"
                "void main() { fragColor = preAt(i_uv); }";
    TestEffect plain(spec);
    EXPECT_TRUE(plain.EngineConfig().preText.empty());
    EXPECT_TRUE(plain.EngineConfig().stateText.empty());
    EXPECT_FALSE(plain.EngineConfig().prePass);

    // Both passes on, with the scales and counts set in TestEffect's constructor.
    spec.pre = spec.state = true;
    TestEffect both(spec);
    EXPECT_EQ(both.EngineConfig().preText, nuvfx::AssemblePreText(spec.code));
    EXPECT_EQ(both.EngineConfig().stateText, nuvfx::AssembleStateText(spec.code));
    EXPECT_TRUE(both.EngineConfig().prePass);
    EXPECT_FLOAT_EQ(both.EngineConfig().preScale, 0.25f);
    EXPECT_DOUBLE_EQ(both.EngineConfig().preBudget, 262144.0);
    EXPECT_TRUE(both.EngineConfig().state);
    EXPECT_FLOAT_EQ(both.EngineConfig().stateScale, 0.5f);
    EXPECT_EQ(both.EngineConfig().statePasses, 2);
    // History was not enabled, so no past frames are kept.
    EXPECT_EQ(both.EngineConfig().pastFrames, 0);

    // The pass programs are built like the main one: header and declarations first.
    const std::string text = both.ProgramTextFor(both.EngineConfig().preText);
    // The version header must precede the common uniform declarations.
    EXPECT_EQ(text.find("#version 410 core") < text.find("uniform float Inertia;"), true);
    // The pass text comes last, and the first FX_PRE define is where it begins.
    EXPECT_EQ(text.size() - both.EngineConfig().preText.size(), text.find("#define FX_PRE 1"));
}

TEST(EngineSetup, PastFramesAreKeptToTheFourSamplers)
{
    // Pairs of requested and kept counts: more than four are cut to four and negatives become
    // zero.
    const int counts[][2] = {{3, 3}, {4, 4}, {6, 4}, {-1, 0}};
    for (const auto& c : counts)
    {
        EffectSpec spec;
        spec.history = c[0];
        TestEffect fx(spec);
        EXPECT_EQ(fx.EngineConfig().pastFrames, c[1]) << c[0];
        EXPECT_FLOAT_EQ(fx.EngineConfig().pastScale, 0.25f);
        EXPECT_FLOAT_EQ(fx.EngineConfig().pastInterval, 0.2f);
    }
}

} // namespace
