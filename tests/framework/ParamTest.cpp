// Parameter objects and the host-visible table, without GL.

#include "framework/ParamBool.h"
#include "framework/ParamEvent.h"
#include "framework/ParamFFT.h"
#include "framework/ParamFile.h"
#include "framework/ParamOption.h"
#include "framework/ParamRange.h"
#include "framework/ParamText.h"
#include "framework/ParamTrigger.h"
#include "host/CFFGLPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace ffglqs;

// Positions pick options by index, and a fractional position rounds down: 2.7 names "C" and keeps
// 2.7. With three options, 3.0 and anything larger, below zero, NaN or huge falls back to index 0
// and reads back as 0.
TEST(ParamOption, PositionsSelectOptionsAndOutsideFallsBackToTheFirst)
{
    auto option = ParamOption::Create("Mode", {{"A", 10.0f}, {"B", 20.0f}, {"C", 30.0f}});
    struct Case
    {
        float set;
        float value;
        const char* name;
    };
    const Case cases[] = {
        {1.0f, 1.0f, "B"},  {2.7f, 2.7f, "C"},
        {5.0f, 0.0f, "A"},  {3.0f, 0.0f, "A"},
        {-1.0f, 0.0f, "A"}, {std::numeric_limits<float>::quiet_NaN(), 0.0f, "A"},
        {1e30f, 0.0f, "A"}, {0.0f, 0.0f, "A"},
    };
    // The cases run in order on one object, so each one also checks that the previous fallback or
    // selection doesn't linger.
    for (const Case& c : cases)
    {
        // The set value labels any failure, since the loop would otherwise hide which case broke.
        SCOPED_TRACE(c.set);
        option->SetValue(c.set);
        EXPECT_EQ(option->GetValue(), c.value);
        EXPECT_EQ(option->GetCurrentName(), c.name);
    }
    // GetValue gives the position, while GetCurrentValue gives the float paired with the selected
    // option: position 2 is "C", whose value is 30.
    option->SetValue(2.0f);
    EXPECT_EQ(option->GetCurrentValue(), 30.0f);
}

TEST(ParamOption, CreationAppliesTheSameRuleAndNeverLeavesTheListEmpty)
{
    // The starting index follows the same rule as SetValue: 1 selects "B", and 9 is past the two
    // options, so it falls back to position 0.
    EXPECT_EQ(ParamOption::Create("M", {{"A", 1.0f}, {"B", 2.0f}}, 1)->GetCurrentName(), "B");
    EXPECT_EQ(ParamOption::Create("M", {{"A", 1.0f}, {"B", 2.0f}}, 9)->GetValue(), 0.0f);
    // An empty list still ends up with one option, so a fallback to index 0 always has something
    // to name.
    auto empty = ParamOption::Create("M", {});
    ASSERT_EQ(empty->GetOptions().size(), 1u);
    empty->SetValue(3.0f);
    EXPECT_EQ(empty->GetValue(), 0.0f);
}

// Text, file and buffer parameters report 0 as their float value. A trigger reports the event
// type, like an event parameter. A range parameter reports its value in its own units (250 of
// 0..1000), not scaled to 0..1.
TEST(Param, CreationFunctionsGiveValueAndType)
{
    struct Case
    {
        std::shared_ptr<Param> param;
        float value;
        FFUInt32 type;
    };
    const Case cases[] = {
        {Param::Create("a"), 0.0f, FF_TYPE_STANDARD},
        {Param::Create("b", 0.7f), 0.7f, FF_TYPE_STANDARD},
        {Param::Create("c", FF_TYPE_HUE, 0.3f), 0.3f, FF_TYPE_HUE},
        {ParamBool::Create("d"), 0.0f, FF_TYPE_BOOLEAN},
        {ParamBool::Create("e", true), 1.0f, FF_TYPE_BOOLEAN},
        {ParamEvent::Create("f"), 0.0f, FF_TYPE_EVENT},
        {ParamTrigger::Create("g"), 0.0f, FF_TYPE_EVENT},
        {ParamRange::Create("h", 250.0f, {0.0f, 1000.0f}), 250.0f, FF_TYPE_STANDARD},
        {ParamRange::CreateInteger("i", 7, {0.0f, 10.0f}), 7.0f, FF_TYPE_INTEGER},
        {ParamText::Create("j", "t"), 0.0f, FF_TYPE_TEXT},
        {ParamFile::Create("k", {"png"}, "x.png"), 0.0f, FF_TYPE_FILE},
        {ParamFFT::Create("l"), 0.0f, FF_TYPE_BUFFER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.param->GetName());
        EXPECT_EQ(c.param->GetValue(), c.value);
        EXPECT_EQ(c.param->GetType(), c.type);
    }
    // Without a bin count an FFT parameter holds 2048 bins, and with one it holds exactly that
    // many.
    EXPECT_EQ(ParamFFT::Create("m")->GetBins().size(), 2048u);
    EXPECT_EQ(ParamFFT::Create("n", 16)->GetBins().size(), 16u);
}

