// What each parameter kind answers a host: names, types, defaults, ranges,
// elements, file extensions, groups, values, display texts and events.

#include "HostTestEnv.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{

using namespace standin;
using hosttest::LoadModule;

// Parameter numbers of the test module (tests/host/KindsPlugin.cpp).
enum : std::uint32_t
{
    // Numbered from 0 in this order, so kRaise is 18 and there are 19 rows. Each value is passed
    // to the module as its parameter number, so an insertion here shifts every later number.
    kAmount,
    kBig,
    kSize,
    kCount,
    kMode,
    kTitle,
    kLogo,
    kEnabled,
    kPulse,
    kFire,
    kSpectrum,
    kTint,
    kTintGreen,
    kTintBlue,
    kGlow,
    kGlowSaturation,
    kGlowBrightness,
    kGlowAlpha,
    kRaise,
};

// Checks each listed row's name, type, default, range, element count and visibility, and expects a
// usage answer of 1 only for the buffer row. Title, Logo and Raise are checked in other tests.
// Amount's default also comes back from the raw call as the float's bits: 0.5 has exponent field
// 126, and 126 shifted left by 23 is 0x3F000000.
TEST(ParamTable, RowsAsTheHostSeesThem)
{
    auto module = LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    struct Row
    {
        std::uint32_t number;
        const char* name;
        std::uint32_t type;
        float defaultValue; // numeric rows
        float min, max;
        std::uint32_t elements;
    };
    const Row rows[] = {
        {kAmount, "Amount", kTypeStandard, 0.5f, 0, 1, 1},
        {kBig, "Big", kTypeStandard, 1.0f, 0, 1, 1}, // a plain default is clamped
        {kSize, "Size", kTypeStandard, 250.0f, 0, 1000, 1},
        {kCount, "Count", kTypeInteger, 3.0f, 0, 10, 1},
        {kMode, "Mode", kTypeOption, 1.0f, 0, 1, 3},
        {kEnabled, "Enabled", kTypeBoolean, 1.0f, 0, 1, 1},
        {kPulse, "Pulse", kTypeEvent, 0.0f, 0, 1, 1},
        {kFire, "Fire", kTypeEvent, 0.0f, 0, 1, 1},
        {kSpectrum, "Spectrum", kTypeBuffer, 0.0f, 0, 1, 16},
        {kTint, "Tint", kTypeRed, 0.5f, 0, 1, 1},
        {kTintGreen, "Tint_green", kTypeGreen, 0.5f, 0, 1, 1},
        {kTintBlue, "Tint_blue", kTypeBlue, 0.5f, 0, 1, 1},
        {kGlow, "Glow", kTypeHue, 0.0f, 0, 1, 1},
        {kGlowSaturation, "Glow_saturation", kTypeSaturation, 0.0f, 0, 1, 1},
        {kGlowBrightness, "Glow_brightness", kTypeBrightness, 1.0f, 0, 1, 1},
        {kGlowAlpha, "Glow_alpha", kTypeAlpha, 1.0f, 0, 1, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_NE(module->ParamName(row.number), nullptr);
        EXPECT_STREQ(module->ParamName(row.number), row.name);
        EXPECT_EQ(module->ParamType(row.number), row.type);
        EXPECT_EQ(module->ParamDefault(row.number), row.defaultValue);
        const auto range = module->Range(row.number);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->min, row.min);
        EXPECT_EQ(range->max, row.max);
        EXPECT_EQ(module->ElementCount(row.number), row.elements);
        EXPECT_EQ(module->ParamUsage(row.number), row.type == kTypeBuffer ? 1u : 0u);
        EXPECT_EQ(module->ParamVisible(row.number), true);
    }
    // 0.5 travels as its bit pattern.
    EXPECT_EQ(module->Call(kGetParameterDefault, kAmount), 0x3F000000u);
}

