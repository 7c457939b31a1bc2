// Each engine pass program evaluated on the GPU for small synthetic inputs and
// compared with the values the pass must produce.

#include "tests/support/Pictures.h"

#include "engine/BlitPass.h"
#include "engine/BlurPass.h"
#include "engine/InertiaPass.h"
#include "engine/MaskPass.h"
#include "engine/MaskSmoothPass.h"
#include "engine/MotionPass.h"
#include "engine/PassVertex.h"
#include "engine/PastFrames.h"
#include "engine/PhysicsPass.h"
#include "engine/RevealPass.h"
#include "engine/StabilisePass.h"
#include "gl/FrameBuffer.h"
#include "gl/ScreenQuad.h"
#include "gl/ShaderProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

using namespace probe;

namespace
{

// The GLSL smoothstep in C++, used to work out the values the shaders must give: t is clamped to
// [0, 1], then shaped as t²(3 − 2t). For example, Smoothstep(2.5, 5, 3) gives t = 0.2 and 0.04 ×
// 2.6 = 0.104; Smoothstep(2.5, 5, 6) gives t = 1.4, clamped to 1, so the result is 1.
float Smoothstep(float e0, float e1, float x)
{
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Fixture for the pass probes. Programs built with Program and targets made with NewTarget are
// recorded and freed in TearDown. ThroughEngine and BlurBoth build their own engine objects and
// release them before they return, so nothing they make outlives one call.
class PassProbe : public ::testing::Test
{
protected:
    // The EGL context is made once for the suite. Every probe below needs it current, and none of
    // them switches it.
    static void SetUpTestSuite() { ASSERT_TRUE(EnsureContext()); }
    void TearDown() override
    {
        // A program deleted while in use lives on until unbound; the engine's
        // drivers put back the program they found, which must still exist.
        glUseProgram(0);
        for (GLuint p : programs_) glDeleteProgram(p);
        for (Target& t : targets_) FreeTarget(t);
        // Checked after the frees, so a GL error raised by the test body or by the cleanup fails
        // the test here.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // Compiles fs against the engine's pass vertex shader and leaves the program in use, so a test
    // can set its uniforms straight away. A failed build records 0, which glDeleteProgram ignores.
    GLuint Program(const char* fs)
    {
        std::string log;
        GLuint p = BuildProgram(nuvfx::kPassVS, fs, &log);
        EXPECT_NE(p, 0u) << log;
        programs_.push_back(p);
        glUseProgram(p);
        return p;
    }
    // targets_ is a deque, so push_back keeps earlier elements in place. The returned reference
    // stays valid while a test makes more targets, which several tests rely on when they hold two
    // or three Target& at once.
    Target& NewTarget(int w, int h, GLenum fmt = GL_RGBA16F, const Image* data = nullptr)
    {
        targets_.push_back(MakeTarget(w, h, fmt, data));
        return targets_.back();
    }
    // Both blur passes over field through the engine's own driver, read back.
    Image BlurBoth(const Image& field)
    {
        ffglex::ShaderProgram program;
        ffglex::ScreenQuad quad;
        ffglex::FrameBuffer a, b;
        EXPECT_TRUE(program.Build(nuvfx::kPassVS, nuvfx::kBlurFS));
        EXPECT_TRUE(quad.Initialise());
        EXPECT_TRUE(a.Initialise(uint32_t(field.w), uint32_t(field.h), GL_RGBA16F));
        EXPECT_TRUE(b.Initialise(uint32_t(field.w), uint32_t(field.h), GL_RGBA16F));
        Upload(a.Texture(), field);
        nuvfx::RunBlurs(program, quad, a, b);
        // The Target only wraps a's ids so that ReadBack can use it. It is never passed to
        // FreeTarget; a.Release below deletes those objects.
        Image r = ReadBack(Target{a.FBO(), a.Texture(), field.w, field.h});
        program.Release();
        quad.Release();
        a.Release();
        b.Release();
        return r;
    }

    // One engine pass drawn by its own driver into a fresh w x h target,
    // read back. `draw(program, quad, target)` calls the driver.
    template <class Draw> static Image ThroughEngine(const char* fs, int w, int h, Draw draw)
    {
        ffglex::ShaderProgram program;
        ffglex::ScreenQuad quad;
        ffglex::FrameBuffer out;
        EXPECT_TRUE(program.Build(nuvfx::kPassVS, fs));
        EXPECT_TRUE(quad.Initialise());
        EXPECT_TRUE(out.Initialise(uint32_t(w), uint32_t(h), GL_RGBA16F));
        draw(program, quad, out);
        Image r = ReadBack(Target{out.FBO(), out.Texture(), w, h});
        program.Release();
        quad.Release();
        out.Release();
        return r;
    }

    // Deleted in TearDown after the current program has been unbound.
    std::vector<GLuint> programs_;
    std::deque<Target> targets_;
};

} // namespace

// Program's EXPECT_NE does the checking: any text that fails to compile or link fails the test and
// prints its log.
TEST_F(PassProbe, EveryPassTextCompilesAndLinks)
{
    const char* texts[] = {nuvfx::kStabiliseFS, nuvfx::kRevealFS,       nuvfx::kMaskFS,
                           nuvfx::kBlurFS,      nuvfx::kMaskSmoothFS,   nuvfx::kMotionFS,
                           nuvfx::kPhysicsFS,   nuvfx::kPhysicsSlopeFS, nuvfx::kInertiaFS,
                           nuvfx::kBlitFS,      nuvfx::kCopyFS};
    for (const char* fs : texts) Program(fs);
}

// Each case uploads one uniform colour and reads one field texel. In the field, r is the mask and
// a is the luma of the premultiplied colour, and g must stay 0.
TEST_F(PassProbe, MaskFromAlphaLumaKeyAndFullFrame)
{
    struct Case
    {
        const char* what;
        float mode, key;
        float grey, alpha; // straight (un-premultiplied) colour
        float expectMask;
    };
    // In luma mode (mode 1) with key 0.12, a grey of 0.08 gives 0, 0.12 gives 0.5 and 0.16 gives
    // 1. A zero alpha gives 0 whatever the grey. The last case uses a grey that alpha mode would
    // pass as 1, so its 0 shows that mode 0.6 is read as 1.
    const Case cases[] = {
        {"alpha", 0, 0.12f, 0.5f, 0.6f, 0.6f},
        {"alpha zero", 0, 0.12f, 0.5f, 0.0f, 0.0f},
        {"luma below key", 1, 0.12f, 0.08f, 1.0f, 0.0f},
        {"luma at upper edge", 1, 0.12f, 0.16f, 1.0f, 1.0f},
        {"luma mid", 1, 0.12f, 0.12f, 1.0f, 0.5f},
        {"luma bright but transparent", 1, 0.12f, 0.9f, 0.0f, 0.0f},
        {"luma bright half alpha", 1, 0.12f, 0.9f, 0.5f, 1.0f},
        {"full frame", 2, 0.12f, 0.3f, 0.25f, 1.0f},
        {"full frame transparent", 2, 0.12f, 0.3f, 0.0f, 1.0f},
        {"mode rounds to nearest", 0.6f, 0.12f, 0.08f, 1.0f, 0.0f},
    };
    // An 8 × 8 input drawn into a 4 × 4 field. The input is uniform, so every field texel sees the
    // same colour and texel (1, 2) stands for all of them.
    Target& in = NewTarget(8, 8);
    for (const Case& c : cases)
    {
        // The colour is uploaded premultiplied: each channel is grey × alpha.
        Upload(in.tex,
               Image(8, 8, {c.grey * c.alpha, c.grey * c.alpha, c.grey * c.alpha, c.alpha}));
        const Image r = ThroughEngine(
            nuvfx::kMaskFS, 4, 4,
            [&](auto& program, auto& quad, auto& out) {
                nuvfx::RunMask(program, quad, {in.tex, 1, 1, 0.25f, 0.25f, c.mode, c.key}, out);
            });
        // The expected luma is grey × alpha, the luma of the premultiplied texel that was
        // uploaded.
        EXPECT_NEAR(r.at(1, 2).r, c.expectMask, 0.01f) << c.what;
        EXPECT_NEAR(r.at(1, 2).a, c.grey * c.alpha, 0.003f) << c.what;
        EXPECT_EQ(r.at(1, 2).g, 0.0f);
    }
}

// The visible picture is the texture's lower-left 8 × 8 (maxUV 0.5), and a 2 × 2 field gives each
// output texel a 4 × 4 area of it. Within 1e-3, the left texel must be fully opaque and the right
// one fully transparent. So the read must mix in nothing from across x = 4 and nothing from beyond
// maxUV.
TEST_F(PassProbe, MaskAveragesATwoByTwoPatchAndHonoursMaxUV)
{
    // Left half of the visible picture opaque, right half and everything
    // outside the visible part (beyond maxUV) transparent.
    Image in(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 4; ++x) in.at(x, y) = {1, 1, 1, 1};
    GLuint tex = MakeTexture(16, 16, GL_RGBA8, &in);
    const Image r = ThroughEngine(
        nuvfx::kMaskFS, 2, 2,
        [&](auto& program, auto& quad, auto& out) {
            nuvfx::RunMask(program, quad, {tex, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.12f}, out);
        });
    EXPECT_NEAR(r.at(0, 0).r, 1.0f, 1e-3f);
    EXPECT_NEAR(r.at(1, 0).r, 0.0f, 1e-3f);
    EXPECT_NEAR(r.at(0, 1).a, 1.0f, 1e-3f);
    glDeleteTextures(1, &tex);
}

// A single impulse in the mask channel r, with luma 0.25 in a. g must hold the small blur and b
// the large one. The field is 128 × 64, so a pass that steps by the wrong axis's texel lands the
// taps off the grid and the values differ.
TEST_F(PassProbe, BlursHaveTheirGaussianShapes)
{
    // Wider than high: a pass stepped by the other side's texel shows.
    const int cx = 64, c = 32;
    Image field(128, 64);
    field.at(cx, c) = {1, 0, 0, 0.25f};
    const Image r = BlurBoth(field);

    // Normalisers of the two kernels: 9 taps weighted exp(−i²/8) (σ = 2) and 15 taps weighted
    // exp(−i²/32) (σ = 4). The 2-D response is the product of the two 1-D weights divided by the
    // square of the sum.
    double ws = 0, wl = 0;
    for (int i = -4; i <= 4; ++i) ws += std::exp(-i * i / 8.0);
    for (int i = -7; i <= 7; ++i) wl += std::exp(-i * i / 32.0);
    for (int j = -6; j <= 6; ++j)
    {
        for (int i = -6; i <= 6; ++i)
        {
            const Texel& t = r.at(cx + i, c + j);
            // Beyond ±4 texels on either axis the small kernel has no tap, so the blurred value
            // there must be 0.
            double small = (std::abs(i) <= 4 && std::abs(j) <= 4)
                               ? std::exp(-i * i / 8.0) * std::exp(-j * j / 8.0) / (ws * ws)
                               : 0.0;
            EXPECT_NEAR(t.g, small, 2e-4 + small * 2e-3) << i << "," << j;
        }
    }
    // The wide kernel strides three texels: only multiples of three see the impulse.
    for (int j = -21; j <= 21; j += 3)
    {
        for (int i = -21; i <= 21; i += 3)
        {
            // i and j are multiples of three here, so i / 3 is exact and gives the tap index of
            // the wide kernel.
            double large = std::exp(-(i / 3) * (i / 3) / 32.0) *
                           std::exp(-(j / 3) * (j / 3) / 32.0) / (wl * wl);
            EXPECT_NEAR(r.at(cx + i, c + j).b, large, 1e-4 + large * 2e-3) << i << "," << j;
        }
    }
    // One texel off the stride, no wide tap reaches the impulse, so b stays 0.
    EXPECT_NEAR(r.at(cx + 1, c).b, 0.0, 1e-6);
    // The mask and luma pass through untouched.
    EXPECT_EQ(r.at(cx, c).r, 1.0f);
    EXPECT_EQ(r.at(cx, c).a, 0.25f);
    EXPECT_EQ(r.at(cx + 1, c).r, 0.0f);
}

// Taps past the field's border take the border texel: a full mask stays full
// up to the edges and corners, so a body cut by the picture keeps its blur.
TEST_F(PassProbe, BlursHoldTheBorderTexel)
{
    const int w = 24, h = 10;
    // On a uniform field, taps that read the border texel keep each normalised sum at exactly 1 up
    // to the corners. Taps that read zeros beyond the field would pull the edge texels below 1.
    const Image r = BlurBoth(Image(w, h, {1, 0, 0, 0.5f}));
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            EXPECT_NEAR(r.at(x, y).g, 1.0f, 1e-3f) << x << "," << y;
            EXPECT_NEAR(r.at(x, y).b, 1.0f, 1e-3f) << x << "," << y;
        }
    }
}