// Only FF_TYPE_STANDARD defaults are clamped into 0..1 (1.5 becomes 1.0 and -0.2 becomes 0.0).
// Integer and hue rows keep 1.5 and -0.2 as given.
TEST(ParamTable, StandardDefaultsAreClampedOtherTypesKept)
{
    CFFGLPluginManager table;
    table.AddStandardRow(0, "a", FF_TYPE_STANDARD, 1.5f);
    table.AddStandardRow(1, "b", FF_TYPE_STANDARD, -0.2f);
    table.AddStandardRow(2, "c", FF_TYPE_INTEGER, 1.5f);
    table.AddStandardRow(3, "d", FF_TYPE_HUE, -0.2f);
    EXPECT_EQ(table.FindRow(0)->defaultValue, 1.0f);
    EXPECT_EQ(table.FindRow(1)->defaultValue, 0.0f);
    EXPECT_EQ(table.FindRow(2)->defaultValue, 1.5f);
    EXPECT_EQ(table.FindRow(3)->defaultValue, -0.2f);
    // Rows are found by number, not position; a missing number changes nothing.
    table.SetParamRange(7, 0.0f, 5.0f);
    // Row 0 holds a single element, so element index 1 is past its end and is ignored rather than
    // appended.
    table.SetParamElementInfo(0, 1, "beyond", 1.0f);
    EXPECT_EQ(table.FindRow(0)->elements.size(), 1u);
    // Asking for a row number that was never added gives a null name.
    EXPECT_EQ(table.GetParamName(7), nullptr);
}

// A name already equal to the one given raises nothing. A false flag stores the name without
// raising, so "Alpha" set afterwards with true is no change.
TEST(ParamTable, DisplayNameAndVisibilityRaiseEventsOnlyOnChange)
{
    CFFGLPluginManager table;
    table.AddStandardRow(0, "a", FF_TYPE_STANDARD, 0.0f);
    table.SetParamDisplayName(0, "", true);
    EXPECT_EQ(table.FindRow(0)->pendingEvents, 0u);
    table.SetParamDisplayName(0, "Alpha", false);
    EXPECT_EQ(table.FindRow(0)->pendingEvents, 0u);
    table.SetParamDisplayName(0, "Alpha", true);
    EXPECT_EQ(table.FindRow(0)->pendingEvents, 0u);
    table.SetParamDisplayName(0, "Alphas", true);
    table.SetParamDisplayName(0, "Beta", true);
    // Two changes in a row leave a single flag, because pendingEvents is a bit mask, not a count.
    EXPECT_EQ(table.FindRow(0)->pendingEvents, FF_EVENT_FLAG_DISPLAY_NAME);
    table.SetParamVisibility(0, true, true);
    // A fresh row is visible, so making it visible again adds nothing. Hiding it then ORs in the
    // visibility flag.
    EXPECT_EQ(table.FindRow(0)->pendingEvents, FF_EVENT_FLAG_DISPLAY_NAME);
    table.SetParamVisibility(0, false, true);
    EXPECT_EQ(table.FindRow(0)->pendingEvents,
              FF_EVENT_FLAG_DISPLAY_NAME | FF_EVENT_FLAG_VISIBILITY);
}

// The base display: "%f" of the float value into 16 characters.
class FloatOnly : public CFFGLPlugin
{
public:
    float value = 0.0f;
    // Every parameter number reads back this one value, whatever the row.
    float GetFloatParameter(FFUInt32) override { return value; }
};

// The display is cut to sixteen characters. 1e9 prints as "1000000000.000000", seventeen
// characters, and loses its last zero. 3e38 keeps only the first sixteen digits of the float's
// exact value.
TEST(InstanceBase, DisplayFormatsTheValueInSixteenCharacters)
{
    FloatOnly plugin;
    plugin.AddStandardRow(0, "a", FF_TYPE_STANDARD, 0.0f);
    plugin.AddTextRow(1, "t", FF_TYPE_TEXT, "");
    plugin.AddStandardRow(2, "x", FF_TYPE_INVALID, 0.0f);
    struct Case
    {
        float value;
        const char* text;
    };
    const Case cases[] = {{0.5f, "0.500000"},
                          {-2.0f, "-2.000000"},
                          {1.0e8f, "100000000.000000"},
                          {1.0e9f, "1000000000.00000"},
                          {3.0e38f, "3000000005497755"}};
    for (const Case& c : cases)
    {
        plugin.value = c.value;
        EXPECT_STREQ(plugin.GetParameterDisplay(0), c.text);
    }
    // A text row gets FailText from the base. A row of FF_TYPE_INVALID and a missing row number
    // both get null.
    EXPECT_EQ(plugin.GetParameterDisplay(1), FailText()); // the base has no texts
    EXPECT_EQ(plugin.GetParameterDisplay(2), nullptr);
    EXPECT_EQ(plugin.GetParameterDisplay(9), nullptr);
}

// With a maximum of 1, input 0 answers 1 and input 1 fails. A negative maximum leaves no input
// that answers.
TEST(InstanceBase, InputStatusFollowsTheMaximumInputCount)
{
    CFFGLPlugin plugin;
    plugin.SetMaxInputs(1);
    EXPECT_EQ(plugin.GetInputStatus(0), 1u);
    EXPECT_EQ(plugin.GetInputStatus(1), FF_FAIL);
    plugin.SetMaxInputs(-1);
    EXPECT_EQ(plugin.GetInputStatus(0), FF_FAIL);
}

} // namespace
