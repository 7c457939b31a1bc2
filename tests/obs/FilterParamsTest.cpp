// The parameter table as OBS settings, without a module: colour groups as one
// picker, options stored by label, values found by name whatever the order.
#include "tools/obs/FilterParams.h"

#include <gtest/gtest.h>

#include <obs-data.h>

#include <string>
#include <vector>

namespace
{

using ffglrender::ParamInfo;
using namespace obsffgl;

ParamInfo Param(std::uint32_t number, const char* name, std::uint32_t type, float value,
                float minimum = 0.0f, float maximum = 1.0f)
{
    ParamInfo p;
    p.number = number;
    p.name = name;
    p.displayName = name;
    p.type = type;
    p.defaultValue = value;
    p.minimum = minimum;
    p.maximum = maximum;
    return p;
}

float ValueOf(const std::vector<ParamValue>& values, std::uint32_t number)
{
    for (const ParamValue& v : values)
        if (v.number == number) return v.value;
    ADD_FAILURE() << "no value for parameter " << number;
    return -1.0f;
}

struct ColourCase
{
    const char* label;
    std::vector<ParamInfo> table;
    const char* key;             // the picker's setting
    long long stored;            // 0xAABBGGRR written into it
    std::vector<float> expected; // the components sent, in table order
};

TEST(FilterParams, ColourGroupsAreOnePickerStoredUnderTheFirstName)
{
    using namespace standin::types;
    const ColourCase cases[] = {
        {"red green blue alpha",
         {Param(0, "Tint_R", kTypeRed, 1.0f), Param(1, "Tint_G", kTypeGreen, 0.0f),
          Param(2, "Tint_B", kTypeBlue, 0.0f), Param(3, "Tint_A", kTypeAlpha, 1.0f)},
         "Tint_R (colour)",
         0x80FF4000LL, // r 0x00, g 0x40, b 0xFF, a 0x80
         {0.0f, 64.0f / 255.0f, 1.0f, 128.0f / 255.0f}},
        {"hue saturation brightness, ranges scaled",
         {Param(0, "Glow_H", kTypeHue, 0.0f), Param(1, "Glow_S", kTypeSaturation, 1.0f),
          Param(2, "Glow_V", kTypeBrightness, 1.0f, 0.0f, 2.0f)},
         "Glow_H (colour)",
         0xFF00FF00LL, // pure green: hue 1/3, saturation 1, brightness 1 of 0..1 -> 2 of 0..2
         {1.0f / 3.0f, 1.0f, 2.0f}},
    };
    for (const ColourCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(FindColourGroups(c.table).size(), 1u);
        obs_data_t* settings = obs_data_create();
        SetParamDefaults(settings, c.table);
        EXPECT_TRUE(obs_data_has_default_value(settings, c.key));
        obs_data_set_int(settings, c.key, c.stored);
        const std::vector<ParamValue> values = ReadParamValues(settings, c.table);
        ASSERT_EQ(values.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(ValueOf(values, c.table[i].number), c.expected[i], 1e-3f) << i;
        obs_data_release(settings);
    }
}

TEST(FilterParams, ValuesAreFoundByNameAndOptionsByLabel)
{
    using namespace standin::types;
    ParamInfo mode = Param(1, "Mode", kTypeOption, 2.0f);
    mode.options = {{"Off", 0.0f}, {"Soft", 1.0f}, {"Hard", 2.0f}};
    ParamInfo title = Param(2, "Title", kTypeText, 0.0f);
    title.defaultText = "HELLO";
    const std::vector<ParamInfo> before = {Param(0, "Amount", kTypeStandard, 0.5f, 0.0f, 10.0f),
                                           mode, title};
    obs_data_t* settings = obs_data_create();
    SetParamDefaults(settings, before);
    EXPECT_STREQ(obs_data_get_string(settings, "Mode"), "Hard");
    EXPECT_STREQ(obs_data_get_string(settings, "Title"), "HELLO");
    obs_data_set_double(settings, "Amount", 7.5);
    obs_data_set_string(settings, "Mode", "Soft");

    // A newer module: a parameter in front, the rest renumbered, the options
    // reordered with new values, and a label the old settings do not know.
    ParamInfo newMode = mode;
    newMode.number = 2;
    newMode.options = {{"Hard", 0.0f}, {"Soft", 5.0f}, {"Off", 9.0f}};
    ParamInfo newTitle = title;
    newTitle.number = 3;
    const std::vector<ParamInfo> after = {Param(0, "Extra", kTypeStandard, 0.25f),
                                          Param(1, "Amount", kTypeStandard, 0.5f, 0.0f, 10.0f),
                                          newMode, newTitle};
    SetParamDefaults(settings, after);
    std::vector<ParamValue> values = ReadParamValues(settings, after);
    EXPECT_FLOAT_EQ(ValueOf(values, 0), 0.25f);
    EXPECT_FLOAT_EQ(ValueOf(values, 1), 7.5f);
    EXPECT_FLOAT_EQ(ValueOf(values, 2), 5.0f);

    // A stored label the module no longer offers falls back to its default.
    obs_data_set_string(settings, "Mode", "Gone");
    values = ReadParamValues(settings, after);
    EXPECT_FLOAT_EQ(ValueOf(values, 2), newMode.defaultValue);
    obs_data_release(settings);
}

} // namespace