// Each case gives the previous and current field values, the smoothing floor amin and the warm
// flag. The expected values follow prev + (amin + smoothstep(0.06, 0.35, |cur − prev|)) × (cur −
// prev).
TEST_F(PassProbe, MaskSmoothing)
{
    struct Case
    {
        const char* what;
        float amin, warm, prev, cur, expect;
    };
    const float amin08 = 1.0f - 0.72f; // Edge_Smooth 0.8 at 60 Hz
    // With amin = 0.28, a change of 0.05 lies below the band, so small = 0.45 + 0.28 × 0.05 =
    // 0.464. A change of 0.2 gives smoothstep ≈ 0.474, so mid = 0.2 + 0.754 × 0.2 ≈ 0.351. For the
    // change from 0 to 1 the factor would be 1.28, yet the expected value is exactly 1, the new
    // field.
    const float small = 0.45f + (amin08 + Smoothstep(0.06f, 0.35f, 0.05f)) * 0.05f;
    const float mid = 0.2f + (amin08 + Smoothstep(0.06f, 0.35f, 0.2f)) * 0.2f;
    const Case cases[] = {
        {"Edge_Smooth 0 passes the new field", 1.0f, 1.0f, 0.2f, 0.9f, 0.9f},
        {"Edge_Smooth 0.8, small change smoothed", amin08, 1.0f, 0.45f, 0.5f, small},
        {"Edge_Smooth 0.8, mid change", amin08, 1.0f, 0.2f, 0.4f, mid},
        {"Edge_Smooth 0.8, large change passes", amin08, 1.0f, 0.0f, 1.0f, 1.0f},
        {"cold pair passes the new field", amin08, 0.0f, 0.45f, 0.5f, 0.5f},
    };
    // A 5 × 3 target that is not square. Texel (2, 1) is its centre.
    const int w = 5, h = 3;
    Target& cur = NewTarget(w, h);
    Target& prev = NewTarget(w, h);
    for (const Case& c : cases)
    {
        // All four channels carry the value, and both r and a are checked.
        Upload(cur.tex, Image(w, h, {c.cur, c.cur, c.cur, c.cur}));
        Upload(prev.tex, Image(w, h, {c.prev, c.prev, c.prev, c.prev}));
        const Image r = ThroughEngine(
            nuvfx::kMaskSmoothFS, w, h,
            [&](auto& program, auto& quad, auto& out) {
                nuvfx::RunMaskSmooth(program, quad, {cur.tex, prev.tex, c.amin, c.warm}, out);
            });
        const Texel& t = r.at(2, 1);
        EXPECT_NEAR(t.r, c.expect, 2e-3f) << c.what;
        EXPECT_NEAR(t.a, c.expect, 2e-3f) << c.what;
    }
}

