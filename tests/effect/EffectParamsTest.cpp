// The parameter list of the effect exactly as a host reads it from the module:
// the effect's thirteen, then the brand text, font and logo controls, then the
// engine's fifteen, with names, display names, kinds, defaults, ranges, groups
// and option labels.

#include "tests/support/EngineParams.h"
#include "tools/host/EglContext.h"
#include "tools/host/FFGLRecords.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{

// Checks each parameter a host reads from the loaded effect module against a table of expected
// rows, then checks each display name once a GL instance exists. The expected list is this file's
// own rows followed by the rows from probe::EngineParamRows. The calls run in a fixed order: an
// EGL context is created first, then the module is loaded and initialised and queried by index in
// table order, and finally an instance is created, compared, deinstantiated and the module
// deinitialised.
constexpr std::uint32_t kFile = standin::kTypeFile;
constexpr std::uint32_t kOption = standin::kTypeOption;
constexpr std::uint32_t kStandard = standin::kTypeStandard;
constexpr std::uint32_t kText = standin::kTypeText;

// One expected parameter; the test compares defaults only for standard and option kinds and ranges
// only for standard ones, so the other fields are 0 and unread for the rest.
struct Row
{
    std::string name;
    std::string display;
    std::uint32_t type;
    float defaultValue; // ranges and options; ignored for text and file
    float min, max;     // ranges only
    std::string group;  // "" for none
    std::vector<std::string> options;
};

// Table order is index order: Title is index 13 and Logo is 15, which the text-default and
// file-extension checks after the loop rely on, so inserting a row before them shifts both.
const std::vector<Row> kOwnAndBrand = {
    {"Cursors", "Cursors", kStandard, 0.3f, 0, 1, "", {}},
    {"Cursor_Size", "Cursor Size", kStandard, 30, 6, 80, "", {}},
    {"Cover", "Cover", kStandard, 0.7f, 0, 1, "", {}},
    {"Top_Bias", "Top Bias", kStandard, 0.85f, 0, 1, "", {}},
    {"Windows", "Windows", kStandard, 10, 0, 14, "", {}},
    {"Zoom", "Zoom", kStandard, 0.8f, 0, 2, "", {}},
    {"Rate", "Rate", kStandard, 1.5f, 0, 10, "", {}},
    {"Drag", "Drag", kStandard, 0.6f, 0, 1, "", {}},
    {"Blocks", "Blocks", kStandard, 3, 0, 8, "", {}},
    {"Background", "Background", kOption, 1, 0, 0, "", {"Transparent", "Green Screen", "Source"}},
    {"Numbers", "Numbers", kStandard, 1, 0, 1, "", {}},
    {"Volume_3D", "Volume 3D", kStandard, 0, 0, 1, "", {}},
    {"Mix", "Mix", kStandard, 1, 0, 1, "", {}},
    {"Title", "Title", kText, 0, 0, 0, "Text", {}},
    // The font's own group tells the VJ which of its choices travel.
    {"Font",
     "Font",
     kOption,
     0,
     0,
     0,
     "Font: Pixel and (Nuv) travel, the rest are per machine",
     {"Built-in Pixel"}},
    {"Logo", "Logo", kFile, 0, 0, 0, "Logo", {}},
    {"Logo_Place",
     "Logo Place",
     kOption,
     1,
     0,
     0,
     "Logo",
     {"Off", "With Text", "Top Left", "Top Right", "Bottom Left", "Bottom Right", "Center"}},
    {"Logo_Size", "Logo Size", kStandard, 1, 0.1f, 4, "Logo", {}},
    {"Logo_X", "Logo X", kStandard, 0, -0.5f, 0.5f, "Logo", {}},
    {"Logo_Y", "Logo Y", kStandard, 0, -0.5f, 0.5f, "Logo", {}},
    {"Logo_Opacity", "Logo Opacity", kStandard, 1, 0, 1, "Logo", {}},
};

// Ours, then the engine's rows as an engine instance lists them.
const std::vector<Row>& AllRows()
{
    // A function-local static set by an immediately called lambda, so the list is built once and
    // every AllRows() call in the test returns the same vector.
    static const std::vector<Row> all = []
    {
        std::vector<Row> rows = kOwnAndBrand;
        // The aggregate initialisation copies the engine row field by field in Row's member order,
        // so reordering Row's members breaks this line.
        for (const probe::EngineParamRow& r : probe::EngineParamRows())
            rows.push_back(
                {r.name, r.displayName, r.type, r.defaultValue, r.min, r.max, r.group, r.options});
        return rows;
    }();
    return all;
}

