// The dispatcher's answers as a host sees them: unknown codes, missing
// instances, null records, capabilities.

#include "HostTestEnv.h"

namespace
{

using namespace standin;
using hosttest::LoadModule;

// The parameter count must answer without an explicit Initialise. The kinds module registers 19
// parameters.
TEST(Dispatch, ParameterCountIsTheFirstCallAHostMayMake)
{
    auto module = LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    EXPECT_EQ(module->Call(kGetNumParameters), 19u);
    // Deinitialise drops the prototype; the next query makes it again.
    EXPECT_EQ(module->Deinitialise(), kSuccess);
    // After Deinitialise the count still comes back as 19 because the query makes the prototype
    // again on demand.
    EXPECT_EQ(module->Call(kGetNumParameters), 19u);
    EXPECT_EQ(module->Initialise(), kSuccess);
    // A second Initialise on an initialised module still succeeds.
    EXPECT_EQ(module->Initialise(), kSuccess);
}

TEST(Dispatch, CodesOutsideTheTableFail)
{
    auto module = LoadModule(hosttest::MainModulePath());
    ASSERT_TRUE(module);
    // None of these codes is handled, from small gaps up to the top of the 32-bit range, and each
    // call gets zero input and instance arguments.
    for (std::uint32_t code :
         {1u, 3u, 11u, 12u, 14u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 52u, 53u, 100u, 0xFFFFFFFFu})
        EXPECT_EQ(module->Call(code, 0, 0), kFail) << "code " << code;
}

TEST(Dispatch, InstanceCodesWithoutAnInstanceAnswerTheirFailureValue)
{
    auto module = LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    char buffer[16] = {};
    // The records are valid, so a failure can only come from the zero instance handle passed as
    // the third argument below.
    TextQuery text{0, buffer, sizeof(buffer)};
    ParamEventsQuery events{0, nullptr};
    SetParameterRecord set{0, 0};
    double seconds = 1.0;
    BeatRecord beat{120.0f, 0.0f};
    HostInfoRecord host{"h", "1"};
    ElementValueRecord element{10, 0, 1.0f};
    ViewportRecord viewport{0, 0, 8, 8};
    ProcessRecord process{0, nullptr, 0};
    struct Case
    {
        std::uint32_t code;
        std::uint64_t input;
    };
    // Most inputs are record addresses carried in the 64-bit input, while kSetSampleRate passes
    // the rate itself and kEnablePluginCap passes a capability code.
    const Case cases[] = {
        {kGetParameterDisplay, 0},
        {kSetParameter, reinterpret_cast<std::uintptr_t>(&set)},
        {kGetParameter, 0},
        {kGetInputStatus, 0},
        {kProcessOpenGL, reinterpret_cast<std::uintptr_t>(&process)},
        {kDeinstantiateGL, 0},
        {kSetTime, reinterpret_cast<std::uintptr_t>(&seconds)},
        {kConnect, 0},
        {kDisconnect, 0},
        {kResize, reinterpret_cast<std::uintptr_t>(&viewport)},
        {kSetParameterElementValue, reinterpret_cast<std::uintptr_t>(&element)},
        {kSetBeatInfo, reinterpret_cast<std::uintptr_t>(&beat)},
        {kSetHostInfo, reinterpret_cast<std::uintptr_t>(&host)},
        {kSetSampleRate, 44100},
        {kGetParamEvents, reinterpret_cast<std::uintptr_t>(&events)},
        {kEnablePluginCap, kCapTopLeftOrientation},
        {kGetParamDisplayName, reinterpret_cast<std::uintptr_t>(&text)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module->Call(c.code, c.input, 0), kFail) << "code " << c.code;
}

TEST(Dispatch, NullRecordsAnswerTheFailureValue)
{
    auto module = LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    struct Case
    {
        std::uint32_t code;
        std::uint64_t failure;
    };
    // Failure values differ by code: texts and the file-extension answer 0, which is a null
    // pointer, while the others answer kFail.
    const Case pluginLevel[] = {
        {kGetRange, kFail},
        {kGetThumbnail, kFail},
        {kGetParamGroup, kFail},
        {kInstantiateGL, kFail},
        {kGetParameterElementName, 0},
        {kGetFileExtension, 0},
        {kGetSeparatorElementIndex, kFail},
        {kGetParameterElementValue, kFail},
    };
    for (const Case& c : pluginLevel) EXPECT_EQ(module->Call(c.code, 0, 0), c.failure) << c.code;
}

TEST(Dispatch, PlugInLevelAnswersForMissingRows)
{
    auto module = LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    // The kinds module has 19 rows, so row 1000 exists for none of these queries.
    const std::uint32_t missing = 1000;
    EXPECT_EQ(module->ParamName(missing), nullptr);
    EXPECT_EQ(module->Call(kGetParameterDefault, missing), kFail);
    EXPECT_EQ(module->Call(kGetParameterType, missing), kFail);
    EXPECT_EQ(module->Call(kGetParameterUsage, missing), kFail);
    EXPECT_EQ(module->Call(kGetNumParameterElements, missing), kFail);
    EXPECT_EQ(module->Call(kGetParamVisibility, missing), kFail);
    EXPECT_EQ(module->FileExtensionCount(missing), 0u);
    EXPECT_EQ(module->SeparatorCount(missing), 0u);
    EXPECT_EQ(module->FileExtension(missing, 0), nullptr);
    EXPECT_EQ(module->ElementName(missing, 0), nullptr);
    // A range query without a row still answers: 0 to 1.
    const auto range = module->Range(missing);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->min, 0.0f);
    EXPECT_EQ(range->max, 1.0f);
    // A group query without a row copies nothing and succeeds; size 0 fails.
    EXPECT_EQ(module->ParamGroup(missing), std::string());
    char buffer[4] = {};
    TextQuery query{0, buffer, 0};
    EXPECT_EQ(module->CallWith(kGetParamGroup, &query), kFail);
}

// When the prototype cannot be made because its constructor throws, every
// plug-in-level code answers its own failure value (null texts and zero counts
// included) and each call leaves one diagnostic line; once the fault is gone
// the prototype is made as usual.
TEST(Dispatch, AThrowingPrototypeAnswersEachCodesFailureValue)
{
    auto module = LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    // De-initialising first removes the prototype; without it an existing prototype would answer
    // and the throwing constructor would never run.
    ASSERT_EQ(module->Deinitialise(), kSuccess);
    struct Case
    {
        std::uint32_t code;
        std::uint64_t failure;
    };
    const Case cases[] = {
        {kInitialise, kFail},
        {kGetNumParameters, kFail},
        {kGetParameterName, 0},
        {kGetParameterDefault, kFail},
        {kGetPluginCaps, kFail},
        {kGetParameterType, kFail},
        {kGetParameterUsage, kFail},
        {kGetShortName, 0},
        {kGetNumFileExtensions, 0},
        {kGetNumElementSeparators, 0},
        {kGetNumParameterElements, kFail},
        {kGetParamVisibility, kFail},
    };
    // While this variable is set, every attempt by KindsPlugin's constructor to make the prototype
    // throws "cannot construct".
    setenv("NUV_TEST_FAIL", "construct-throw", 1);
    for (const Case& c : cases)
    {
        // Output is captured around each call on its own, so every code must print exactly one
        // line, naming the code in decimal.
        testing::internal::CaptureStdout();
        EXPECT_EQ(module->Call(c.code, 0, 0), c.failure) << "code " << c.code;
        const std::string line = testing::internal::GetCapturedStdout();
        EXPECT_EQ(line, "Nuv plugMain: function code " + std::to_string(c.code) +
                            " stopped by an exception: cannot construct\n");
    }
    unsetenv("NUV_TEST_FAIL");
    // With the variable unset, the same module makes its prototype as usual.
    EXPECT_EQ(module->Call(kGetNumParameters), 19u);
}

TEST(Dispatch, CapabilitiesOfAnEffect)
{
    auto module = LoadModule(hosttest::MainModulePath());
    ASSERT_TRUE(module);
    EXPECT_EQ(module->Capability(kCapSetTime), 1u);
    EXPECT_EQ(module->Capability(kCapMinInputs), 1u);
    EXPECT_EQ(module->Capability(kCapMaxInputs), 1u);
    EXPECT_EQ(module->Capability(kCapTopLeftOrientation), 0u);
    // An unknown capability code answers 0, as an unsupported one does.
    EXPECT_EQ(module->Capability(12345), 0u);
    EXPECT_EQ(module->ShortName(), nullptr);
}

TEST(Dispatch, NoThumbnailIsRegistered)
{
    auto module = LoadModule(hosttest::MainModulePath());
    ASSERT_TRUE(module);
    // The width and height are preset to 7 so the test can show that the failed query resets both
    // to 0.
    ThumbnailRecord query{7, 7, nullptr};
    EXPECT_EQ(module->Thumbnail(query), kFail);
    EXPECT_EQ(query.width, 0u);
    EXPECT_EQ(query.height, 0u);
}

TEST(Dispatch, TheLogCallbackIsStoredAndNeverCalled)
{
    auto module = LoadModule(hosttest::MainModulePath());
    ASSERT_TRUE(module);
    // calls is static so the capture-free lambda can reach it.
    static int calls = 0;
    module->SetLogCallback([](const char*) { ++calls; });
    module->ParamCount();
    // Row 999 is missing from the table, so this query would be a place for a log message.
    module->Call(kGetParameterName, 999);
    EXPECT_EQ(calls, 0);
    // The callback is cleared so the module keeps no pointer into this test afterwards.
    module->SetLogCallback(nullptr);
}

class DispatchGL : public hosttest::GLTest
{
};

TEST_F(DispatchGL, InstanceLevelNullRecordsAndEnableCapabilityFail)
{
    auto module = LoadModule(hosttest::KindsModulePath());
    ASSERT_TRUE(module);
    auto instance = Instance::Create(*module, {0, 0, 16, 16});
    ASSERT_TRUE(instance);
    // A live handle gets these calls past the missing-instance check, so each kFail below comes
    // from the null record passed as input 0.
    const std::uint64_t h = instance->Handle();
    for (std::uint32_t code :
         {kSetParameter, kProcessOpenGL, kSetTime, kResize, kSetParameterElementValue, kSetBeatInfo,
          kSetHostInfo, kGetParamEvents, kGetParamDisplayName})
        EXPECT_EQ(module->Call(code, 0, h), kFail) << "code " << code;
    // Enabling fails for every code listed, including 0 and capabilities the module reports.
    for (std::uint32_t capability : {0u, kCapSetTime, kCapTopLeftOrientation})
        EXPECT_EQ(instance->EnableCapability(capability), kFail) << capability;
    EXPECT_EQ(instance->InputStatus(0), 1u);
    // Input 0 answers 1, while a status query for input 1 fails.
    EXPECT_EQ(instance->InputStatus(1), kFail);
    // Null host texts are taken as empty, never read.
    EXPECT_EQ(instance->SetHostInfo(nullptr, nullptr), kSuccess);
    EXPECT_EQ(instance->SetHostInfo("Stand-in", "1.0"), kSuccess);
    EXPECT_EQ(instance->SetSampleRate(48000), kSuccess);
    EXPECT_EQ(instance->SetBeatInfo(128.0f, 0.5f), kSuccess);
    EXPECT_EQ(instance->Resize({0, 0, 32, 32}), kSuccess);
}

} // namespace
