// The shader clock: frame count, wall-clock time, and the host clock that
// FX_DEMO_CLOCK selects (run in a process of its own with the variable set).

#include "FrameHelpers.h"
#include "FrameworkTestEnv.h"

#include <cmath>
#include <cstdlib>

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

    ClockRig()
    {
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
    if (std::getenv("FX_DEMO_CLOCK")) GTEST_SKIP() << "the host clock is selected";
    ClockRig rig;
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
    if (!std::getenv("FX_DEMO_CLOCK")) GTEST_SKIP() << "needs FX_DEMO_CLOCK";
    ClockRig rig;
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

} // namespace
