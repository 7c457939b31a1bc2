// A test effect on FXBase, loaded and instantiated through plugMain by the
// stand-in host in a real GL context.
#include "tools/host/Instance.h"
#include "tests/support/EngineParams.h"
#include "tools/host/EglContext.h"
#include "tools/host/Module.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

    // Its own two, then the engine's rows as an engine instance lists them.
    std::vector<std::pair<std::string, std::string>> expected = {{"Swirl_Amount", "Swirl Amount"},
                                                                 {"Glow_Mode", "Glow Mode"}};
    for (const probe::EngineParamRow& r : probe::EngineParamRows())
        expected.emplace_back(r.name, r.displayName);
    const uint32_t count = uint32_t(expected.size());
    ASSERT_EQ(module->ParamCount(), count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ASSERT_NE(module->ParamName(i), nullptr);
        EXPECT_EQ(module->ParamName(i), expected[i].first) << i;
    }
    // The option rows carry their entries.
    EXPECT_EQ(module->ElementCount(10), 12u);
    EXPECT_STREQ(module->ElementName(10, 11), "Digital");

    // Main program (InitGL) and the pre-pass and state programs (Init) compile.
    std::uint64_t result = 0;
    auto instance = standin::Instance::Create(*module, {0, 0, 320, 180}, &result);
    ASSERT_TRUE(instance) << "GL instantiation answered " << result;
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(instance->DisplayName(i), std::optional<std::string>(expected[i].second)) << i;
    EXPECT_EQ(instance->Deinstantiate(), 0u);
    module->Deinitialise();
}

} // namespace
