// "Person (auto)" in the frame pipeline: an opaque picture is keyed by the
// network at the start of the frame, so the person field matches the one the
// picture's own cut-out gives; the network runs once per new input frame and
// a repeated frame is keyed from its own picture;
// pictures that are not numbers still give valid frames; the host's state
// survives.

#include "engine/FramePipeline.h"
#include "engine/PersonMattePass.h"
#include "gl/ContextRecord.h"
#include "gl/ScreenQuad.h"
#include "tests/support/Person.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestHost.h"
#include "tools/glprobe/GLCensus.h"
#include "tools/host/HostGL.h"
#include "tools/render/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace probe;
using nuvfx::FramePipeline;

namespace
{

// The output is the picture the frame works on: the keyed input.
const char* const kShowInput = R"(
void main() { fragColor = texture( inputTexture, i_uv ); }
)";

constexpr float kPersonAuto = 2.0f;

class PersonMatteFrame : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(EnsureContext()); }

    bool Frame(FramePipeline& p, TestHost& h, const Target& out, GLuint input, int w, int ht,
               double t, std::string* stateDiff = nullptr)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
        glViewport(0, 0, out.w, out.h);
        glUseProgram(h.MainProgram().ProgramName());
        ffglex::TextureInfo info{uint32_t(w), uint32_t(ht), uint32_t(w), uint32_t(ht), input};
        nuvfx::FrameInput in;
        in.input = &info;
        in.viewportW = out.w;
        in.viewportH = out.h;
        in.hostTime = t;
        const standin::GLStateSnapshot before = standin::GLStateSnapshot::Capture();
        const bool ok = p.Render(h, in);
        if (stateDiff) *stateDiff = before.Compare(standin::GLStateSnapshot::Capture());
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }

    // The sample, bottom row first; `ownAlpha` false makes it opaque.
    static Image Sample(bool ownAlpha)
    {
        std::string error;
        const ffglrender::Image sample = ffglrender::LoadImageFile(SAMPLE_PICTURE, &error);
        EXPECT_FALSE(sample.Empty()) << error;
        const int w = sample.width, h = sample.height;
        Image img(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const uint8_t* p = sample.Pixel(x, h - 1 - y);
                const float a = ownAlpha ? p[3] / 255.0f : 1.0f;
                img.at(x, y) = {p[0] / 255.0f * a, p[1] / 255.0f * a, p[2] / 255.0f * a, a};
            }
        return img;
    }
};

} // namespace