// Option element i is named by the list and has the value i as a float. Index 3 is one past the
// three elements, so both answers are empty.
TEST(ParamTable, OptionElementsAreNamesWithTheirPositions)
{
    auto module = LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    const char* names[] = {"Alpha", "Luma", "Full"};
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        ASSERT_NE(module->ElementName(kMode, i), nullptr);
        EXPECT_STREQ(module->ElementName(kMode, i), names[i]);
        EXPECT_EQ(module->ElementValue(kMode, i), static_cast<float>(i));
    }
    EXPECT_EQ(module->ElementName(kMode, 3), nullptr);
    EXPECT_EQ(module->ElementValue(kMode, 3), std::nullopt);
}

// A text row has one element and a file row none. The file row lists its three extensions in
// order, and index 3 is past the end. Mode has no separators, so even index 0 has none.
TEST(ParamTable, TextAndFileRows)
{
    auto module = LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    EXPECT_EQ(module->ParamType(kTitle), kTypeText);
    EXPECT_STREQ(module->ParamDefaultText(kTitle), "Hello");
    EXPECT_EQ(module->ElementCount(kTitle), 1u);
    EXPECT_EQ(module->ParamType(kLogo), kTypeFile);
    EXPECT_STREQ(module->ParamDefaultText(kLogo), "logo.png");
    EXPECT_EQ(module->ElementCount(kLogo), 0u);
    ASSERT_EQ(module->FileExtensionCount(kLogo), 3u);
    const char* extensions[] = {"png", "jpg", "gif"};
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_STREQ(module->FileExtension(kLogo, i), extensions[i]);
    EXPECT_EQ(module->FileExtension(kLogo, 3), nullptr);
    EXPECT_EQ(module->FileExtensionCount(kTitle), 0u);
    EXPECT_EQ(module->SeparatorCount(kMode), 0u);
    EXPECT_EQ(module->SeparatorIndex(kMode, 0), std::nullopt);
}