// The colours are premultiplied. Alpha is smoothed the way the mask is, with the band 0.1 to 0.45.
// Colour takes the current frame's hue at the smoothed alpha. Only a nearly transparent current
// frame keeps the old hue.
TEST_F(PassProbe, StabilisationSmoothsAlphaAndKeepsFadingColour)
{
    struct Case
    {
        const char* what;
        float amin, warm;
        Texel prev, cur; // premultiplied
        Texel expect;
    };
    const float amin08 = 0.28f;
    // A change of 0.2 gives t = 0.1 / 0.35 ≈ 0.286 and smoothstep ≈ 0.198, so kSmall ≈ 0.478. The
    // smoothed alpha is then 0.6 + 0.2 × 0.478 ≈ 0.696, and the green channel carries that same
    // value because the current colour is pure green.
    const float kSmall = amin08 + Smoothstep(0.1f, 0.45f, 0.2f);
    const float as = 0.6f + (0.8f - 0.6f) * kSmall;
    const Case cases[] = {
        {"cold: passes the new frame",
         amin08,
         0,
         {0.6f, 0, 0, 0.6f},
         {0, 0.8f, 0, 0.8f},
         {0, 0.8f, 0, 0.8f}},
        {"small alpha change smoothed",
         amin08,
         1,
         {0.6f, 0, 0, 0.6f},
         {0, 0.8f, 0, 0.8f},
         {0, as, 0, as}},
        {"large alpha change passes", amin08, 1, {0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"Edge_Smooth 0 follows the input",
         1.0f,
         1,
         {0.6f, 0, 0, 0.6f},
         {0, 0.4f, 0, 0.4f},
         {0, 0.4f, 0, 0.4f}},
        {"near-transparent takes the old colour",
         1.0f,
         1,
         {0.5f, 0, 0, 0.5f},
         {0, 0, 0.01f, 0.01f},
         {0.01f, 0, 0, 0.01f}},
        {"transparent everywhere is black", 1.0f, 1, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    // A non-square copy, so the picture share, the units and the two
    // controls each reach the shader through the engine's driver.
    const int w = 5, h = 3;
    Target& cur = NewTarget(w, h, GL_RGBA16F);
    Target& prev = NewTarget(w, h, GL_RGBA16F);
    for (const Case& c : cases)
    {
        Upload(cur.tex, Image(w, h, c.cur));
        Upload(prev.tex, Image(w, h, c.prev));
        const Image r = ThroughEngine(
            nuvfx::kStabiliseFS, w, h,
            [&](auto& program, auto& quad, auto& out) {
                // The fields given are the two textures, maxUV 1 (the whole texture is the
                // picture), amin and warm.
                nuvfx::RunStabilise(program, quad, {cur.tex, prev.tex, 1, 1, c.amin, c.warm}, out);
            });
        const Texel& t = r.at(2, 1);
        EXPECT_NEAR(t.r, c.expect.r, 2e-3f) << c.what;
        EXPECT_NEAR(t.g, c.expect.g, 2e-3f) << c.what;
        EXPECT_NEAR(t.b, c.expect.b, 2e-3f) << c.what;
        EXPECT_NEAR(t.a, c.expect.a, 2e-3f) << c.what;
    }
}

// A host may hand over the picture in a larger texture whose spare texels hold
// anything. The passes that read the input take nothing from beyond the
// picture, even with linear filtering right at its edge (the stabilised copy
// the later passes read is filtered), and the stabilised copy repeats the
// picture's edge over the spare texels so that later reads across the edge
// stay clean too.
TEST_F(PassProbe, InputPassesReadNothingBeyondThePicture)
{
    // A 6 x 5 picture in a 16 x 8 texture: a ramp in r and g, blue 0 and
    // opaque; the spare texels are opaque white.
    const int tw = 16, th = 8, pw = 6, ph = 5;
    // maxU = 6/16 = 0.375 and maxV = 5/8 = 0.625: the share of the texture that the picture fills.
    const float maxU = float(pw) / tw, maxV = float(ph) / th;
    // The spare texels are opaque white while the picture's blue is 0. So any blue in an output
    // means a read landed beyond the picture.
    Image in(tw, th, {1, 1, 1, 1});
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) in.at(x, y) = {0.1f * x, 0.1f * y, 0, 1};
    GLuint tex = MakeTexture(tw, th, GL_RGBA16F, &in);
    Image clear(tw, th, {0, 0, 0, 0});
    // The same texture with the picture made transparent. Only the bright surround is left to leak
    // in.
    Image transparent = in;
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) transparent.at(x, y) = {0, 0, 0, 0};
    GLuint hole = MakeTexture(tw, th, GL_RGBA16F, &transparent);
    // The picture's last texel, (0.5, 0.4, 0, 1). Copies of the picture must repeat it past the
    // picture's far corner.
    const Texel& cornerTexel = in.at(pw - 1, ph - 1);

    // Stabilisation into a copy of the whole texture, and into a smaller one
    // (reduced render scale): every texel is a picture texel, and beyond the
    // picture the nearest edge texel.
    for (const auto& [w, h] : {std::pair{tw, th}, std::pair{5, 3}})
    {
        SCOPED_TRACE(::testing::Message() << "stabilised copy " << w << "x" << h);
        // Made without data. warm is 0 below, and the cold case of the stabilisation test shows
        // that the output is then the new frame.
        Target& prev = NewTarget(w, h, GL_RGBA16F, nullptr);
        const Image r = ThroughEngine(
            nuvfx::kStabiliseFS, w, h,
            [&](auto& program, auto& quad, auto& out) {
                // amin 1 and warm 0: the output is exactly the current picture, so only the
                // mapping of positions is under test.
                nuvfx::RunStabilise(program, quad, {tex, prev.tex, maxU, maxV, 1, 0}, out);
            });
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const Texel& t = r.at(x, y);
                EXPECT_EQ(t.b, 0.0f) << x << "," << y;
                // Only the copy at full texture size is compared texel by texel. There, output
                // texel x corresponds to picture texel x, and past the picture min() picks the
                // edge texel it must repeat.
                if (w == tw)
                {
                    const Texel& want = in.at(std::min(x, pw - 1), std::min(y, ph - 1));
                    EXPECT_NEAR(t.r, want.r, 1e-3f) << x << "," << y;
                    EXPECT_NEAR(t.g, want.g, 1e-3f) << x << "," << y;
                }
            }
        if (w == tw)
        {
            EXPECT_NEAR(r.at(tw - 1, th - 1).r, cornerTexel.r, 1e-3f);
        }
    }

    // The mask and motion passes: a transparent picture in an opaque, bright
    // surround gives no person and no luma anywhere, along the edges too.
    Image field = ThroughEngine(
        nuvfx::kMaskFS, 4, 4,
        [&](auto& program, auto& quad, auto& out) {
            nuvfx::RunMask(program, quad, {hole, maxU, maxV, 0.25f, 0.25f, 0, 0.12f}, out);
        });
    for (const Texel& t : field.px)
    {
        EXPECT_EQ(t.r, 0.0f) << "mask";
        EXPECT_EQ(t.a, 0.0f) << "luma";
    }

    // A cleared previous frame holds luma 0, and so does the transparent picture. Any motion or
    // luma in the output must therefore come from the white surround.
    Target& prev = NewTarget(4, 4, GL_RGBA16F, &clear);
    nuvfx::MotionInputs m;
    m.source = hole;
    m.previous = prev.tex;
    m.maxU = maxU;
    m.maxV = maxV;
    // The fields are 4 × 4, so one field texel is a quarter of the texture coordinate range.
    m.fieldTexelX = m.fieldTexelY = 0.25f;
    m.sens = 1;
    m.decay = 0;
    m.warm = 1;
    field = ThroughEngine(nuvfx::kMotionFS, 4, 4,
                          [&](auto& program, auto& quad, auto& out)
                          { nuvfx::RunMotion(program, quad, m, out); });
    for (const Texel& t : field.px)
    {
        // g is the raw motion and b the luma. The motion test below shows b as the input's grey.
        EXPECT_EQ(t.g, 0.0f) << "motion";
        EXPECT_EQ(t.b, 0.0f) << "luma";
    }

    // A past frame holds the picture alone, also when it has more texels.
    const Image r = ThroughEngine(nuvfx::kCopyFS, 8, 7,
                                  [&](auto& program, auto& quad, auto& out)
                                  { nuvfx::RunCopy(program, quad, tex, maxU, maxV, out); });
    for (const Texel& t : r.px) EXPECT_EQ(t.b, 0.0f) << "past frame";
    EXPECT_NEAR(r.at(7, 6).r, cornerTexel.r, 1e-3f);
    EXPECT_NEAR(r.at(7, 6).g, cornerTexel.g, 1e-3f);

    // These two textures are not tracked by the fixture, so they are deleted here.
    glDeleteTextures(1, &tex);
    glDeleteTextures(1, &hole);
}