TEST_F(PersonMatteFrame, OpaquePictureGetsThePersonAsItsAlpha)
{
    const Image keyed = Sample(true), opaque = Sample(false);
    ASSERT_GT(keyed.w, 0);
    Image fields[2], outputs[2];
    for (int run = 0; run < 2; ++run)
    {
        TestHost host;
        host.mainCode = kShowInput;
        host.params = {
            {"Edge_Smooth", 0.0f}, {"Scope", 1.0f}, {"Mask_Source", run ? kPersonAuto : 0.0f}};
        ASSERT_TRUE(host.Create());
        FramePipeline pipe;
        ASSERT_TRUE(pipe.Init(host, {}));
        Target out = MakeTarget(keyed.w, keyed.h, GL_RGBA8);
        Target in = MakeTarget(keyed.w, keyed.h, GL_RGBA8, nullptr);
        Upload(in.tex, run ? opaque : keyed);
        std::string diff;
        for (int f = 0; f < 2; ++f)
        {
            ASSERT_TRUE(Frame(pipe, host, out, in.tex, keyed.w, keyed.h, (f + 1) / 60.0, &diff));
            EXPECT_EQ(diff, "");
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        const auto t = pipe.CurrentTargets();
        fields[run] = ReadBack({t.maskField->FBO(), t.maskField->Texture(),
                                int(t.maskField->Width()), int(t.maskField->Height())});
        outputs[run] = ReadBack(out);
        EXPECT_EQ(pipe.PersonMatte().NetworkRuns(), run ? 2 : 0);
        pipe.Clean();
        host.Release();
        FreeTarget(out);
        FreeTarget(in);
    }
    // The person fields agree where it counts.
    size_t both = 0, either = 0;
    for (size_t i = 0; i < fields[0].px.size(); ++i)
    {
        const bool a = fields[0].px[i].r >= 0.5f, b = fields[1].px[i].r >= 0.5f;
        both += a && b;
        either += a || b;
    }
    const double iou = double(both) / double(either);
    std::printf("person field from the network vs from the sample's alpha: IoU %.3f\n", iou);
    EXPECT_GE(iou, 0.85);
    // The keyed picture is valid premultiplied colour, transparent in a
    // background corner and opaque on the face.
    std::string first;
    EXPECT_EQ(InvalidPremultiplied(outputs[1], 1.5f / 255, &first), 0) << first;
    EXPECT_LT(outputs[1].at(5, keyed.h - 5).a, 0.1f);
    EXPECT_GT(outputs[1].at(keyed.w / 2, keyed.h * 3 / 4).a, 0.9f);
}

TEST_F(PersonMatteFrame, TheNetworkRunsOncePerNewFrame)
{
    // Everything the matte makes (programs, tensors, framebuffers, weights)
    // is released with the pipeline. The context's record is made first: it
    // is kept for the context, not a leak.
    glUseProgram(0);
    ASSERT_TRUE(ffglex::ContextRecord::Current());
    const glprobe::GLCensus names = glprobe::GLCensus::Take();
    TestHost host;
    host.mainCode = kShowInput;
    host.params = {{"Mask_Source", kPersonAuto}};
    ASSERT_TRUE(host.Create());
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, {}));
    // Chosen before GL creation: the network is built with the instance.
    EXPECT_NE(pipe.PersonMatte().MaskTexture(), 0u);
    Target out = MakeTarget(64, 36, GL_RGBA8);
    Target in = MakeTarget(64, 36, GL_RGBA8, nullptr);
    Upload(in.tex, PersonImage(64, 36));
    // A repeated call reuses the mask of the call before it, which ran the
    // network: the third call at 0.2 runs it again.
    const double times[] = {0.1, 0.1, 0.2, 0.2, 0.2, 0.3};
    for (double t : times) ASSERT_TRUE(Frame(pipe, host, out, in.tex, 64, 36, t));
    EXPECT_EQ(pipe.PersonMatte().NetworkRuns(), 4);
    // A host that gives no time: every call is a new frame.
    for (int f = 0; f < 2; ++f) ASSERT_TRUE(Frame(pipe, host, out, in.tex, 64, 36, 0.0));
    EXPECT_EQ(pipe.PersonMatte().NetworkRuns(), 6);
    // "Scope" Full Frame leaves the network alone.
    host.params["Scope"] = 0.0f;
    ASSERT_TRUE(Frame(pipe, host, out, in.tex, 64, 36, 0.4));
    EXPECT_EQ(pipe.PersonMatte().NetworkRuns(), 6);
    pipe.Clean();
    host.Release();
    FreeTarget(out);
    FreeTarget(in);
    for (int unit = 0; unit < 4; ++unit) BindTex(unit, 0);
    EXPECT_EQ(glprobe::GLCensus::Take(), names) << "every GL object is released";
}

