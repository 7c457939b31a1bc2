/*
 * Makes and drops the pair's two frame buffers; a successful Make also points index at copy 0 and
 * restarts the two-frame warm-up.
 */
#include "engine/PingPong.h"

#include "engine/PassDraw.h"

namespace nuvfx
{

bool PingPong::Make(int width, int height, GLenum format, bool clear)
{
    Release();
    for (ffglex::FrameBuffer& c : copy)
    {
        if (width <= 0 || height <= 0 ||
            !c.Initialise(static_cast<uint32_t>(width), static_cast<uint32_t>(height), format))
        {
            // A failure on either copy releases both, so no half-made pair remains.
            Release();
            return false;
        }
        if (clear) ClearTarget(c);
    }
    index = 0;
    warmup = 2;
    return true;
}

void PingPong::Release()
{
    copy[0].Release();
    copy[1].Release();
    index = 0;
}

} // namespace nuvfx