TEST_F(PassProbe, RevealNeedsAChangedRegionNotASingleTexel)
{
    // Twice as wide as high: a texel step taken from the wrong axis moves
    // the neighbourhood off the texel grid and changes the counts below.
    const int w = 32, h = 16;
    Target& cur = NewTarget(w, h, GL_RGBA8);
    Target& prev = NewTarget(w, h, GL_RGBA8);
    Target& hist = NewTarget(w, h, GL_RGBA8);
    Image still(w, h, {0.2f, 0.2f, 0.2f, 1});
    // Uploads the current and previous frames into the fixture's targets and runs the reveal pass.
    // When no previous frame is given it is the still grey. The history target is not uploaded
    // here.
    auto run = [&](const Image& now, float thr, float decay, const Image* before = nullptr)
    {
        Upload(cur.tex, now);
        Upload(prev.tex, before ? *before : still);
        nuvfx::RevealInputs in;
        in.current = cur.tex;
        in.previous = prev.tex;
        in.history = hist.tex;
        in.texelX = 1.0f / w;
        in.texelY = 1.0f / h;
        in.thr = thr;
        in.decay = decay;
        in.warm = 1;
        return ThroughEngine(nuvfx::kRevealFS, w, h,
                             [&](auto& program, auto& quad, auto& out)
                             { nuvfx::RunReveal(program, quad, in, out); });
    };
    // A threshold of 0.03.
    const float thrSens1 = 0.14f - 0.11f; // Motion_Sens 1
    Image single = still;
    single.at(4, 4) = {0.9f, 0.9f, 0.9f, 1};
    // A lone changed texel makes a count of at most 1 in any 3 × 3 neighbourhood. That is below
    // the lower edge 2.5, so nothing is revealed.
    Image r = run(single, thrSens1, 0);
    for (const Texel& t : r.px) EXPECT_EQ(t.r, 0.0f);

    Image block = still;
    for (int y = 9; y <= 11; ++y)
        for (int x = 9; x <= 11; ++x) block.at(x, y) = {0.9f, 0.9f, 0.9f, 1};
    r = run(block, thrSens1, 0);
    // Counts in the 3 × 3 neighbourhoods of the 3 × 3 block: the centre sees 9, an edge texel 6, a
    // corner texel 4, and the row just outside 3. Smoothstep(2.5, 5, n) gives 1, 1, 0.648 and
    // 0.104.
    EXPECT_EQ(r.at(10, 10).r, 1.0f); // n = 9
    EXPECT_EQ(r.at(10, 10).g, 1.0f);
    EXPECT_NEAR(r.at(9, 10).r, Smoothstep(2.5f, 5.0f, 6), 1.0f / 255); // edge: 6 changed neighbours
    EXPECT_NEAR(r.at(10, 9).r, Smoothstep(2.5f, 5.0f, 6), 1.0f / 255);
    EXPECT_NEAR(r.at(10, 8).r, Smoothstep(2.5f, 5.0f, 3), 1.0f / 255); // one row off: 3
    EXPECT_NEAR(r.at(9, 9).r, Smoothstep(2.5f, 5.0f, 4), 1.0f / 255);  // corner: 4
    EXPECT_EQ(r.at(2, 2).r, 0.0f);

    // Thresholds: 0.03 at Motion_Sens 1, 0.14 at Motion_Sens 0.
    struct ThrCase
    {
        float grey, thr;
        bool reveals;
    };
    // A change across the whole frame puts every neighbour past the threshold or none of them.
    // Changes of 0.02 and 0.04 bracket 0.03, and 0.12 and 0.16 bracket 0.14.
    const ThrCase thr[] = {{0.2f + 0.02f, thrSens1, false},
                           {0.2f + 0.04f, thrSens1, true},
                           {0.2f + 0.12f, 0.14f, false},
                           {0.2f + 0.16f, 0.14f, true}};
    for (const ThrCase& c : thr)
    {
        Image all(w, h, {c.grey, c.grey, c.grey, 1});
        EXPECT_EQ(run(all, c.thr, 0).at(16, 8).r, c.reveals ? 1.0f : 0.0f)
            << c.grey << " " << c.thr;
    }
    // An alpha change counts at 0.8 of its size: 0.04 reveals, 0.03 does not.
    const Image opaqueBlack(w, h, {0, 0, 0, 1});
    // The colour is premultiplied black in both frames, so only alpha differs. 0.04 × 0.8 = 0.032
    // exceeds 0.03, while 0.03 × 0.8 = 0.024 does not.
    EXPECT_EQ(run(Image(w, h, {0, 0, 0, 0.96f}), thrSens1, 0, &opaqueBlack).at(16, 8).r, 1.0f);
    EXPECT_EQ(run(Image(w, h, {0, 0, 0, 0.97f}), thrSens1, 0, &opaqueBlack).at(16, 8).r, 0.0f);

    // The old reveal decays and never sticks.
    Upload(hist.tex, Image(w, h, {1, 0, 0, 1}));
    r = run(still, thrSens1, 0.5f);
    EXPECT_NEAR(r.at(16, 8).r, 0.5f, 1.0f / 255);
    EXPECT_EQ(r.at(16, 8).g, 0.0f);
}