TEST_F(PersonMatteFrame, PicturesThatAreNotNumbersGiveValidFrames)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Texel fills[] = {{nan, nan, nan, nan}, {0, 0, 0, 0}, {nan, 0.5f, 0.5f, 1.0f}};
    for (const Texel& fill : fills)
    {
        TestHost host;
        host.mainCode = "void main() { fragColor = vec4( texture( maskField, i_uv / maxUV ).r ); }";
        host.params = {{"Edge_Smooth", 0.0f}, {"Mask_Source", kPersonAuto}};
        ASSERT_TRUE(host.Create());
        FramePipeline pipe;
        ASSERT_TRUE(pipe.Init(host, {}));
        Target out = MakeTarget(48, 27, GL_RGBA16F);
        Target in = MakeTarget(48, 27, GL_RGBA32F, nullptr);
        Upload(in.tex, Image(48, 27, fill));
        for (int f = 0; f < 2; ++f)
            ASSERT_TRUE(Frame(pipe, host, out, in.tex, 48, 27, (f + 1) / 30.0));
        const Image shown = ReadBack(out);
        for (const Texel& t : shown.px)
            ASSERT_TRUE(std::isfinite(t.r) && t.r >= 0.0f && t.r <= 1.0f);
        pipe.Clean();
        host.Release();
        FreeTarget(out);
        FreeTarget(in);
    }
}

// A host that keeps a uniform buffer and a pixel-unpack buffer bound (odd
// pixel-store settings included) finds them as it left them after the
// matte's set-up and frames, with no GL error, and the matte runs.
TEST_F(PersonMatteFrame, TheMatteWorksUnderTheHostsBuffersAndLeavesThem)
{
    TestHost host;
    host.mainCode = kShowInput;
    host.params = {{"Mask_Source", kPersonAuto}};
    ASSERT_TRUE(host.Create());
    Target out = MakeTarget(64, 36, GL_RGBA8);
    Target in = MakeTarget(64, 36, GL_RGBA8, nullptr);
    Upload(in.tex, PersonImage(64, 36));
    GLuint hostUbo[2] = {};
    glGenBuffers(2, hostUbo);
    for (GLuint b : hostUbo)
    {
        glBindBuffer(GL_UNIFORM_BUFFER, b);
        glBufferData(GL_UNIFORM_BUFFER, 256, nullptr, GL_STATIC_DRAW);
    }
    // The generic point and every indexed one hold the host's buffers.
    GLint points = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &points);
    for (GLint i = 0; i < points; ++i) glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(i), hostUbo[1]);
    glBindBuffer(GL_UNIFORM_BUFFER, hostUbo[0]);
    const standin::HostPixelTransfer transfer;
    transfer.Apply();
    while (glGetError() != GL_NO_ERROR)
    {
    }

    const standin::GLStateSnapshot before = standin::GLStateSnapshot::Capture();
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, {}));
    EXPECT_EQ(before.Compare(standin::GLStateSnapshot::Capture()), "") << "after the set-up";
    GLint generic = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &generic);
    EXPECT_EQ(GLuint(generic), hostUbo[0]) << "after the set-up";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "after the set-up";
    std::string diff;
    for (int f = 0; f < 2; ++f)
    {
        ASSERT_TRUE(Frame(pipe, host, out, in.tex, 64, 36, (f + 1) / 60.0, &diff));
        EXPECT_EQ(diff, "");
        glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &generic);
        EXPECT_EQ(GLuint(generic), hostUbo[0]) << "after frame " << f;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "after frame " << f;
    }
    EXPECT_FALSE(pipe.PersonMatte().Failed());
    EXPECT_EQ(pipe.PersonMatte().NetworkRuns(), 2);
    GLint indexed = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 0, &indexed);
    EXPECT_EQ(GLuint(indexed), hostUbo[1]);

    standin::HostPixelTransfer::Clear();
    pipe.Clean();
    host.Release();
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    for (GLint i = 0; i < points; ++i) glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(i), 0);
    glDeleteBuffers(2, hostUbo);
    FreeTarget(out);
    FreeTarget(in);
}

