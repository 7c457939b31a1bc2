#pragma once
// The memory (state) passes for effects that ask for them: a half-float
// picture that survives from frame to frame, updated by the effect's own
// state program one or more times per frame.
//
// Owner: the frame pipeline, on the host's render thread with the GL context
// current. Release before the context goes; the destructor does not touch GL.

#include "engine/FrameRules.h"
#include "engine/PingPong.h"
#include "gl/ShaderProgram.h"

namespace nuvfx
{

class MemoryPasses
{
public:
    // Resizes when needed and works out the memory step. Answers whether the
    // passes can run this frame (a target exists).
    bool Prepare(int outW, int outH, float scale, double time);
    void Release();

    PingPong& Pair() { return pair_; }
    const PingPong& Pair() const { return pair_; }
    Size CurrentSize() const { return size_; }
    float StepSeconds() const { return dt_; }
    bool Ready() const { return size_.width != 0 && pair_.Exists(); }

    ffglex::ShaderProgram program;

private:
    PingPong pair_;
    Size size_;
    float dt_ = 1.0f / 60.0f;
    double last_ = -1.0;
};

} // namespace nuvfx
