// A test effect on Branded<FXBase>, loaded through plugMain by the stand-in
// host: the parameter list a host sees, with types, groups, defaults, ranges,
// option entries and display names.
#include "brand/Brand.h"
#include "tests/support/EngineParams.h"
#include "text/FontCatalogue.h"
#include "tools/host/EglContext.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace
{

using namespace standin;

// One row of the parameter list as the host reads it through the module.
struct Expected
{
    const char* name;
    const char* displayName;
    std::uint32_t type;
    const char* group;
    float defaultValue;                // numeric rows
    // Option rows put 0, 0 here so their range is skipped.
    float min, max;                    // ranged rows (min == max: not checked)
    const char* defaultText = nullptr; // text and file rows
};

// The effect's two and the brand layer's eight; the engine's follow.
const Expected kOwnAndBrand[] = {
    {"Glow_Amount", "Glow Amount", kTypeStandard, "", 0.25f, 0.0f, 2.0f},
    {"Tint_Mode", "Tint Mode", kTypeOption, "", 1.0f, 0, 0},
    {"Title", "Title", kTypeText, "Text", 0, 0, 0, "ZAZIZU DELTA 5"},
    {"Font", "Font", kTypeOption, nuv::brand::kFontGroup, 0.0f, 0, 0},
    {"Logo", "Logo", kTypeFile, "Logo", 0, 0, 0, ""},
    {"Logo_Place", "Logo Place", kTypeOption, "Logo", 1.0f, 0, 0},
    {"Logo_Size", "Logo Size", kTypeStandard, "Logo", 1.0f, 0.1f, 4.0f},
    {"Logo_X", "Logo X", kTypeStandard, "Logo", 0.0f, -0.5f, 0.5f},
    {"Logo_Y", "Logo Y", kTypeStandard, "Logo", 0.0f, -0.5f, 0.5f},
    {"Logo_Opacity", "Logo Opacity", kTypeStandard, "Logo", 1.0f, 0.0f, 1.0f},
};
// Indices into kOwnAndBrand (Title is 2, then Font, Logo, Logo_Place). They must follow any
// reordering of that table.
constexpr std::uint32_t kFont = 3, kLogo = 4, kLogoPlace = 5;

// Every row the host sees: ours, then the engine's as an engine instance
// lists them (an option row's range is not checked).
const std::vector<Expected>& AllExpected()
{
    // Built once, on the first call. Engine rows are appended in the order
    // probe::EngineParamRows() gives them, and option rows get min == max so their range is not
    // compared.
    static const std::vector<Expected> all = []
    {
        std::vector<Expected> rows(std::begin(kOwnAndBrand), std::end(kOwnAndBrand));
        for (const probe::EngineParamRow& r : probe::EngineParamRows())
        {
            const bool option = r.type == kTypeOption;
            rows.push_back({r.name.c_str(), r.displayName.c_str(), r.type, r.group.c_str(),
                            r.defaultValue, option ? 0.0f : r.min, option ? 0.0f : r.max});
        }
        return rows;
    }();
    return all;
}

class BrandModule : public testing::Test
{
protected:
    // Each test loads and initialises the module anew. An ASSERT here ends the test before its
    // body runs.
    void SetUp() override
    {
        std::string error;
        module = Module::Load(NUV_BRAND_MODULE, &error);
        ASSERT_TRUE(module) << error;
        ASSERT_EQ(module->Initialise(), 0u);
    }
    void TearDown() override
    {
        // Deinitialise only runs when the load succeeded.
        if (module) module->Deinitialise();
    }
    std::unique_ptr<Module> module;
};

TEST_F(BrandModule, HostSeesEffectThenBrandThenEngineParameters)
{
    // The count must match exactly, so an extra or lost row anywhere fails here before the per-row
    // checks.
    const std::uint32_t count = std::uint32_t(AllExpected().size());
    ASSERT_EQ(module->ParamCount(), count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const Expected& e = AllExpected()[i];
        SCOPED_TRACE(e.name);
        ASSERT_NE(module->ParamName(i), nullptr);
        EXPECT_STREQ(module->ParamName(i), e.name);
        EXPECT_EQ(module->ParamType(i), e.type);
        // The effect's own rows expect a present empty group string, not an absent one.
        EXPECT_EQ(module->ParamGroup(i), std::optional<std::string>(e.group));
        // Text and file rows are checked by their default text, all others by their numeric
        // default.
        if (e.defaultText)
        {
            ASSERT_NE(module->ParamDefaultText(i), nullptr);
            EXPECT_STREQ(module->ParamDefaultText(i), e.defaultText);
        }
        else
        {
            EXPECT_EQ(module->ParamDefault(i), e.defaultValue);
        }
        // The range is checked only for rows whose expected min and max differ.
        if (e.min != e.max)
        {
            const auto range = module->Range(i);
            ASSERT_TRUE(range);
            EXPECT_EQ(range->min, e.min);
            EXPECT_EQ(range->max, e.max);
        }
    }
}

TEST_F(BrandModule, FontListsThePixelFontTheEmbeddedFontsAndTheInstalledFonts)
{
    // The first nine entries are fixed: the pixel font, then the eight embedded fonts.
    const char* fixed[] = {"Built-in Pixel",
                           "Anton (Nuv)",
                           "Oswald (Nuv)",
                           "Bebas Neue (Nuv)",
                           "Be Vietnam Pro Black (Nuv)",
                           "Archivo Black (Nuv)",
                           "Share Tech Mono (Nuv)",
                           "VT323 (Nuv)",
                           "Press Start 2P (Nuv)"};
    // The module scans the same font folders as this process.
    const auto& catalogue = nuv::text::FontCatalogue();
    // The element count equals the whole catalogue, fixed entries plus installed fonts. This holds
    // only because the module and this process scan the same folders.
    ASSERT_EQ(module->ElementCount(kFont), catalogue.size());
    for (std::uint32_t i = 0; i < std::size(fixed); ++i)
        EXPECT_STREQ(module->ElementName(kFont, i), fixed[i]) << i;
    for (std::uint32_t i = 0; i < catalogue.size(); ++i)
    {
        EXPECT_STREQ(module->ElementName(kFont, i), catalogue[i].displayName.c_str()) << i;
        // Each entry's value is its index, which is what the Font parameter's float selects.
        EXPECT_EQ(module->ElementValue(kFont, i), float(i)) << i;
    }
    // Prints how many installed fonts follow the nine fixed entries.
    std::printf("Font lists %zu installed fonts\n", catalogue.size() - std::size(fixed));
}

TEST_F(BrandModule, LogoOffersItsFileKindsAndPlacements)
{
    // Both the order and the count of the extensions are checked.
    const char* extensions[] = {"png", "jpg", "jpeg", "bmp", "tga", "gif"};
    ASSERT_EQ(module->FileExtensionCount(kLogo), std::size(extensions));
    for (std::uint32_t i = 0; i < std::size(extensions); ++i)
        EXPECT_STREQ(module->FileExtension(kLogo, i), extensions[i]) << i;

    // The entry index is the Logo_Place value used elsewhere. For example, 2 is Top Left and 6 is
    // Center.
    const char* places[] = {"Off",         "With Text",    "Top Left", "Top Right",
                            "Bottom Left", "Bottom Right", "Center"};
    ASSERT_EQ(module->ElementCount(kLogoPlace), std::size(places));
    for (std::uint32_t i = 0; i < std::size(places); ++i)
        EXPECT_STREQ(module->ElementName(kLogoPlace, i), places[i]) << i;
}

TEST_F(BrandModule, InstanceShowsDisplayNamesAndHoldsTheBrandValues)
{
    std::string error;
    // A GL context must exist before an instance can be created. The result code is printed if
    // creation fails.
    auto context = EglContext::Create({}, &error);
    ASSERT_TRUE(context) << error;
    std::uint64_t result = 0;
    auto instance = Instance::Create(*module, {0, 0, 320, 180}, &result);
    ASSERT_TRUE(instance) << "GL instantiation answered " << result;

    // Display names are checked for every row, including the engine's.
    for (std::uint32_t i = 0; i < AllExpected().size(); ++i)
        EXPECT_EQ(instance->DisplayName(i),
                  std::optional<std::string>(AllExpected()[i].displayName))
            << i;

    ASSERT_NE(instance->GetParamText(2), nullptr);
    EXPECT_STREQ(instance->GetParamText(2), "ZAZIZU DELTA 5");
    // The text is stored as given. The "|" is only split into lines when brand lines are read.
    EXPECT_EQ(instance->SetParamText(2, "NEW|LINE"), 0u);
    EXPECT_STREQ(instance->GetParamText(2), "NEW|LINE");
    // Font starts at entry 0 (Built-in Pixel) and Logo_Place at 1 (With Text), matching
    // kOwnAndBrand.
    EXPECT_EQ(instance->GetParam(kFont), 0.0f);
    EXPECT_EQ(instance->GetParam(kLogoPlace), 1.0f);
    ASSERT_NE(instance->GetParamText(kLogo), nullptr);
    EXPECT_STREQ(instance->GetParamText(kLogo), "");

    // A result of 0 is success, as in SetUp.
    EXPECT_EQ(instance->Deinstantiate(), 0u);
}

} // namespace