// A live picture under a transport that stands still: the same texture name
// at the same host time, new contents on every call. Each call shows its own
// picture keyed; the mask comes from that picture or the one of the call
// just before, never older.
TEST_F(PersonMatteFrame, ANewPictureAtTheSameHostTimeIsKeyedFromItself)
{
    const Image sample = Sample(false);
    ASSERT_GT(sample.w, 0);
    // The same person in other colours: red and blue swapped.
    Image swapped = sample;
    for (Texel& t : swapped.px) std::swap(t.r, t.b);
    TestHost host;
    host.mainCode = kShowInput;
    host.params = {{"Edge_Smooth", 0.0f}, {"Mask_Source", kPersonAuto}};
    ASSERT_TRUE(host.Create());
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, {}));
    Target out = MakeTarget(sample.w, sample.h, GL_RGBA8);
    Target in = MakeTarget(sample.w, sample.h, GL_RGBA8, nullptr);
    const int fx = sample.w / 2, fy = sample.h * 3 / 4; // on the face
    const Image* pictures[] = {&sample, &swapped, &sample, &swapped};
    int expectRuns[] = {1, 1, 2, 2};
    for (int call = 0; call < 4; ++call)
    {
        SCOPED_TRACE(call);
        Upload(in.tex, *pictures[call]);
        ASSERT_TRUE(Frame(pipe, host, out, in.tex, sample.w, sample.h, 2.0));
        const Image shown = ReadBack(out);
        const Texel want = pictures[call]->at(fx, fy), got = shown.at(fx, fy);
        EXPECT_GT(got.a, 0.9f);
        EXPECT_NEAR(got.r, want.r, 0.05f);
        EXPECT_NEAR(got.b, want.b, 0.05f);
        EXPECT_EQ(pipe.PersonMatte().NetworkRuns(), expectRuns[call]);
    }
    pipe.Clean();
    host.Release();
    FreeTarget(out);
    FreeTarget(in);
}

// The keyed edge follows the picture, not the network's grid: the sample's
// cut (alpha made crisp) on a plain wall at 1280 x 720, whose keyed alpha
// has a soft band (0.1 to 0.9) under 2.5 px per step of the cut's outline
// along rows and columns (about 1 now); the network's mask stretched to the
// picture leaves about 6. (A frame none of the guided step's settings were
// chosen on.)
TEST_F(PersonMatteFrame, KeyedEdgesFollowThePicture)
{
    const Image cut = Sample(true);
    ASSERT_GT(cut.w, 0);
    constexpr int w = 1280, h = 720, size = 680, left = 380;
    Image frame(w, h), alpha(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Bottom row first: the cut stands on the frame's bottom edge.
            const int sx = (x - left) * cut.w / size, sy = y * cut.h / size;
            const bool in = sx >= 0 && sx < cut.w && sy < cut.h && cut.at(sx, sy).a >= 0.5f;
            const Texel wall{0.55f, 0.6f + 0.1f * y / h, 0.45f, 1.0f};
            const Texel& c = in ? cut.at(sx, sy) : wall;
            frame.at(x, y) = in ? Texel{c.r / c.a, c.g / c.a, c.b / c.a, 1.0f} : c;
            alpha.at(x, y).a = in ? 1.0f : 0.0f;
        }
    Target in = MakeTarget(w, h, GL_RGBA8, &frame);
    ffglex::ScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    nuvfx::PersonMattePass pass;
    const ffglex::TextureInfo info{w, h, w, h, in.tex};
    const ffglex::TextureInfo& keyed = pass.Apply(quad, info, 1.0);
    ASSERT_NE(keyed.Handle, in.tex) << "the matte did not run";
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, keyed.Handle, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const Image out = ReadBack({fbo, keyed.Handle, w, h});
    glDeleteFramebuffers(1, &fbo);
    size_t band = 0, outline = 0;
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x)
        {
            const float a = out.at(x, y).a;
            band += a > 0.1f && a < 0.9f;
            outline += alpha.at(x, y).a != alpha.at(x + 1, y).a;
            outline += alpha.at(x, y).a != alpha.at(x, y + 1).a;
        }
    ASSERT_GT(outline, 500u);
    const double perPixel = double(band) / double(outline);
    std::printf("keyed soft band: %.2f px per outline pixel\n", perPixel);
    EXPECT_LT(perPixel, 2.5);
    pass.Release();
    quad.Release();
    FreeTarget(in);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
