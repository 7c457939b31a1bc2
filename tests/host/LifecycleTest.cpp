// An instance's life as a host drives it: instantiate, connect (explicitly or
// by the first frame), frames, disconnect, tear-down; and what the frames draw.

#include "HostTestEnv.h"

#include <GL/glew.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{

using namespace standin;
using hosttest::LoadModule;

enum : std::uint32_t
{
    kAmount = 0,
    kSize = 2,
    kCount = 3,
    kMode = 4,
    kEnabled = 7,
    kPulse = 8,
    kFire = 9,
    kTint = 11,
    kTintGreen = 12,
    kTintBlue = 13,
    kGlow = 14,
    kGlowSaturation = 15,
    kGlowBrightness = 16,
    kGlowAlpha = 17,
};

// Collects the lifecycle words the test module appends to its journal.
class Journal
{
public:
    Journal() : path_(testing::TempDir() + "nuv_lifecycle_journal.txt")
    {
        std::remove(path_.c_str());
        setenv("NUV_TEST_JOURNAL", path_.c_str(), 1);
    }
    ~Journal()
    {
        unsetenv("NUV_TEST_JOURNAL");
        std::remove(path_.c_str());
    }
    std::string Read() const
    {
        std::ifstream file(path_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    std::string path_;
};

class Lifecycle : public hosttest::GLTest
{
protected:
    void SetUp() override
    {
        hosttest::GLTest::SetUp();
        module = LoadModule(hosttest::KindsModulePath());
        ASSERT_TRUE(module);
    }
    std::unique_ptr<Module> module;
};

TEST_F(Lifecycle, AFrameWithoutConnectConnectsFirstAndTearDownDisconnects)
{
    Journal journal;
    auto instance = Instance::Create(*module, {0, 0, 16, 4});
    ASSERT_TRUE(instance);
    auto target = HostTarget::Create(16, 4);
    const auto pixels = hosttest::TestPattern(16, 4);
    auto input = HostTexture::FromRGBA8(pixels.data(), 16, 4);
    EXPECT_EQ(ProcessFrame(*instance, *target, {input.get()}), kSuccess);
    EXPECT_EQ(ProcessFrame(*instance, *target, {input.get()}), kSuccess);
    EXPECT_EQ(instance->Deinstantiate(), kSuccess);
    EXPECT_EQ(journal.Read(), "connect\ndisconnect\ndeinitgl\ndestroy\n");
}

// A de-initialise while another thread asks a plug-in-level question: the
// prototype the question reads lives until the answer is made.
TEST_F(Lifecycle, DeinitialiseWaitsForTheQueryThatReadsThePrototype)
{
    Journal journal;
    setenv("NUV_TEST_FAIL", "slow-query", 1);
    ASSERT_EQ(module->Initialise(), kSuccess);
    std::thread query([&] { module->ShortName(); });
    // The query is inside the prototype before the de-initialise.
    for (int i = 0; i < 1000 && journal.Read().find("query-begin") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(module->Deinitialise(), kSuccess);
    query.join();
    unsetenv("NUV_TEST_FAIL");
    EXPECT_EQ(journal.Read(), "query-begin\nquery-end\ndestroy\n");

    // Questions of every plug-in-level kind against de-initialise and
    // initialise in a loop: every answer is the table's.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread asker(
        [&]
        {
            while (!stop)
            {
                // Only answers that are values: a text pointer may outlive
                // its prototype once the call is over.
                if (module->ParamCount() != std::optional<std::uint32_t>(19)) ++wrong;
                if (module->ParamType(kCount) != std::optional<std::uint32_t>(kTypeInteger))
                    ++wrong;
                const auto range = module->Range(kSize);
                if (!range || range->min != 0.0f || range->max != 1000.0f) ++wrong;
            }
        });
    for (int i = 0; i < 300; ++i)
    {
        module->Deinitialise();
        module->Initialise();
    }
    stop = true;
    asker.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Lifecycle, ExplicitConnectAndDisconnect)
{
    Journal journal;
    auto instance = Instance::Create(*module, {0, 0, 16, 4});
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->Connect(), kSuccess);
    auto target = HostTarget::Create(16, 4);
    const auto pixels = hosttest::TestPattern(16, 4);
    auto input = HostTexture::FromRGBA8(pixels.data(), 16, 4);
    EXPECT_EQ(ProcessFrame(*instance, *target, {input.get()}), kSuccess);
    EXPECT_EQ(instance->Disconnect(), kSuccess);
    instance.reset();
    // Disconnected by the host: tear-down does not disconnect again.
    EXPECT_EQ(journal.Read(), "connect\ndisconnect\ndeinitgl\ndestroy\n");
}

TEST_F(Lifecycle, AFrameWithoutAnInputFailsAndTheInstanceStaysUsable)
{
    auto instance = Instance::Create(*module, {0, 0, 16, 4});
    ASSERT_TRUE(instance);
    auto target = HostTarget::Create(16, 4);
    const auto state = GLStateSnapshot::Capture();
    EXPECT_EQ(ProcessFrame(*instance, *target, {}), kFail);
    EXPECT_EQ(ProcessFrame(*instance, *target, {nullptr}), kFail);
    EXPECT_EQ(GLStateSnapshot::Capture().Compare(state), "");
    const auto pixels = hosttest::TestPattern(16, 4);
    auto input = HostTexture::FromRGBA8(pixels.data(), 16, 4);
    EXPECT_EQ(ProcessFrame(*instance, *target, {input.get()}), kSuccess);
}

TEST_F(Lifecycle, TheMainModuleInstantiatesAndDrawsUnderEGL)
{
    auto main = LoadModule(hosttest::MainModulePath());
    ASSERT_TRUE(main);
    auto instance = Instance::Create(*main, {0, 0, 32, 32});
    ASSERT_TRUE(instance);
    auto target = HostTarget::Create(32, 32);
    const auto pixels = hosttest::TestPattern(32, 32);
    auto input = HostTexture::FromRGBA8(pixels.data(), 32, 32);
    const auto state = GLStateSnapshot::Capture();
    EXPECT_EQ(ProcessFrame(*instance, *target, {input.get()}), kSuccess);
    EXPECT_EQ(GLStateSnapshot::Capture().Compare(state), "");
}

// The picture drawn from pixel row 1 up (row 0 holds the uniform probe).
void ExpectCopy(const HostTarget& target, const std::vector<std::uint8_t>& picture)
{
    const auto out = target.ReadRGBA8();
    const std::size_t rowBytes = std::size_t(target.Width()) * 4;
    std::size_t mismatches = 0;
    for (std::size_t i = rowBytes; i < out.size(); ++i) mismatches += out[i] != picture[i];
    EXPECT_EQ(mismatches, 0u);
}

TEST_F(Lifecycle, AnEffectDrawsTheHostsPictureExactlyAlsoInsideALargerTexture)
{
    struct Case
    {
        std::uint32_t width, height, hardwareWidth, hardwareHeight;
    };
    const Case cases[] = {{24, 10, 24, 10}, {24, 10, 32, 16}, {20, 7, 64, 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " +
                     std::to_string(c.hardwareWidth) + "x" + std::to_string(c.hardwareHeight));
        auto instance = Instance::Create(*module, {0, 0, c.width, c.height});
        ASSERT_TRUE(instance);
        auto target = HostTarget::Create(c.width, c.height);
        const auto picture = hosttest::TestPattern(c.width, c.height);
        auto input = HostTexture::FromRGBA8(picture.data(), c.width, c.height, c.hardwareWidth,
                                            c.hardwareHeight);
        ASSERT_EQ(ProcessFrame(*instance, *target, {input.get()}), kSuccess);
        ExpectCopy(*target, picture);
    }
}

std::uint32_t Rgba(int r, int g, int b, int a)
{
    return (std::uint32_t(r) << 24) | (std::uint32_t(g) << 16) | (std::uint32_t(b) << 8) |
           std::uint32_t(a);
}

TEST_F(Lifecycle, UniformsReachTheShader)
{
    auto instance = Instance::Create(*module, {0, 0, 16, 4});
    ASSERT_TRUE(instance);
    auto target = HostTarget::Create(16, 4);
    const auto picture = hosttest::TestPattern(16, 4);
    auto input = HostTexture::FromRGBA8(picture.data(), 16, 4);

    struct Set
    {
        std::uint32_t number;
        float value;
    };
    const Set sets[] = {
        {kTint, 1.0f},           {kTintGreen, 0.0f},      {kTintBlue, 0.2f},  {kGlow, 1.0f},
        {kGlowSaturation, 1.0f}, {kGlowBrightness, 1.0f}, {kGlowAlpha, 0.6f}, {kEnabled, 0.3f},
        {kPulse, 1.0f},          {kFire, 1.0f},           {kAmount, 0.2f},    {kSize, 600.0f},
        {kMode, 2.0f},           {kCount, 4.0f},
    };
    for (const Set& s : sets) ASSERT_EQ(instance->SetParam(s.number, s.value), kSuccess);

    ASSERT_EQ(ProcessFrame(*instance, *target, {input.get()}), kSuccess);
    EXPECT_EQ(target->ReadPixel(0, 0), Rgba(255, 0, 51, 255));    // RGB group as one vec3
    EXPECT_EQ(target->ReadPixel(1, 0), Rgba(255, 0, 0, 153));     // hue 1.0 is red
    EXPECT_EQ(target->ReadPixel(2, 0), Rgba(255, 255, 255, 255)); // bool 0.3, event, trigger
    EXPECT_EQ(target->ReadPixel(3, 0), Rgba(1, 51, 153, 255));    // frame 1, Amount, Size
    EXPECT_EQ(target->ReadPixel(4, 0), Rgba(102, 102, 0, 255));   // Mode 2, Count 4, text 0

    // The trigger fell back after one frame; the event keeps its value.
    EXPECT_EQ(instance->GetParam(kFire), 0.0f);
    EXPECT_EQ(instance->GetParam(kPulse), 1.0f);
    ASSERT_EQ(ProcessFrame(*instance, *target, {input.get()}), kSuccess);
    EXPECT_EQ(target->ReadPixel(2, 0), Rgba(255, 255, 0, 255));
    EXPECT_EQ(target->ReadPixel(3, 0), Rgba(2, 51, 153, 255));
}

TEST_F(Lifecycle, TheHostsGLStateSurvivesEveryCall)
{
    // The host keeps its own objects bound across plug-in calls.
    GLuint hostTextures[3];
    glGenTextures(3, hostTextures);
    for (GLuint unit = 0; unit < 3; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, hostTextures[unit]);
    }
    glActiveTexture(GL_TEXTURE2);
    GLuint hostVao = 0;
    glGenVertexArrays(1, &hostVao);
    glBindVertexArray(hostVao);
    GLuint hostBuffer = 0;
    glGenBuffers(1, &hostBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, hostBuffer);
    glViewport(1, 2, 3, 4);