TEST(ParamTable, GroupsAreCopiedWithoutTerminatorUpToTheBufferSize)
{
    auto module = LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    EXPECT_EQ(module->ParamGroup(kAmount), "Look");
    EXPECT_EQ(module->ParamGroup(kSize), "Look");
    // Count has no group, which comes back as the empty string.
    EXPECT_EQ(module->ParamGroup(kCount), "");
    // A buffer of 2 gets the first two bytes and nothing after them.
    char buffer[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The buffer starts zeroed, so any byte the call wrote past index 1 would show in the
    // comparison of all 8 bytes. A size of 2 leaves room for "Lo" only.
    TextQuery query{kAmount, buffer, 2};
    EXPECT_EQ(module->CallWith(kGetParamGroup, &query), kSuccess);
    EXPECT_EQ(std::string(buffer, 8), std::string("Lo\0\0\0\0\0\0", 8));
}

// Each test gets a fresh instance of the kinds module, made with a 16 by 16 viewport after the
// base fixture's SetUp has run.
class ParamValues : public hosttest::GLTest
{
protected:
    void SetUp() override
    {
        hosttest::GLTest::SetUp();
        module = LoadModule(hosttest::KindsModulePath());
        ASSERT_TRUE(module);
        instance = Instance::Create(*module, {0, 0, 16, 16});
        ASSERT_TRUE(instance);
    }
    void TearDown() override
    {
        // The instance was created from *module, so it is released first.
        instance.reset();
        module.reset();
    }
    std::unique_ptr<Module> module;
    std::unique_ptr<Instance> instance;
};

// Text rows start from their default texts, as numeric rows start from their default values.
TEST_F(ParamValues, InstancesStartAtTheDefaults)
{
    EXPECT_EQ(instance->GetParam(kAmount), 0.5f);
    // The instance gets the row's default, so a plain parameter starts clamped.
    EXPECT_EQ(instance->GetParam(kBig), 1.0f);
    EXPECT_EQ(instance->GetParam(kSize), 250.0f);
    EXPECT_EQ(instance->GetParam(kMode), 1.0f);
    EXPECT_EQ(instance->GetParam(kEnabled), 1.0f);
    EXPECT_STREQ(instance->GetParamText(kTitle), "Hello");
    EXPECT_STREQ(instance->GetParamText(kLogo), "logo.png");
}

// Each case sets a value, reads it back and reads its display text, which is printed with six
// decimals. Values are stored as given except for Mode: 2.7 lies within the three options and is
// kept, while 5 and -1 lie outside them and read back as option 0.
TEST_F(ParamValues, NumericKindsSetGetAndDisplay)
{
    struct Case
    {
        std::uint32_t number;
        float value;
        float readBack;
        const char* display;
    };
    const Case cases[] = {
        {kAmount, 0.5f, 0.5f, "0.500000"},
        {kAmount, 7.25f, 7.25f, "7.250000"}, // values are not validated
        {kSize, 900.0f, 900.0f, "900.000000"},
        {kSize, 1.0e9f, 1.0e9f, "1000000000.000000"},
        {kCount, 4.0f, 4.0f, "4.000000"},
        {kMode, 1.0f, 1.0f, "1.000000"},
        {kMode, 2.7f, 2.7f, "2.700000"},
        {kMode, 5.0f, 0.0f, "0.000000"},  // beyond the list: option 0
        {kMode, -1.0f, 0.0f, "0.000000"}, // negative: option 0
        {kEnabled, 0.0f, 0.0f, "0.000000"},
        {kSpectrum, 0.25f, 0.25f, "0.250000"},
        {kGlow, 1.0f, 1.0f, "1.000000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.number) + " = " + std::to_string(c.value));
        EXPECT_EQ(instance->SetParam(c.number, c.value), kSuccess);
        EXPECT_EQ(instance->GetParam(c.number), c.readBack);
        // The text of 1e9 is "1000000000.000000", 17 characters, so the expected text is cut to
        // "1000000000.00000".
        const char* display = instance->Display(c.number);
        ASSERT_NE(display, nullptr);
        // The display text is cut after 16 characters.
        EXPECT_EQ(std::string(display), std::string(c.display).substr(0, 16));
    }
}

// A host's interface thread and render thread may ask one instance for the
// display texts of two parameters at once: each gets its own parameter's.
TEST_F(ParamValues, TwoThreadsGetTheirOwnDisplayTexts)
{
    ASSERT_EQ(instance->SetParam(kAmount, 0.25f), kSuccess);
    ASSERT_EQ(instance->SetParam(kSize, 900.0f), kSuccess);
    // ready is a start line that both threads cross before asking. wrong counts every null or
    // mismatched text from either thread.
    std::atomic<int> wrong{0}, ready{0};
    const auto ask = [&](std::uint32_t number, const char* want)
    {
        // Both threads ask at the same time, not one after the other.
        ++ready;
        // Spins until both threads have arrived, so the 200000 asks of one overlap those of the
        // other instead of one thread finishing first.
        while (ready < 2)
        {
        }
        for (int i = 0; i < 200000; ++i)
        {
            const char* display = instance->Display(number);
            if (!display || std::strcmp(display, want) != 0) ++wrong;
        }
    };
    std::thread a(ask, kAmount, "0.250000");
    std::thread b(ask, kSize, "900.000000");
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Text and file rows store texts but have no display text, so the display call fails for both.
TEST_F(ParamValues, TextKindsSetGetAndHaveNoDisplay)
{
    EXPECT_EQ(instance->SetParamText(kTitle, "Nuv"), kSuccess);
    EXPECT_STREQ(instance->GetParamText(kTitle), "Nuv");
    EXPECT_EQ(instance->SetParamText(kLogo, "/tmp/logo.jpg"), kSuccess);
    EXPECT_STREQ(instance->GetParamText(kLogo), "/tmp/logo.jpg");
    // A null text becomes the empty text.
    EXPECT_EQ(instance->SetParamText(kTitle, nullptr), kSuccess);
    EXPECT_STREQ(instance->GetParamText(kTitle), "");
    EXPECT_EQ(instance->DisplayRaw(kTitle), kFail);
    EXPECT_EQ(instance->DisplayRaw(kLogo), kFail);
}

TEST_F(ParamValues, OutOfRangeNumbersFailAndChangeNothing)
{
    // 1000 is far past the 19 rows. A missing row fails to set, reads as 0, has no display and
    // takes no element value. Spectrum has 16 elements, so index 16 fails and 15 is its last.
    const std::uint32_t missing = 1000;
    EXPECT_EQ(instance->SetParam(missing, 1.0f), kFail);
    EXPECT_EQ(instance->GetParam(missing), 0.0f);
    EXPECT_EQ(instance->DisplayRaw(missing), kFail);
    EXPECT_EQ(instance->SetElementValue(missing, 0, 1.0f), kFail);
    EXPECT_EQ(instance->SetElementValue(kSpectrum, 16, 1.0f), kFail);
    EXPECT_EQ(instance->SetElementValue(kSpectrum, 15, 0.75f), kSuccess);
    // Passing the instance handle asks for the instance's element, not the prototype's.
    EXPECT_EQ(module->ElementValue(kSpectrum, 15, instance->Handle()), 0.75f);
    // The prototype's row is not the instance's.
    EXPECT_EQ(module->ElementValue(kSpectrum, 15), 0.0f);
}

TEST_F(ParamValues, EventsAreCollectedWithinTheHostsCapacity)
{
    // count starts at 99 so the check shows that the call overwrites it: a fresh instance has no
    // events.
    std::uint32_t count = 99;
    EXPECT_EQ(instance->ParamEvents(nullptr, 0, &count), kSuccess);
    EXPECT_EQ(count, 0u);

    // Raising marks three rows: Amount with flags 2, Size with 1 and Mode with 8. A null array
    // with capacity 0 only reports that number.
    ASSERT_EQ(instance->SetParam(kRaise, 1.0f), kSuccess);
    // Asking for the count leaves the flags pending.
    EXPECT_EQ(instance->ParamEvents(nullptr, 0, &count), kSuccess);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(instance->ParamEvents(nullptr, 0, &count), kSuccess);
    EXPECT_EQ(count, 3u);

    // Capacity 0 writes nothing.
    std::vector<ParamEventRecord> events;
    // With an array but capacity 0, the count is what was written, 0, and the three events stay
    // pending.
    EXPECT_EQ(instance->ParamEvents(&events, 0, &count), kSuccess);
    EXPECT_EQ(count, 0u);

    const ParamEventRecord expected[] = {{kAmount, 2}, {kSize, 1}, {kMode, 8}};
    // One event per call, taken in ascending parameter number. Each delivered event leaves the
    // pending set, so the later call with room for 4 gets none.
    for (const ParamEventRecord& e : expected)
    {
        EXPECT_EQ(instance->ParamEvents(&events, 1, &count), kSuccess);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(events[0].number, e.number);
        EXPECT_EQ(events[0].flags, e.flags);
    }
    EXPECT_EQ(instance->ParamEvents(&events, 4, &count), kSuccess);
    EXPECT_EQ(count, 0u);

    // Raising also renamed Amount and hid Size on this instance only. Count has no display name,
    // and row 1000 answers empty.
    EXPECT_EQ(instance->DisplayName(kAmount), "Amount Now");
    EXPECT_EQ(module->ParamVisible(kSize, instance->Handle()), false);
    EXPECT_EQ(module->ParamVisible(kSize), true); // the prototype is untouched
    EXPECT_EQ(instance->DisplayName(kCount), "");
    EXPECT_EQ(instance->DisplayName(1000), "");

    // The same display name again raises nothing.
    ASSERT_EQ(instance->SetParam(kRaise, 1.0f), kSuccess);
    EXPECT_EQ(instance->ParamEvents(&events, 4, &count), kSuccess);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(events[0].number, kMode);
}

} // namespace
