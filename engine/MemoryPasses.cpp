/*
 * Keeps the memory pair at the capped service size and turns host time into a bounded step for the
 * state program. Prepare runs once per frame before the state passes and answers Ready(); Release
 * drops the program and pair and resets the clock.
 */
#include "engine/MemoryPasses.h"

#include "engine/PassDraw.h"

#include <algorithm>

namespace nuvfx
{

bool MemoryPasses::Prepare(int outW, int outH, float scale, double time)
{
    const Size want = CappedServiceSize(outW, outH, scale);
    bool restart = false;
    // A failed Make zeroes size_, so Ready() stays false and the next frame tries again.
    if (want != size_ || pair_.copy[0].FBO() == 0)
    {
        if (pair_.Make(want.width, want.height, GL_RGBA16F, true))
        {
            size_ = want;
            restart = true;
        }
        else
        {
            size_ = {};
        }
    }
    const double step = time - last_;
    if (restart || last_ < 0.0 || step < 0.0 || step > 1.0)
    {
        // A pause longer than a second (or a clock that went back) forgets.
        dt_ = 1.0f / 60.0f;
        // A fresh pair is not cleared here; an existing pair is wiped so the state starts over.
        if (Ready() && !restart)
        {
            ClearTarget(pair_.copy[0]);
            ClearTarget(pair_.copy[1]);
        }
    }
    else
    {
        // For example, a step of 0.002 s becomes 1/240 s and one of 0.2 s becomes 1/15 s.
        dt_ = static_cast<float>(std::clamp(step, 1.0 / 240.0, 1.0 / 15.0));
    }
    last_ = time;
    return Ready();
}

void MemoryPasses::Release()
{
    program.Release();
    pair_.Release();
    size_ = {};
    dt_ = 1.0f / 60.0f;
    last_ = -1.0;
}

} // namespace nuvfx
