// The shared output pool: sharing by size and context, release order, and
// instances in other contexts driven from other threads at the same time.

#include "tests/support/Pictures.h"

#include "engine/OutputPool.h"
#include "tools/host/EglContext.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace nuvfx;

TEST(OutputPool, SharesBySizeAndKeepsTheOthersWhenOneGoes)
{
    ASSERT_TRUE(probe::EnsureContext());
    ASSERT_TRUE(probe::EnsureContextCurrent());
    const size_t base = OutputPoolSize();
    OutputSlot a, b, c;
    ASSERT_TRUE(AcquireOutput(a, 64, 32));
    ASSERT_TRUE(AcquireOutput(b, 64, 32));
    ASSERT_TRUE(AcquireOutput(c, 32, 32));
    EXPECT_EQ(OutputTarget(a), OutputTarget(b));
    EXPECT_NE(OutputTarget(a), OutputTarget(c));
    EXPECT_EQ(OutputUseCount(a), 2);
    EXPECT_EQ(OutputPoolSize(), base + 2);

    // Asking again for the size held changes nothing.
    const ffglex::FrameBuffer* held = OutputTarget(a);
    ASSERT_TRUE(AcquireOutput(a, 64, 32));
    EXPECT_EQ(OutputTarget(a), held);
    EXPECT_EQ(OutputUseCount(a), 2);

    // A new size lets go of the old one first.
    ASSERT_TRUE(AcquireOutput(a, 32, 32));
    EXPECT_EQ(OutputTarget(a), OutputTarget(c));
    EXPECT_EQ(OutputUseCount(b), 1);
    EXPECT_TRUE(glIsFramebuffer(OutputTarget(b)->FBO()));

    EXPECT_FALSE(AcquireOutput(b, 0, 16)) << "no target of zero size";
    EXPECT_EQ(OutputTarget(b), nullptr);
    ReleaseOutput(a);
    ReleaseOutput(c);
    ReleaseOutput(c); // releasing an empty slot is harmless
    EXPECT_EQ(OutputPoolSize(), base);
}

TEST(OutputPool, ContextsOnTwoThreadsAtOnce)
{
    ASSERT_TRUE(probe::EnsureContext());
    const size_t base = OutputPoolSize();
    auto worker = [](int seed, bool* ok)
    {
        auto context = standin::EglContext::Create();
        if (!context) return;
        OutputSlot slots[4];
        for (int i = 0; i < 300; ++i)
        {
            OutputSlot& s = slots[(i + seed) % 4];
            const int w = 16 + 8 * ((i * 7 + seed) % 5);
            if (!AcquireOutput(s, w, 16) || OutputTarget(s)->Width() != uint32_t(w)) return;
            if (i % 3 == 0) ReleaseOutput(slots[(i + 1) % 4]);
        }
        for (OutputSlot& s : slots) ReleaseOutput(s);
        *ok = glGetError() == GL_NO_ERROR;
    };
    bool ok1 = false, ok2 = false;
    std::thread t1(worker, 1, &ok1), t2(worker, 2, &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    EXPECT_EQ(OutputPoolSize(), base);
    ASSERT_TRUE(probe::EnsureContextCurrent());
}