    const auto state = GLStateSnapshot::Capture();
    auto instance = Instance::Create(*module, {0, 0, 16, 4});
    ASSERT_TRUE(instance);
    EXPECT_EQ(GLStateSnapshot::Capture().Compare(state), "") << "after instantiate";

    auto target = HostTarget::Create(16, 4);
    const auto picture = hosttest::TestPattern(16, 4);
    auto input = HostTexture::FromRGBA8(picture.data(), 16, 4);
    glActiveTexture(GL_TEXTURE2); // the helpers above restore bindings, not the unit
    const auto before = GLStateSnapshot::Capture();
    ASSERT_EQ(before.Compare(state), "");
    for (int frame = 0; frame < 2; ++frame)
    {
        EXPECT_EQ(ProcessFrame(*instance, *target, {input.get()}), kSuccess);
        EXPECT_EQ(GLStateSnapshot::Capture().Compare(before), "") << "after frame " << frame;
    }
    EXPECT_EQ(instance->Resize({0, 0, 8, 8}), kSuccess);
    EXPECT_EQ(instance->Deinstantiate(), kSuccess);
    EXPECT_EQ(GLStateSnapshot::Capture().Compare(before), "") << "after deinstantiate";

    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &hostBuffer);
    glDeleteVertexArrays(1, &hostVao);
    for (GLuint unit = 0; unit < 3; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(3, hostTextures);
}