TEST_F(PassProbe, MotionThresholdsAndTrails)
{
    const int n = 8;
    Target& in = NewTarget(n, n, GL_RGBA16F);
    Target& prev = NewTarget(n, n);
    // prev carries the trail history in r and the previous luma in b. The output's r is the
    // history, g the raw motion and b the current luma, read at the centre texel (4, 4).
    auto run = [&](float grey, float prevLuma, float prevHist, float sens, float decay, float warm)
    {
        Upload(in.tex, Image(n, n, {grey, grey, grey, 1}));
        Upload(prev.tex, Image(n, n, {prevHist, 0, prevLuma, 1}));
        nuvfx::MotionInputs m;
        m.source = in.tex;
        m.previous = prev.tex;
        m.fieldTexelX = m.fieldTexelY = 1.0f / n;
        m.sens = sens;
        m.decay = decay;
        m.warm = warm;
        return ThroughEngine(nuvfx::kMotionFS, n, n,
                             [&](auto& program, auto& quad, auto& out)
                             { nuvfx::RunMotion(program, quad, m, out); })
            .at(4, 4);
    };
    struct Case
    {
        const char* what;
        float grey, prevLuma, prevHist, sens, decay, warm;
        float hist, raw;
    };
    // At sens 1 the band of luma change runs from 0.012 to 0.05: 0.512 − 0.5 gives 0, 0.05 gives
    // 1, and 0.03125 gives the smoothstep value. At sens 0, a change of 0.13 gives nothing and 0.4
    // gives full motion. With no new motion the trail is the old history times decay, even when
    // cold.
    const Case cases[] = {
        {"sens 1 at the threshold", 0.512f, 0.5f, 0, 1, 0, 1, 0, 0},
        {"sens 1 above the soft band", 0.55f, 0.5f, 0, 1, 0, 1, 1, 1},
        {"sens 1 in the band", 0.53125f, 0.5f, 0, 1, 0, 1, Smoothstep(0.012f, 0.05f, 0.03125f),
         Smoothstep(0.012f, 0.05f, 0.03125f)},
        {"sens 0 below 0.14", 0.63f, 0.5f, 0, 0, 0, 1, 0, 0},
        {"sens 0 above 0.37", 0.9f, 0.5f, 0, 0, 0, 1, 1, 1},
        {"cold sees no motion", 0.9f, 0.5f, 0, 1, 0, 0, 0, 0},
        {"trail decays", 0.5f, 0.5f, 1, 1, 0.99f, 1, 0.99f, 0},
        {"decay 0 leaves no trail", 0.5f, 0.5f, 1, 1, 0, 1, 0, 0},
        {"old trail still fades while cold", 0.5f, 0.5f, 1, 1, 0.5f, 0, 0.5f, 0},
    };
    for (const Case& c : cases)
    {
        Texel t = run(c.grey, c.prevLuma, c.prevHist, c.sens, c.decay, c.warm);
        EXPECT_NEAR(t.r, c.hist, 3e-3f) << c.what;
        EXPECT_NEAR(t.g, c.raw, 3e-3f) << c.what;
        EXPECT_NEAR(t.b, c.grey, 1e-3f) << c.what;
        EXPECT_EQ(t.a, 1.0f) << c.what;
    }
}

namespace
{

// One physics step as the pass must compute it where nothing moves and no
// structure is tracked (flat field): only the velocity decay and the spring.
struct SpringRef
{
    // vel is the body velocity, sv the spring's velocity and d its displacement, each taken on one
    // axis.
    double vel = 0, sv = 0, d = 0;
    // A semi-implicit Euler step: sv is updated first and the new sv moves d. With k = 101, c =
    // 0.7 × √101 ≈ 7.03. At dt = 1/60 and inside = 0, keep = exp(−4/60) ≈ 0.935. For vel = 4 the
    // drop of ≈ 0.26 per frame is −15.5 per second, which is clamped to −6, so sv becomes 3 ×
    // inertia × 6 × dt.
    void Step(double dt, double inertia, double inside)
    {
        const double k = 101.0, c = 2 * 0.35 * std::sqrt(k);
        const double keep = std::exp(-dt * (4.0 + (1.5 - 4.0) * inside));
        const double newVel = vel * keep; // nbr == vel on a uniform field
        const double acc = std::clamp((newVel - vel) / dt, -6.0, 6.0);
        sv = sv + (-k * d - c * sv - 3 * inertia * acc) * dt;
        d = std::clamp(d + sv * dt, -0.08, 0.08);
        vel = newVel;
    }
};

} // namespace

// The physics pair through the engine's own driver and targets, on a field
// wider than high.
class PhysicsProbe : public PassProbe
{
protected:
    // The two physics programs, the quad and the engine's double-buffered pairs are made here.
    // physT and springT wrap the pairs' objects only so that Upload and ReadBack can reach them;
    // pairs.Release frees them, not FreeTarget.
    void SetUp() override
    {
        ASSERT_TRUE(prog.Build(nuvfx::kPassVS, nuvfx::kPhysicsFS));
        ASSERT_TRUE(slopeProg.Build(nuvfx::kPassVS, nuvfx::kPhysicsSlopeFS));
        ASSERT_TRUE(quad.Initialise());
        ASSERT_TRUE(pairs.Make(nx, ny));
        field = &NewTarget(nx, ny);
        for (int i = 0; i < 2; ++i)
        {
            physT[i] = {pairs.phys[i].FBO(), pairs.phys[i].Texture(), nx, ny};
            springT[i] = {pairs.spring[i].FBO(), pairs.spring[i].Texture(), nx, ny};
            phys[i] = &physT[i];
            spring[i] = &springT[i];
        }
    }
    // The engine objects go first, and the base TearDown runs last so that its GL error check also
    // covers these releases.
    void TearDown() override
    {
        pairs.Release();
        prog.Release();
        slopeProg.Release();
        quad.Release();
        PassProbe::TearDown();
    }
    // One frame: the slope draw, then one draw into the next spring and
    // physics copies, warm or not as the test says.
    void Frame(float dt, float inertia, float warm)
    {
        // The driver receives the index of the copies that hold the last state and returns the
        // index of the copies it wrote. The fixture carries that index from frame to frame. warmup
        // is set to 1 when the test asks for a cold frame.
        pairs.index = index;
        pairs.warmup = warm > 0.5f ? 0 : 1;
        nuvfx::PhysicsInputs in;
        in.maskField = field->tex;
        in.fieldTexelX = 1.0f / nx;
        in.fieldTexelY = 1.0f / ny;
        in.dt = dt;
        in.inertia = inertia;
        nuvfx::RunPhysics(prog, slopeProg, quad, in, pairs);
        index = pairs.index;
    }
    // A field wider than high, so a texel step taken from the wrong axis changes the result.
    static constexpr int nx = 40, ny = 32;
    ffglex::ShaderProgram prog, slopeProg;
    ffglex::ScreenQuad quad;
    nuvfx::PhysicsPairs pairs;
    Target* field = nullptr;
    Target physT[2], springT[2];
    Target* phys[2] = {};
    Target* spring[2] = {};
    int index = 0;
};

