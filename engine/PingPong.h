#pragma once
// Temporal state on the GPU: two targets, one read (the current copy) and one
// written each frame, then flipped. A pair that is (re)made or restarted runs
// two cold frames (`warm` 0) before its pass trusts the previous copy.
//
// Owner: the frame pipeline; on the host's render thread with the GL context
// current. Release before the context goes; the destructor does not touch GL.

#include "gl/FrameBuffer.h"

#include <GL/glew.h>

namespace nuvfx
{

struct PingPong
{
    ffglex::FrameBuffer copy[2];
    int index = 0;
    int warmup = 2;

    // Releases both copies and makes them anew; on failure releases both and
    // answers false. clear: start both at transparent black.
    bool Make(int width, int height, GLenum format, bool clear);
    void Release();
    bool Exists() const { return copy[0].FBO() != 0 && copy[1].FBO() != 0; }

    const ffglex::FrameBuffer& Current() const { return copy[index]; }
    const ffglex::FrameBuffer& Next() const { return copy[index ^ 1]; }
    void Flip() { index ^= 1; }

    void Restart() { warmup = 2; }
    float Warm() const { return warmup <= 0 ? 1.0f : 0.0f; }
    void CountDown()
    {
        if (warmup > 0) --warmup;
    }
};

} // namespace nuvfx
