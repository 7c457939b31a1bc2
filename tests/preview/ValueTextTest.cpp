// How the panel writes a parameter's value.

#include "tools/preview/ValueText.h"

#include <gtest/gtest.h>

namespace
{

TEST(PreviewValueText, TheModulesWordsOrTheNumberAsAPersonWritesIt)
{
    struct Case
    {
        const char* module;
        float value, minimum, maximum;
        const char* shown;
    };
    const Case cases[] = {
        {"30.000000", 30.0f, 6.0f, 80.0f, "30"}, // printf's "%f" of the value
        {"0.300000", 0.3f, 0.0f, 1.0f, "0.3"},
        {"0.850000", 0.85f, 0.0f, 1.0f, "0.85"},
        {"31.273100", 31.2731f, 6.0f, 80.0f, "31.27"}, // a dragged value, to the range's step
        {"-0.000000", -0.0f, -0.5f, 0.5f, "0"},
        {"", 0.25f, 0.0f, 1.0f, "0.25"},         // no text from the module
        {"12 px", 12.0f, 0.0f, 100.0f, "12 px"}, // the module's own words stay
        {"Green", 1.0f, 0.0f, 2.0f, "Green"},
        {"99", 3.0f, 0.0f, 8.0f, "99"}, // a number that is not the value
        {"50%", 0.5f, 0.0f, 1.0f, "50%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ffglpreview::ValueText(c.module, c.value, c.minimum, c.maximum), c.shown)
            << c.module;
}

} // namespace
