// The shader clock: frame count, wall-clock time, and the host clock that
// the instance's demo-clock switch selects (FX_DEMO_CLOCK; one test runs in a
// process of its own with the variable set).

#include "FrameHelpers.h"
#include "FrameworkTestEnv.h"
#include "platform/Environment.h"

#include <cmath>

namespace
{

using fwtest::TestEffect;

struct ClockRig
{
    TestEffect plugin;
    std::unique_ptr<standin::HostTarget> target = standin::HostTarget::Create(4, 4);
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(4 * 4 * 4, 200);
    std::unique_ptr<standin::HostTexture> input =
        standin::HostTexture::FromRGBA8(pixels.data(), 4, 4);

    explicit ClockRig(bool demoClock)
    {
        ffglqs::Diagnostics diagnostics;
        diagnostics.demoClock = demoClock;
        plugin.SetDiagnostics(diagnostics);
        plugin.SetFragmentShader(fwtest::kCopyShader);
        const FFGLViewportStruct viewport{0, 0, 4, 4};
        EXPECT_EQ(plugin.InitGL(&viewport), FF_SUCCESS);
    }
    ~ClockRig() { plugin.DeInitGL(); }
    FFResult Frame() { return fwtest::RunFrame(plugin, *target, {input.get()}); }
};

class Clock : public fwtest::GLTest
{
};

TEST_F(Clock, FramesCountFromOneAndTheFirstStepIsTheWholeTime)
{
    ClockRig rig(false);
    ASSERT_EQ(rig.Frame(), FF_SUCCESS);
    EXPECT_EQ(rig.plugin.GetFrame(), 1);
    EXPECT_EQ(rig.plugin.GetDeltaTime(), rig.plugin.GetTime());
    EXPECT_GE(rig.plugin.GetTime(), 0.0f);
    const float first = rig.plugin.GetTime();
    ASSERT_EQ(rig.Frame(), FF_SUCCESS);
    EXPECT_EQ(rig.plugin.GetFrame(), 2);
    EXPECT_GE(rig.plugin.GetTime(), first);
    EXPECT_FLOAT_EQ(rig.plugin.GetDeltaTime(), rig.plugin.GetTime() - first);
}

class DemoClock : public fwtest::GLTest
{
};

TEST_F(DemoClock, FollowsTheHostTimeWithABoundedStep)
{
    ClockRig rig(true);
    struct Case
    {
        double hostTime;
        float time;
        float deltaTime;
    };
    const Case cases[] = {
        {10.0, 10.0f, 0.25f}, // first frame: from 0, limited to a quarter second
        {10.1, 10.1f, 0.1f},  // an ordinary step
        {5.0, 5.0f, 0.0f},    // back in time
        {7.0, 7.0f, 0.25f},   // two seconds forward
        {4099.0, 3.0f, 0.0f}, // wraps every 4096 seconds
        {std::nan(""), 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hostTime);
        rig.plugin.SetTime(c.hostTime);
        ASSERT_EQ(rig.Frame(), FF_SUCCESS);
        if (!std::isnan(c.hostTime))
        {
            EXPECT_NEAR(rig.plugin.GetTime(), c.time, 1e-4f);
        }
        EXPECT_NEAR(rig.plugin.GetDeltaTime(), c.deltaTime, 1e-4f);
    }
}

// The switch is the instance's: two in one process keep their own clocks.
TEST_F(DemoClock, IsSwitchedPerInstance)
{
    ClockRig demo(true), wall(false);
    for (ClockRig* rig : {&demo, &wall}) rig->plugin.SetTime(1000.0);
    ASSERT_EQ(demo.Frame(), FF_SUCCESS);
    ASSERT_EQ(wall.Frame(), FF_SUCCESS);
    EXPECT_NEAR(demo.plugin.GetTime(), 1000.0f, 1e-3f);
    EXPECT_LT(wall.plugin.GetTime(), 100.0f) << "the wall clock counts from the instance's making";
}

// The variable reaches an instance made after it is set (this test's
// process starts with FX_DEMO_CLOCK set, see CMakeLists.txt).
TEST_F(DemoClock, TheVariableSwitchesItOnForInstancesMadeAfterIt)
{
    if (!platform::EnvironmentValue("FX_DEMO_CLOCK")) GTEST_SKIP() << "needs FX_DEMO_CLOCK";
    EXPECT_TRUE(TestEffect().GetDiagnostics().demoClock);
}

} // namespace