// Each case starts from a displacement d0 with no motion and an empty field. The spring must match
// SpringRef frame by frame, stay within ±0.08 and swing past zero before it settles.
TEST_F(PhysicsProbe, SpringRingsDownWithinItsLimit)
{
    struct Case
    {
        const char* what;
        float d0;
        float dt;
        float inertia;
    };
    const Case cases[] = {{"from rest offset, 60 Hz", 0.06f, 1.0f / 60, 1.0f},
                          {"from the limit, 30 Hz", 0.08f, 1.0f / 30, 1.0f},
                          {"Inertia 0 still rings down", -0.05f, 1.0f / 60, 0.0f}};
    for (const Case& c : cases)
    {
        Upload(field->tex, Image(nx, ny));
        // phys holds the velocity in r and g and the displacement in b and a. a starts at −b, and
        // both follow the same linear step, so a stays exactly −b.
        Upload(phys[0]->tex, Image(nx, ny, {0, 0, c.d0, -c.d0}));
        Upload(phys[1]->tex, Image(nx, ny));
        Upload(spring[0]->tex, Image(nx, ny));
        Upload(spring[1]->tex, Image(nx, ny));
        index = 0;
        SpringRef ref;
        ref.d = c.d0;
        int signChanges = 0;
        double lastD = c.d0;
        // Three seconds of frames: 180 at 60 Hz, 90 at 30 Hz.
        for (int f = 0; f < int(3.0f / c.dt); ++f)
        {
            Frame(c.dt, c.inertia, 1);
            ref.Step(c.dt, c.inertia, 0);
            // phys[index] is the copy the frame just wrote.
            Texel t = ReadBack(*phys[index]).at(nx / 2, ny / 2);
            ASSERT_LE(std::abs(t.b), 0.08f) << c.what << " frame " << f;
            ASSERT_NEAR(t.b, ref.d, 2e-3) << c.what << " frame " << f;
            ASSERT_NEAR(t.a, -t.b, 1e-6) << c.what;
            if ((t.b > 0) != (lastD > 0)) ++signChanges;
            lastD = t.b;
        }
        // At ζ = 0.35 and ω ≈ 10 rad/s the envelope falls by exp(−3.5 t). Three seconds bring it
        // far below 0.003 after several zero crossings.
        EXPECT_GE(signChanges, 2) << c.what << ": a damping ratio of 0.35 overshoots";
        EXPECT_LT(std::abs(lastD), 0.003) << c.what;
    }
}

TEST_F(PhysicsProbe, AccelerationDrivingTheSpringIsLimited)
{
    // A uniform body velocity with no structure to track only decays; the
    // change per frame is the acceleration that pushes the spring.
    struct Case
    {
        float v0, inertia;
    };
    const Case cases[] = {{1.0f, 1.0f}, {4.0f, 1.0f}, {4.0f, 2.0f}, {4.0f, 0.0f}};
    const float dt = 1.0f / 60;
    for (const Case& c : cases)
    {
        Upload(field->tex, Image(nx, ny));
        // A uniform velocity v0 along x with no displacement and an empty field. One frame checks
        // the velocity decay and the spring's first push.
        Upload(phys[0]->tex, Image(nx, ny, {c.v0, 0, 0, 0}));
        Upload(spring[0]->tex, Image(nx, ny));
        index = 0;
        Frame(dt, c.inertia, 1);
        SpringRef ref;
        ref.vel = c.v0;
        ref.Step(dt, c.inertia, 0);
        Texel s = ReadBack(*spring[index]).at(nx / 2, ny / 2);
        Texel p = ReadBack(*phys[index]).at(nx / 2, ny / 2);
        EXPECT_NEAR(s.r, ref.sv, 2e-3) << c.v0 << " " << c.inertia;
        EXPECT_NEAR(p.r, ref.vel, 2e-3) << c.v0;
        EXPECT_NEAR(p.b, ref.d, 1e-4) << c.v0;
        // For v0 = 4 the drop per second, about 15.5, exceeds 6, so the push is the limit alone.
        // At inertia 1 that gives sv = 18/60 = 0.3.
        if (c.v0 == 4.0f && c.inertia > 0)
        {
            EXPECT_NEAR(s.r, 3 * c.inertia * 6 * dt, 2e-3) << "the acceleration is limited to 6";
        }
    }
}

TEST_F(PhysicsProbe, MovingBodyDrivesTheSpringUnlessInertiaIsZero)
{
    // A disc of radius about 6 texels with a one-texel soft edge, carrying the mask in g and luma
    // 0.5 × mask in a.
    auto disc = [&](float cx)
    {
        Image img(nx, ny);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                float d = std::hypot(x + 0.5f - cx, y + 0.5f - ny / 2.0f);
                float m = std::clamp(6.0f - d, 0.0f, 1.0f);
                img.at(x, y) = {m, m, m, 0.5f * m};
            }
        return img;
    };
    for (float inertia : {1.0f, 0.0f})
    {
        Upload(phys[0]->tex, Image(nx, ny));
        Upload(spring[0]->tex, Image(nx, ny));
        index = 0;
        float maxD = 0;
        // Moves right by a quarter texel per frame, then stops.
        for (int f = 0; f < 240; ++f)
        {
            // The disc moves 0.25 texel per frame for 40 frames, from cx = 10 to 20, then rests
            // for the remaining 200 frames. The first two frames are cold.
            const float cx = 10.0f + std::min(f, 40) * 0.25f;
            Upload(field->tex, disc(cx));
            Frame(1.0f / 60, inertia, f < 2 ? 0.0f : 1.0f);
            Image p = ReadBack(*phys[index]);
            for (const Texel& t : p.px)
            {
                ASSERT_LE(std::abs(t.b), 0.08f + 1e-4f);
                ASSERT_LE(std::abs(t.a), 0.08f + 1e-4f);
                maxD = std::max(maxD, std::abs(t.b));
            }
            if (f == 30)
            {
                Texel c = p.at(int(cx), ny / 2);
                EXPECT_GT(c.r, 0.05f) << "the body's velocity is seen";
            }
        }
        Image p = ReadBack(*phys[index]);
        if (inertia > 0)
        {
            EXPECT_GT(maxD, 1e-3f) << "a moving body displaces the spring";
        }
        else
        {
            // At Inertia 0 the acceleration term is multiplied by 0. A spring that starts at rest
            // with zero displacement therefore stays exactly 0.
            EXPECT_EQ(maxD, 0.0f) << "Inertia 0 leaves the spring undriven";
        }
        // After the disc has rested for over three seconds, every displacement must have settled
        // under 2e-3.
        for (const Texel& t : p.px) EXPECT_LT(std::abs(t.b), 2e-3f);
    }
}

