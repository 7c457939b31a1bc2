/*
 * Keeps a ring of up to four copies of the visible source picture at the capped service size and
 * hands them to the main pass newest first. Capture runs once per frame: it rebuilds the targets
 * when size or count changes and copies when the interval has passed. BindForMain then binds the
 * ring and sets each frame's age.
 */
#include "engine/PastFrames.h"

#include "engine/MainUnits.h"

#include "engine/PassVertex.h"
#include "gl/ScopedShaderBinding.h"

#include <algorithm>

namespace nuvfx
{

// A past frame holds exactly the visible picture, so it is read with plain
// 0..1 coordinates later; its edge texels take nothing from beyond the picture.
const char* const kCopyFS = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
// Picture point p in the input, stopped at the centres of the picture's
// outer texels so nothing beyond the picture is filtered in.
vec2 pictureCoord( vec2 p )
{
    vec2 h = 0.5 / vec2( max( textureSize( inputTexture, 0 ), ivec2( 1 ) ) );
    return clamp( clamp( p, 0.0, 1.0 ) * maxUV, h, max( maxUV - h, h ) );
}
void main()
{
    fragColor = texture( inputTexture, pictureCoord( uv ) );
}
)";

void RunCopy(ffglex::ShaderProgram& program, const ffglex::ScreenQuad& quad, GLuint source,
             float maxU, float maxV, const ffglex::FrameBuffer& target)
{
    ffglex::ScopedShaderBinding use(program.ProgramName());
    program.SetInt("inputTexture", 0);
    program.SetVec2("maxUV", maxU, maxV);
    TextureBindings textures{{0, source}};
    DrawPass(quad, target);
}

bool PastFrames::BuildProgram()
{
    return copy_.Build(kPassVS, kCopyFS);
}

void PastFrames::ReleaseTargets()
{
    for (ffglex::FrameBuffer& f : frames_) f.Release();
}

void PastFrames::Release()
{
    copy_.Release();
    ReleaseTargets();
    for (double& s : stamps_) s = 0.0;
    count_ = 0;
    next_ = 0;
    last_ = -1.0;
    size_ = {};
}

void PastFrames::Capture(const ffglex::ScreenQuad& quad, const CaptureInputs& in)
{
    // Any count outside 1..4 is clamped, so 0 gives a one-frame ring.
    const int n = std::clamp(in.count, 1, kMaxFrames);
    const Size want = CappedServiceSize(in.outW, in.outH, in.scale);
    bool restart = false;
    // A change of count also rebuilds, because the ring order and the stamps belong to the old
    // count.
    if (want != size_ || frames_[0].FBO() == 0 || n != count_)
    {
        ReleaseTargets();
        size_ = want;
        count_ = n;
        for (int i = 0; i < n; ++i)
        {
            if (!frames_[i].Initialise(static_cast<uint32_t>(want.width),
                                       static_cast<uint32_t>(want.height), GL_RGBA8))
            {
                // One failed target drops them all; with size_ zero, Capture returns until a later
                // call rebuilds.
                ReleaseTargets();
                size_ = {};
                break;
            }
        }
        restart = size_.width != 0;
    }
    if (size_.width == 0 || !copy_.IsBuilt()) return;

    const double t = in.time;
    // On the first capture, a clock that went back, a rebuild or a gap over 1.5 s, every slot gets
    // the current picture, so no stale frame is shown and every age starts at zero.
    const bool fill = last_ < 0.0 || t - last_ < 0.0 || restart || t - last_ > 1.5;
    if (!fill && !(t - last_ >= in.interval)) return;

    if (fill)
    {
        for (int i = 0; i < count_; ++i)
        {
            RunCopy(copy_, quad, in.source, in.maxU, in.maxV, frames_[i]);
            stamps_[i] = t;
        }
        next_ = 0;
    }
    else
    {
        RunCopy(copy_, quad, in.source, in.maxU, in.maxV, frames_[next_]);
        stamps_[next_] = t;
        // next_ always points at the oldest slot, the one written next.
        next_ = (next_ + 1) % count_;
    }
    last_ = t;
}

void PastFrames::BindForMain(ffglex::ShaderProgram& main, TextureBindings* textures,
                             double time) const
{
    if (size_.width == 0 || count_ == 0 || frames_[0].FBO() == 0) return;
    float age[kMaxFrames] = {};
    static const char* const kNames[kMaxFrames] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};
    for (int i = 0; i < kMaxFrames; ++i)
    {
        // Names beyond count_ repeat the oldest frame, so all four samplers always hold a valid
        // texture.
        const int j = std::min(i, count_ - 1);
        // The double modulo keeps the index non-negative. With count 3 and next_ 1, i = 0, 1, 2, 3
        // give slots 0, 2, 1, 1: newest first.
        const int idx = ((next_ - 1 - j) % count_ + count_) % count_;
        if (textures) textures->Bind(units::kPastFrames + GLuint(i), frames_[idx].Texture());
        main.SetInt(kNames[i], int(units::kPastFrames) + i);
        // A host time earlier than a stamp gives age zero, never a negative age.
        age[i] = static_cast<float>(std::max(0.0, time - stamps_[idx]));
    }
    main.SetVec4("echoAge", age[0], age[1], age[2], age[3]);
    main.SetInt("echoCount", count_);
}

} // namespace nuvfx
