#pragma once
// Past frames: a ring of up to four earlier source pictures for effects that
// ask for them, captured at an interval and bound to the main pass newest
// first.
//
// Owner: the frame pipeline, on the host's render thread with the GL context
// current. Release before the context goes; the destructor does not touch GL.

#include "engine/FrameRules.h"
#include "engine/PassDraw.h"
#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <GL/glew.h>

namespace nuvfx
{

// Fragment text of the copy program (built with kPassVS): the visible part of
// inputTexture, exactly.
extern const char* const kCopyFS;

// One copy of the visible part (maxU x maxV of source) into target. Render
// thread, the owner's context current, `program` built from kCopyFS; the
// program in use, unit 0's binding and the viewport are put back.
void RunCopy(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, GLuint source,
             float maxU, float maxV, const ffglex::FrameBuffer& target);

class PastFrames
{
public:
    static constexpr int kMaxFrames = 4;

    bool BuildProgram();
    // Releases the program, the targets and every time.
    void Release();

    struct CaptureInputs
    {
        int count = 1;          // 1..4
        float scale = 0.5f;     // of the output size
        double interval = 0.1;  // seconds between captures
        int outW = 0, outH = 0; // output size
        double time = 0.0;      // host time
        GLuint source = 0;
        float maxU = 1.0f, maxV = 1.0f;
    };
    // Resizes when needed and captures when due. The caller restores the
    // viewport (every draw here restores it anyway).
    void Capture(const ffglex::ScreenQuad& quad, const CaptureInputs& in);

    // Binds echoTex0..3 on units 9..12 (unless textures is null: a second
    // main program of the same frame) and sets echoAge and echoCount on the
    // main program (in use). Nothing when no target exists.
    void BindForMain(ffglex::ShaderProgram& main, TextureBindings* textures, double time) const;

    Size CurrentSize() const { return size_; }
    int NextWrite() const { return next_; }

private:
    void ReleaseTargets();

    ffglex::ShaderProgram copy_;
    ffglex::FrameBuffer frames_[kMaxFrames];
    double stamps_[kMaxFrames] = {};
    int count_ = 0;
    int next_ = 0;
    double last_ = -1.0;
    Size size_;
};

} // namespace nuvfx