// The fit as first written, every gradient and change read through the
// filter at each of its 25 points: the slope pass must give the same state.
const char* const kDirectFitFS = R"(#version 410 core
in vec2 uv;
layout( location = 0 ) out vec4 springOut;
layout( location = 1 ) out vec4 physOut;
uniform sampler2D fieldTex;
uniform sampler2D physTex;
uniform sampler2D physVTex;
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;
const float kStiffness = 101.0;
float sig( vec2 q )
{
    vec4 f = texture( fieldTex, q );
    return 0.75 * f.g + 0.25 * f.a;
}
void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture( fieldTex, uv );
    vec4 Pp = texture( physTex, uv );
    vec4 Vp = texture( physVTex, uv );

    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for( int j = -2; j <= 2; ++j )
    {
        for( int i = -2; i <= 2; ++i )
        {
            vec2 q = uv + vec2( float( i ), float( j ) ) * e * 1.5;
            vec2 g = vec2( ( sig( q + vec2( e.x, 0.0 ) ) - sig( q - vec2( e.x, 0.0 ) ) ) / ( 2.0 * e.x ),
                           ( sig( q + vec2( 0.0, e.y ) ) - sig( q - vec2( 0.0, e.y ) ) ) / ( 2.0 * e.y ) );
            vec4 vq = texture( physVTex, q );
            float tq = ( sig( q ) - ( 0.75 * vq.b + 0.25 * vq.a ) ) / dt;
            float wq = exp( -float( i * i + j * j ) * 0.25 );
            sxx += g.x * g.x * wq;
            sxy += g.x * g.y * wq;
            syy += g.y * g.y * wq;
            sxt += g.x * tq * wq;
            syt += g.y * tq * wq;
        }
    }
    float tr = sxx + syy;
    float lambda = 0.02 * tr + 0.001;
    float det = ( sxx + lambda ) * ( syy + lambda ) - sxy * sxy;
    vec2 vn = -vec2( ( syy + lambda ) * sxt - sxy * syt, ( sxx + lambda ) * syt - sxy * sxt ) / max( det, 1e-6 );
    vn = clamp( vn, vec2( -4.0 ), vec2( 4.0 ) );
    vn *= smoothstep( 0.03, 0.09, length( vn ) );
    float w = smoothstep( 20.0, 200.0, tr ) * warm;

    vec2 nbr = vec2( 0.0 );
    float wsum = 0.0;
    for( int m = 0; m < 8; ++m )
    {
        float a = 6.28318530718 * float( m ) / 8.0;
        vec2 q = uv + vec2( cos( a ), sin( a ) ) * e * 2.5;
        float wm = 0.3 + texture( fieldTex, q ).g;
        nbr += texture( physTex, q ).rg * wm;
        wsum += wm;
    }
    nbr /= wsum;

    float inside = smoothstep( 0.3, 0.7, F.g );
    float keep = exp( -dt * mix( 4.0, 1.5, inside ) );
    vec2 vel = mix( mix( nbr, Pp.rg, 0.35 ) * keep, vn, 0.6 * w ) * warm;
    vec2 acc = clamp( ( vel - Pp.rg ) / dt, vec2( -6.0 ), vec2( 6.0 ) );
    float damping = 2.0 * 0.35 * sqrt( kStiffness );
    vec2 sv = Vp.rg + ( -kStiffness * Pp.ba - damping * Vp.rg - 3.0 * inertia * acc ) * dt;
    vec2 D = clamp( Pp.ba + sv * dt, vec2( -0.08 ), vec2( 0.08 ) );
    springOut = vec4( sv * warm, F.g, F.a );
    physOut = vec4( vel, D * warm );
}
)";

TEST_F(PhysicsProbe, SlopePassGivesTheDirectFit)
{
    // The direct fit is registered with the fixture, so it is deleted in TearDown.
    const GLuint direct = Program(kDirectFitFS);
    // A disc that runs into the right and bottom borders, moving a little
    // more each frame so the fit, the spring and the neighbours all work.
    auto disc = [&](float cx, float cy)
    {
        Image img(nx, ny);
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                float m = std::clamp(9.0f - d, 0.0f, 1.0f);
                // The (x % 3) ripple gives the fit a gradient inside the disc too. The disc's
                // centre speeds up as f², so the velocity grows until the disc reaches the right
                // border.
                img.at(x, y) = {m, 0.8f * m + 0.1f * (x % 3), m, 0.5f * m};
            }
        return img;
    };
    // A copy of the field for the direct program, so that the two sides read separate textures.
    Target& fieldB = NewTarget(nx, ny);
    Target* ref[2] = {&NewTarget(nx, ny), &NewTarget(nx, ny)};
    Target* refSpring[2] = {&NewTarget(nx, ny), &NewTarget(nx, ny)};
    GLuint refBoth[2] = {};
    // Each reference FBO writes the spring state to attachment 0 and the physics state to
    // attachment 1, matching the shader's locations 0 and 1. The draw buffers belong to the FBO,
    // so they are set while each one is bound.
    for (int i = 0; i < 2; ++i)
    {
        glGenFramebuffers(1, &refBoth[i]);
        glBindFramebuffer(GL_FRAMEBUFFER, refBoth[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               refSpring[i]->tex, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, ref[i]->tex, 0);
        const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, buffers);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < 2; ++i)
    {
        Upload(phys[i]->tex, Image(nx, ny));
        Upload(spring[i]->tex, Image(nx, ny));
        Upload(ref[i]->tex, Image(nx, ny));
        Upload(refSpring[i]->tex, Image(nx, ny));
    }
    index = 0;
    float worst = 0.0f, largest = 0.0f;
    for (int f = 0; f < 12; ++f)
    {
        const Image img = disc(24.0f + 0.15f * f * f, 27.0f + 0.1f * f);
        Upload(field->tex, img);
        Upload(fieldB.tex, img);
        // Both sides read the copies at from and write the copies at from ^ 1, so the reference
        // flips its buffers in step with the engine's index.
        const int from = index;
        Frame(1.0f / 60, 1.0f, f < 2 ? 0.0f : 1.0f);

        glUseProgram(direct);
        BindTex(0, fieldB.tex);
        BindTex(1, ref[from]->tex);
        BindTex(2, refSpring[from]->tex);
        SetI(direct, "fieldTex", 0);
        SetI(direct, "physTex", 1);
        SetI(direct, "physVTex", 2);
        SetF2(direct, "fieldTexel", 1.0f / nx, 1.0f / ny);
        SetF(direct, "dt", 1.0f / 60);
        SetF(direct, "warm", f < 2 ? 0.0f : 1.0f);
        SetF(direct, "inertia", 1.0f);
        // It takes its size and texture from the reference physics copy, but draws through the
        // dual-attachment FBO so that both outputs are written.
        Target out = *ref[from ^ 1];
        out.fbo = refBoth[from ^ 1];
        DrawInto(out);

        const Image got = ReadBack(*phys[index]);
        const Image want = ReadBack(*ref[from ^ 1]);
        for (size_t i = 0; i < got.px.size(); ++i)
        {
            const Texel& a = got.px[i];
            const Texel& b = want.px[i];
            for (float d : {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a})
                worst = std::max(worst, std::abs(d));
            // largest tracks the reference velocity so that a comparison of two zero fields cannot
            // pass.
            largest = std::max({largest, std::abs(b.r), std::abs(b.g)});
        }
    }
    // Only the FBOs are deleted here. Their textures belong to the fixture's targets.
    glDeleteFramebuffers(2, refBoth);
    EXPECT_GT(largest, 0.05f) << "the disc must move enough to be seen";
    EXPECT_LT(worst, 2e-3f) << "largest velocity " << largest;
}