// Live GL objects of the kinds a plug-in instance makes, among the first
// names; a leak shows up as a difference.
std::array<int, 4> LiveGLObjects()
{
    std::array<int, 4> live{};
    for (GLuint name = 1; name < 2048; ++name)
    {
        live[0] += glIsProgram(name) == GL_TRUE;
        live[1] += glIsShader(name) == GL_TRUE;
        live[2] += glIsBuffer(name) == GL_TRUE;
        live[3] += glIsVertexArray(name) == GL_TRUE;
    }
    return live;
}

// Every way instantiation or tear-down can go wrong: the instance is
// destroyed, its GL objects released, the host gets the failure value, and an
// exception leaves one diagnostic line. A failed InitGL runs DeInitGL (and so
// Clean) twice: once in the plug-in base, once in the dispatcher.
TEST_F(Lifecycle, FailuresDestroyTheInstanceAndLeaveNoGLObject)
{
    struct Case
    {
        const char* fail;
        bool inTearDown; // the failure comes at code 19, after a good code 18
        const char* journal;
        const char* line; // what the diagnostic line says, or null for none
    };
    const Case cases[] = {
        {"defaults-throw", false, "destroy\n",
         "Nuv plugMain: function code 18 stopped by an exception: no value for you\n"},
        {"init-throw", false, "deinitgl\ndestroy\n",
         "Nuv plugMain: function code 18 stopped by an exception: init went wrong\n"},
        {"init-fail", false, "deinitgl\ndeinitgl\ndestroy\n", nullptr},
        {"deinit-throw", true, "deinitgl\ndestroy\n",
         "Nuv plugMain: function code 19 stopped by an exception: deinit went wrong\n"},
    };
    const std::array<int, 4> before = LiveGLObjects();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fail);
        Journal journal;
        testing::internal::CaptureStdout();
        std::uint64_t answer = 0;
        if (c.inTearDown)
        {
            auto instance = Instance::Create(*module, {0, 0, 16, 4});
            ASSERT_TRUE(instance);
            setenv("NUV_TEST_FAIL", c.fail, 1);
            answer = instance->Deinstantiate();
        }
        else
        {
            setenv("NUV_TEST_FAIL", c.fail, 1);
            EXPECT_EQ(Instance::Create(*module, {0, 0, 16, 4}, &answer), nullptr);
        }
        unsetenv("NUV_TEST_FAIL");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(answer, kFail);
        EXPECT_EQ(journal.Read(), c.journal);
        EXPECT_EQ(out, c.line ? c.line : "");
        EXPECT_EQ(LiveGLObjects(), before);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // The module is none the worse for it.
    auto instance = Instance::Create(*module, {0, 0, 16, 4});
    EXPECT_TRUE(instance);
}

} // namespace