TEST(EffectParameters, TheHostSeesTheEffectsThenTheBrandsThenTheEngines)
{
    std::string error;
    auto context = standin::EglContext::Create({}, &error);
    ASSERT_TRUE(context) << error;
    auto module = standin::Module::Load(NUV_EFFECT_MODULE, &error);
    ASSERT_TRUE(module) << error;
    ASSERT_EQ(module->Initialise(), 0u);

    // ParamCount answers with an optional, so wrapping the expected size makes a missing answer
    // fail the comparison instead of reading as zero.
    ASSERT_EQ(module->ParamCount(), std::optional<std::uint32_t>(std::uint32_t(AllRows().size())));
    for (std::uint32_t i = 0; i < AllRows().size(); ++i)
    {
        const Row& row = AllRows()[i];
        // Tags every failure in this iteration with the row's name.
        SCOPED_TRACE(row.name);
        // Stops the row before EXPECT_STREQ is handed a null pointer.
        ASSERT_NE(module->ParamName(i), nullptr);
        EXPECT_STREQ(module->ParamName(i), row.name.c_str());
        EXPECT_EQ(module->ParamType(i), std::optional<std::uint32_t>(row.type));
        // The value "?" never matches a row, and a row with no group expects "", so the module
        // must answer with an empty group rather than no answer.
        EXPECT_EQ(module->ParamGroup(i).value_or("?"), row.group);
        // Text and file rows have no float default here; the Title text default is read separately
        // after the loop.
        if (row.type == kStandard || row.type == kOption)
        {
            const auto value = module->ParamDefault(i);
            ASSERT_TRUE(value);
            EXPECT_FLOAT_EQ(*value, row.defaultValue);
        }
        if (row.type == kStandard)
        {
            const auto range = module->Range(i);
            ASSERT_TRUE(range);
            EXPECT_FLOAT_EQ(range->min, row.min);
            EXPECT_FLOAT_EQ(range->max, row.max);
        }
        if (row.type == kOption)
        {
            // The font list comes from the machine; its first entry is fixed.
            const bool font = row.name == "Font";
            const auto count = module->ElementCount(i);
            ASSERT_TRUE(count);
            if (font)
                EXPECT_GE(*count, std::uint32_t(row.options.size()));
            else
                EXPECT_EQ(*count, std::uint32_t(row.options.size()));
            // Bounded by both lengths so a short list is never read past its end; each element's
            // value is its index, e.g. Logo_Place "Top Left" is 2.0.
            for (std::uint32_t k = 0; k < row.options.size() && k < *count; ++k)
            {
                ASSERT_NE(module->ElementName(i, k), nullptr);
                EXPECT_STREQ(module->ElementName(i, k), row.options[k].c_str());
                EXPECT_EQ(module->ElementValue(i, k), std::optional<float>(float(k)));
            }
        }
    }
    // Index 13 is the Title text row, whose default comes through its own call.
    ASSERT_NE(module->ParamDefaultText(13), nullptr);
    EXPECT_STREQ(module->ParamDefaultText(13), "ZAZIZU DELTA 5");
    // Index 15 is the Logo file row, which must offer six file extensions.
    EXPECT_EQ(module->FileExtensionCount(15), 6u);

    // Display names are the instance's, after GL creation built every program.
    std::uint64_t result = 0;
    // A 320 by 180 viewport at the origin; on failure, result holds the code the module answered,
    // for the message.
    auto instance = standin::Instance::Create(*module, {0, 0, 320, 180}, &result);
    ASSERT_TRUE(instance) << "GL instantiation answered " << result;
    // Display names are read from the instance, not the module, so these checks wait until after
    // instantiation.
    for (std::uint32_t i = 0; i < AllRows().size(); ++i)
        EXPECT_EQ(instance->DisplayName(i), std::optional<std::string>(AllRows()[i].display))
            << AllRows()[i].name;
    // The instance is released before the module is deinitialised.
    EXPECT_EQ(instance->Deinstantiate(), 0u);
    module->Deinitialise();
}

} // namespace