// The nine-tap disc in C++: bilinear reads clamped to the edge, as the
// field texture is sampled.
Image InertiaReference(const Image& phys, float aspYX)
{
    // Bilinear sampling as GL_LINEAR with clamp to edge does it: the texel centre is at (i + 0.5)
    // / w, and the four neighbours are read at indices clamped into the image.
    auto sample = [&](float u, float v)
    {
        const float fx = u * phys.w - 0.5f, fy = v * phys.h - 0.5f;
        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
        const float ax = fx - x0, ay = fy - y0;
        auto at = [&](int x, int y)
        { return phys.at(std::clamp(x, 0, phys.w - 1), std::clamp(y, 0, phys.h - 1)); };
        float b = 0, a = 0;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
            {
                const float wgt = (i ? ax : 1 - ax) * (j ? ay : 1 - ay);
                b += wgt * at(x0 + i, y0 + j).b;
                a += wgt * at(x0 + i, y0 + j).a;
            }
        return std::pair{b, a};
    };
    Image out(phys.w, phys.h);
    for (int y = 0; y < phys.h; ++y)
        for (int x = 0; x < phys.w; ++x)
        {
            const float u = (x + 0.5f) / phys.w, v = (y + 0.5f) / phys.h;
            float sx = 0, sy = 0;
            for (int k = 0; k < 9; ++k)
            {
                // The taps follow the golden angle, about 2.39996 rad, with radius 0.04 × √(k/8)
                // so that the outermost tap sits at 0.04. The centre tap weighs 2 and the others
                // 1, 10 in all. The x offset is scaled by h/w so that the disc is round in pixels.
                const float angle = 2.39996f * k;
                const float radius = k == 0 ? 0.0f : 0.04f * std::sqrt(k / 8.0f);
                const float wgt = k == 0 ? 2.0f : 1.0f;
                const auto [b, a] =
                    sample(std::clamp(u + std::cos(angle) * radius * aspYX, 0.0f, 1.0f),
                           std::clamp(v + std::sin(angle) * radius, 0.0f, 1.0f));
                sx += wgt * b;
                sy += wgt * a;
            }
            // The filtered displacement, taken from the b and a channels, goes to r and g, with b
            // = 0 and a = 1, as the pass writes it.
            out.at(x, y) = {sx / 10, sy / 10, 0, 1};
        }
    return out;
}

TEST_F(PassProbe, InertiaLowPassIsTheNineTapDisc)
{
    // A 16:9 field as the pipeline makes it: the disc is round in pixels, so
    // its reach in x is the aspect factor times its reach in y.
    const int w = 160, h = 90;
    const float aspYX = float(h) / w;
    Image phys(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) phys.at(x, y) = {0, 0, 0.03f, -0.02f};
    // The nearest taps lie about 1.27 texels away on both axes (0.0141 × 90, and 0.0141 × 0.5625 ×
    // 160). Mostly the centre tap's 2/10 of the 0.47 excess shows there: 0.03 + 0.094 = 0.124.
    phys.at(w / 2, h / 2) = {0, 0, 0.5f, 0.5f};
    // At v ≈ 0.983, taps reaching 0.04 in v go past 1 and are clamped to the edge.
    phys.at(3, h - 2) = {0, 0, -0.4f, 0.3f}; // near a corner: the clamp
    Target& in = NewTarget(w, h, GL_RGBA16F, &phys);
    const Image r = ThroughEngine(nuvfx::kInertiaFS, w, h,
                                  [&](auto& program, auto& quad, auto& out)
                                  { nuvfx::RunInertia(program, quad, in.tex, aspYX, out); });
    // A uniform displacement comes through unchanged.
    EXPECT_NEAR(r.at(5, 50).r, 0.03f, 1e-4f);
    EXPECT_NEAR(r.at(5, 50).g, -0.02f, 1e-4f);
    EXPECT_EQ(r.at(5, 50).b, 0.0f);
    EXPECT_EQ(r.at(5, 50).a, 1.0f);
    // The centre tap weighs 2 of 10.
    EXPECT_NEAR(r.at(w / 2, h / 2).r, 0.03f + 2 * 0.47f / 10, 3e-3f);
    const Image want = InertiaReference(phys, aspYX);
    float worst = 0;
    for (size_t i = 0; i < r.px.size(); ++i)
        worst = std::max(
            {worst, std::abs(r.px[i].r - want.px[i].r), std::abs(r.px[i].g - want.px[i].g)});
    EXPECT_LT(worst, 3e-3f);
}

TEST_F(PassProbe, CopyAndBlitReadTheirSource)
{
    // A 16 x 8 texture whose picture is its lower-left 8 x 2 (red); above the
    // picture green, right of it blue. The copy takes the picture alone.
    Image in(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            in.at(x, y) = x >= 8   ? Texel{0, 0, 1, 1}
                          : y >= 2 ? Texel{0, 1, 0, 1}
                                   : Texel{1, 0, 0, 1};
    Target& src = NewTarget(16, 8, GL_RGBA8, &in);
    const Image copied = ThroughEngine(nuvfx::kCopyFS, 6, 3,
                                       [&](auto& program, auto& quad, auto& out) {
                                           // maxUV (0.5, 0.25) selects the 8 × 2 red picture.
                                           // Exact reds in the 6 × 3 output show that the copy
                                           // filters in nothing from the green above or the blue
                                           // to the right.
                                           nuvfx::RunCopy(program, quad, src.tex, 0.5f, 0.25f, out);
                                       });
    for (const Texel& t : copied.px)
    {
        EXPECT_EQ(t.r, 1.0f);
        EXPECT_EQ(t.g, 0.0f);
        EXPECT_EQ(t.b, 0.0f);
    }
    // The blit stretches its whole source over the framebuffer and viewport
    // it finds bound: an 8 x 4 source's regions land halved in a 4 x 2 output.
    Image quarters(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            quarters.at(x, y) = x >= 4   ? Texel{0, 0, 1, 1}
                                : y >= 2 ? Texel{0, 1, 0, 1}
                                         : Texel{1, 0, 0, 1};
    Target& blitSrc = NewTarget(8, 4, GL_RGBA8, &quarters);
    const Image r = ThroughEngine(nuvfx::kBlitFS, 4, 2,
                                  [&](auto& program, auto& quad, auto& out)
                                  {
                                      // RunBlit draws into whatever framebuffer and viewport are
                                      // bound, so the test binds them itself and unbinds
                                      // afterwards.
                                      glBindFramebuffer(GL_FRAMEBUFFER, out.FBO());
                                      glViewport(0, 0, 4, 2);
                                      nuvfx::RunBlit(program, quad, blitSrc.tex);
                                      glBindFramebuffer(GL_FRAMEBUFFER, 0);
                                  });
    // Output texel (1, 1) maps to source position (2.5, 2.5), between texels 2 and 3 on both axes,
    // all of them green, so the filtered value is exactly 1. In the same way, (0, 0) reads only
    // reds and (3, y) reads only blues.
    EXPECT_EQ(r.at(0, 0).r, 1.0f);
    EXPECT_EQ(r.at(1, 1).g, 1.0f);
    EXPECT_EQ(r.at(3, 0).b, 1.0f);
    EXPECT_EQ(r.at(3, 1).b, 1.0f);
}
