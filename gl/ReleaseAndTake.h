#pragma once
// Move assignment of a GL owner (ScreenQuad, FrameBuffer): the target first
// releases what it holds, so its context must be current, then takes over the
// source's objects; the source is left empty. Owner needs Release() and a
// Swap(Owner&) that exchanges what two owners hold without a GL call.

namespace ffglex
{

template <class Owner> Owner& ReleaseAndTake(Owner& target, Owner& source) noexcept
{
    if (&target == &source) return target;
    target.Release();
    target.Swap(source);
    return target;
}

} // namespace ffglex
