// A test effect on FXBase, loaded and instantiated through plugMain by the
// stand-in host in a real GL context.
#include "tools/host/Instance.h"
#include "tools/host/EglContext.h"
#include "tools/host/Module.h"

#include <gtest/gtest.h>

namespace
{

TEST(FXBaseInstance, CompilesItsProgramsAndListsItsParametersThenTheEngines)
{
    std::string error;
    auto context = standin::EglContext::Create({}, &error);
    ASSERT_TRUE(context) << error;
    auto module = standin::Module::Load(NUV_FXBASE_MODULE, &error);
    ASSERT_TRUE(module) << error;
    ASSERT_EQ(module->Initialise(), 0u);

    const char* expected[][2] = {
        {"Swirl_Amount", "Swirl Amount"}, {"Glow_Mode", "Glow Mode"},
        {"Motion_Mode", "Motion Mode"},   {"Motion", "Motion"},
        {"Motion_Sens", "Motion Sens"},   {"Motion_Decay", "Motion Decay"},
        {"Studio_3D", "Studio 3D"},       {"Debris", "Debris"},
        {"Collide", "Collide"},           {"Ground", "Ground"},
        {"Material", "Material"},         {"Edge_Smooth", "Edge Smooth"},
        {"Inertia", "Inertia"},           {"Scope", "Scope"},
        {"Mask_Source", "Mask Source"},   {"Luma_Key", "Luma Key"},
        {"Render_Scale", "Render Scale"},
    };
    const uint32_t count = uint32_t(std::size(expected));
    ASSERT_EQ(module->ParamCount(), count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ASSERT_NE(module->ParamName(i), nullptr);
        EXPECT_STREQ(module->ParamName(i), expected[i][0]) << i;
    }
    // The option rows carry their entries.
    EXPECT_EQ(module->ElementCount(10), 12u);
    EXPECT_STREQ(module->ElementName(10, 11), "Digital");

    // Main program (InitGL) and the pre-pass and state programs (Init) compile.
    std::uint64_t result = 0;
    auto instance = standin::Instance::Create(*module, {0, 0, 320, 180}, &result);
    ASSERT_TRUE(instance) << "GL instantiation answered " << result;
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(instance->DisplayName(i), std::optional<std::string>(expected[i][1])) << i;
    EXPECT_EQ(instance->Deinstantiate(), 0u);
    module->Deinitialise();
}

} // namespace
