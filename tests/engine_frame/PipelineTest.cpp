// The frame pipeline run as an instance runs it: a host framebuffer bound, the
// main program in use, one call per frame.

#include "tests/support/Person.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestHost.h"

#include "engine/FramePipeline.h"
#include "engine/OutputPool.h"
#include "engine/QuietTiles.h"
#include "gl/ContextRecord.h"
#include "gl/ShaderProgram.h"
#include "shaders/PassWrappers.h"
#include "tools/glprobe/GLCensus.h"
#include "tools/host/EglContext.h"
#include "tools/host/HostGL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

using namespace probe;
using glprobe::GLCensus;
using nuvfx::FramePipeline;
using standin::GLStateSnapshot;

namespace
{

// Uses every field so that every binding reaches the program; the output is
// the input scaled by the mask, i.e. valid premultiplied colour.
const char* const kEveryStageMain = R"(
void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 c = texture( inputTexture, i_uv );
    float m = texture( maskField, uv ).r;
    float extra = texture( stateTex, uv ).r + texture( echoTex0, uv ).r + texture( echoTex3, uv ).r
                + texture( preTex, uv ).r + texture( physField, uv ).r + texture( motionField, uv ).r
                + texture( inertiaField, uv ).r + echoAge.x + float( echoCount ) + beatClock;
    float r = texture( revealField, i_uv ).r;
    float k = clamp( m * ( 0.75 + 0.25 * r ) + 0.0 * extra, 0.0, 1.0 );
    fragColor = c * k;
}
)";

const char* const kPreMain = R"(
void main() { fragColor = vec4( texture( maskField, i_uv / maxUV ).r, 0.0, 0.0, 1.0 ); }
)";

// Adds 1 to r and the pass number to g on every memory pass.
const char* const kStateMain = R"(
void main()
{
    vec4 prev = texture( stateTex, i_uv / maxUV );
    fragColor = prev + vec4( 1.0, float( stateIter ), 0.0, 0.0 );
}
)";

const char* const kEchoMain = R"(
void main()
{
    vec2 uv = i_uv / maxUV;
    fragColor = vec4( texture( echoTex0, uv ).r, texture( echoTex1, uv ).r,
                      texture( echoTex2, uv ).r, texture( echoTex3, uv ).r );
}
)";

nuvfx::EngineConfig EveryStage()
{
    nuvfx::EngineConfig sw;
    sw.engineMotion = true;
    sw.genericInertia = true;
    sw.brand = true;
    sw.prePass = true;
    sw.preScale = 0.25f;
    sw.preBudget = 262144.0;
    sw.state = true;
    sw.statePasses = 2;
    sw.stateScale = 0.5f;
    sw.pastFrames = 3;
    sw.pastScale = 0.5f;
    sw.pastInterval = 0.05f;
    sw.preText = kPreMain;
    sw.stateText = kStateMain;
    return sw;
}

// The person, swaying a little with `frame`.
Image PersonPicture(int w, int h, int frame)
{
    return PersonImage(w, h, 0.1f * std::sin(frame * 0.2f));
}

class Pipeline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureContext());
        glUseProgram(0); // a deleted program stays alive while it is current
        // The context's record (its marker) is made by the first program built
        // in it and kept for the context: part of the baseline, not a leak.
        ASSERT_TRUE(ffglex::ContextRecord::Current());
        names_ = GLCensus::Take();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

    // Plays the host: binds its framebuffer and viewport, puts the main
    // program in use (as the plug-in base does), runs one frame.
    bool Frame(FramePipeline& p, TestHost& h, const Target& out, GLuint inputTex, int inW, int inH,
               int hwW, int hwH, double t, float phase = 0.0f, std::string* stateDiff = nullptr)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, out.fbo);
        glViewport(0, 0, out.w, out.h);
        glUseProgram(h.MainProgram().ProgramName());
        ffglex::TextureInfo info{static_cast<uint32_t>(inW), static_cast<uint32_t>(inH),
                                 static_cast<uint32_t>(hwW), static_cast<uint32_t>(hwH), inputTex};
        nuvfx::FrameInput in;
        in.input = &info;
        // Tests that are not about the field use a wide instance viewport: the
        // field grid is then only 16 rows (physics at 480 x 270 on llvmpipe
        // costs most of a frame).
        in.viewportW = h.viewportW ? h.viewportW : 4000;
        in.viewportH = h.viewportH ? h.viewportH : 100;
        in.hostTime = t;
        in.barPhase = phase;
        const GLStateSnapshot before = GLStateSnapshot::Capture();
        const bool ok = p.Render(h, in);
        if (stateDiff) *stateDiff = before.Compare(GLStateSnapshot::Capture());
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }

    static void ExpectValidPremultiplied(const Image& img, const char* what)
    {
        std::string first;
        EXPECT_EQ(InvalidPremultiplied(img, 1.5f / 255, &first), 0) << what << ": " << first;
    }

    GLCensus names_;
};

} // namespace

TEST_F(Pipeline, EveryStageLeavesTheHostStateAsFoundAndCallsEachHookOncePerFrame)
{
    const int w = 320, h = 32, hwW = 512, hwH = 64; // field grid 480 x 48
    TestHost host;
    host.mainCode = kEveryStageMain;
    host.params = {{"Edge_Smooth", 0.8f}, {"Motion_Mode", 1.0f},   {"Motion", 1.0f},
                   {"Motion_Sens", 0.6f}, {"Motion_Decay", 0.92f}, {"Inertia", 1.0f},
                   {"Scope", 1.0f},       {"Mask_Source", 0.0f},   {"Render_Scale", 3.0f}};
    ASSERT_TRUE(host.Create());
    host.viewportW = w;
    host.viewportH = h;
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, EveryStage()));

    Target out = MakeTarget(w, h, GL_RGBA8);
    GLuint input = MakeTexture(hwW, hwH, GL_RGBA8);
    // A host that leaves odd state around: all of it must survive the frame.
    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w, h);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    GLuint hostTex = MakeTexture(4, 4, GL_RGBA8);
    for (int unit : {0, 2, 7, 13}) BindTex(unit, hostTex);
    glActiveTexture(GL_TEXTURE3);

    // Long runs of frames are the host-level test's (InstanceFrameTest); here
    // enough for the bar phase to wrap twice.
    const int frames = 64;
    for (int f = 0; f < frames; ++f)
    {
        Image pic(hwW, hwH);
        Image person = PersonPicture(w, h, f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pic.at(x, y) = person.at(x, y);
        Upload(input, pic);
        glActiveTexture(GL_TEXTURE3);
        std::string diff;
        ASSERT_TRUE(Frame(pipe, host, out, input, w, h, hwW, hwH, f / 60.0,
                          std::fmod(f / 30.0f, 1.0f), &diff));
        ASSERT_EQ(diff, "") << "frame " << f;
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame " << f;
    }
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);

    EXPECT_EQ(host.afterFields, frames);
    EXPECT_EQ(host.bindExtras, frames);
    EXPECT_EQ(host.unbindExtras, frames);
    EXPECT_EQ(host.beforeMain, frames);
    EXPECT_EQ(host.afterMain, frames);
    EXPECT_EQ(pipe.OutputSlotSize(), (nuvfx::Size{160, 16}));
    EXPECT_EQ(pipe.FieldSize(), (nuvfx::Size{480, 48}));
    EXPECT_FLOAT_EQ(pipe.BarCount(), 2.0f); // phase wraps every 30 frames

    const Image result = ReadBack(out);
    ExpectValidPremultiplied(result, "output");
    // The person shows, the background stays transparent.
    EXPECT_GT(result.at(int(w * (0.5f + 0.1f * std::sin((frames - 1) * 0.2f))), h / 4).a, 0.5f);
    EXPECT_EQ(result.at(2, 2).a, 0.0f);

    const auto targets = pipe.CurrentTargets();
    ASSERT_NE(targets.pre, nullptr);
    EXPECT_EQ(targets.pre->Width(), 160u); // small render: a full-size pre-pass
    ASSERT_NE(targets.state, nullptr);
    ASSERT_NE(targets.revealField, nullptr);
    EXPECT_EQ(targets.stabilised->Width(), 160u); // limited to the render size

    pipe.Clean();
    host.Release();
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &hostTex);
    for (int unit = 0; unit < 16; ++unit) BindTex(unit, 0);
    FreeTarget(out);
    EXPECT_EQ(GLCensus::Take(), names_) << "every GL object is released";
}

TEST_F(Pipeline, MaskFieldFromTheChosenSource)
{
    struct Case
    {
        const char* what;
        std::map<std::string, float, std::less<>> params;
        Texel input;
        float mask;
    };
    const Case cases[] = {
        {"alpha", {{"Edge_Smooth", 0.0f}}, {0.25f, 0.25f, 0.25f, 0.5f}, 0.5f},
        {"Full Frame", {{"Edge_Smooth", 0.0f}, {"Scope", 0.0f}}, {0, 0, 0, 0}, 1.0f},
        {"Luma Key, dark",
         {{"Edge_Smooth", 0.0f}, {"Mask_Source", 1.0f}},
         {0.05f, 0.05f, 0.05f, 1},
         0.0f},
        {"Luma Key, bright",
         {{"Edge_Smooth", 0.0f}, {"Mask_Source", 1.0f}, {"Luma_Key", 0.5f}},
         {0.6f, 0.6f, 0.6f, 1},
         1.0f},
        {"effect without mask parameters", {}, {0.25f, 0.25f, 0.25f, 0.5f}, 0.5f},
    };
    for (const Case& c : cases)
    {
        TestHost host;
        host.mainCode = kEveryStageMain;
        host.params = c.params;
        ASSERT_TRUE(host.Create());
        FramePipeline pipe;
        ASSERT_TRUE(pipe.Init(host, {}));
        Target out = MakeTarget(64, 36, GL_RGBA8);
        Target in = MakeTarget(64, 36, GL_RGBA8, nullptr);
        Upload(in.tex, Image(64, 36, c.input));
        for (int f = 0; f < 3; ++f)
            ASSERT_TRUE(Frame(pipe, host, out, in.tex, 64, 36, 64, 36, f / 60.0));
        const auto t = pipe.CurrentTargets();
        ASSERT_NE(t.maskField, nullptr);
        // Edge_Smooth 0 without the reveal: no stabilisation, the host's input
        // is the source picture.
        EXPECT_EQ(t.stabilised == nullptr, c.params.count("Edge_Smooth") == 1) << c.what;
        Target field{t.maskField->FBO(), t.maskField->Texture(), int(t.maskField->Width()),
                     int(t.maskField->Height())};
        const Image m = ReadBack(field);
        EXPECT_NEAR(m.at(100, 8).r, c.mask, 0.01f) << c.what;
        EXPECT_NEAR(m.at(100, 8).g, c.mask, 0.01f) << c.what;
        EXPECT_NEAR(m.at(100, 8).b, c.mask, 0.01f) << c.what;
        pipe.Clean();
        host.Release();
        FreeTarget(out);
        FreeTarget(in);
    }
}

// Shows what the main program reads as its reveal field.
const char* const kRevealMain = R"(
void main() { fragColor = vec4( texture( revealField, i_uv / maxUV ).r, 0.0, 0.0, 1.0 ); }
)";

// With the reveal on but its program unusable the frame runs without reveal:
// nothing counts as moving. The reveal field must not fall back to whatever
// texture unit 0 holds (the source picture).
TEST_F(Pipeline, AFailedRevealProgramLeavesNothingRevealed)
{
    TestHost host;
    host.mainCode = kRevealMain;
    host.params = {{"Motion_Mode", 1.0f}, {"Motion", 1.0f}};
    ASSERT_TRUE(host.Create());
    nuvfx::EngineConfig sw;
    sw.engineMotion = true;
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, sw));
    pipe.FailRevealForTest();
    Target out = MakeTarget(64, 36, GL_RGBA8);
    Target in = MakeTarget(64, 36, GL_RGBA8, nullptr);
    Upload(in.tex, Image(64, 36, Texel{1.0f, 1.0f, 1.0f, 1.0f}));
    for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(Frame(pipe, host, out, in.tex, 64, 36, 64, 36, f / 60.0));
    EXPECT_TRUE(pipe.RevealFailed());
    EXPECT_EQ(pipe.CurrentTargets().revealField, nullptr);
    const Image shown = ReadBack(out);
    float most = 0.0f;
    for (const Texel& t : shown.px) most = std::max(most, t.r);
    EXPECT_EQ(most, 0.0f);
    pipe.Clean();
    host.Release();
    FreeTarget(out);
    FreeTarget(in);
    EXPECT_EQ(GLCensus::Take(), names_);
}

TEST_F(Pipeline, NoInputTextureFailsAndChangesNothing)
{
    TestHost host;
    host.mainCode = kEveryStageMain;
    ASSERT_TRUE(host.Create());
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, EveryStage()));
    const GLCensus before = GLCensus::Take();
    const GLStateSnapshot state = GLStateSnapshot::Capture();
    nuvfx::FrameInput in;
    in.viewportW = 64;
    in.viewportH = 64;
    EXPECT_FALSE(pipe.Render(host, in));
    EXPECT_EQ(state.Compare(GLStateSnapshot::Capture()), "");
    EXPECT_EQ(GLCensus::Take(), before);
    EXPECT_EQ(pipe.FieldSize(), (nuvfx::Size{}));
    pipe.Clean();
    host.Release();
}

TEST_F(Pipeline, TwoInstancesOfOneSizeShareOneOutputTarget)
{
    const size_t poolBefore = nuvfx::OutputPoolSize();
    TestHost hostA, hostB;
    hostA.mainCode = hostB.mainCode = kEveryStageMain;
    hostA.params = hostB.params = {{"Render_Scale", 3.0f}};
    ASSERT_TRUE(hostA.Create());
    ASSERT_TRUE(hostB.Create());
    FramePipeline a, b;
    ASSERT_TRUE(a.Init(hostA, {}));
    ASSERT_TRUE(b.Init(hostB, {}));
    Target outA = MakeTarget(200, 100, GL_RGBA8);
    Target outB = MakeTarget(200, 100, GL_RGBA8);
    Target in = MakeTarget(200, 100, GL_RGBA8, nullptr);
    Upload(in.tex, PersonPicture(200, 100, 0));
    ASSERT_TRUE(Frame(a, hostA, outA, in.tex, 200, 100, 200, 100, 0.0));
    ASSERT_TRUE(Frame(b, hostB, outB, in.tex, 200, 100, 200, 100, 0.0));
    EXPECT_EQ(nuvfx::OutputPoolSize(), poolBefore + 1);
    EXPECT_EQ(nuvfx::OutputUseCount(a.Slot()), 2);
    EXPECT_EQ(nuvfx::OutputTarget(a.Slot()), nuvfx::OutputTarget(b.Slot()));

    // A second context never shares the first one's target.
    {
        std::string error;
        auto other = standin::EglContext::Create({}, &error);
        ASSERT_TRUE(other) << error;
        nuvfx::OutputSlot slot;
        ASSERT_TRUE(nuvfx::AcquireOutput(slot, 100, 50));
        EXPECT_EQ(nuvfx::OutputUseCount(slot), 1);
        EXPECT_EQ(nuvfx::OutputPoolSize(), poolBefore + 2);
        nuvfx::ReleaseOutput(slot);
        EXPECT_EQ(nuvfx::OutputPoolSize(), poolBefore + 1);
    }
    ASSERT_TRUE(EnsureContext());
    ASSERT_TRUE(probe::EnsureContextCurrent());

    const Image beforeB = ReadBack(outB);
    a.Clean();
    hostA.Release();
    EXPECT_EQ(nuvfx::OutputUseCount(b.Slot()), 1);
    ASSERT_NE(nuvfx::OutputTarget(b.Slot()), nullptr);
    EXPECT_TRUE(glIsFramebuffer(nuvfx::OutputTarget(b.Slot())->FBO()));
    ASSERT_TRUE(Frame(b, hostB, outB, in.tex, 200, 100, 200, 100, 1 / 60.0));
    const Image afterB = ReadBack(outB);
    EXPECT_GT(afterB.at(100, 25).a, 0.5f);
    EXPECT_NEAR(afterB.at(100, 25).a, beforeB.at(100, 25).a, 0.02f);
    b.Clean();
    hostB.Release();
    EXPECT_EQ(nuvfx::OutputPoolSize(), poolBefore);
    FreeTarget(outA);
    FreeTarget(outB);
    FreeTarget(in);
}

TEST_F(Pipeline, ResizingAndRescalingKeepWorking)
{
    TestHost host;
    host.mainCode = kEveryStageMain;
    host.params = {{"Edge_Smooth", 0.8f}, {"Motion_Mode", 1.0f}};
    ASSERT_TRUE(host.Create());
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, EveryStage()));
    struct Step
    {
        int w, h;
        float renderScale;
        nuvfx::Size field, slot;
    };
    const Step steps[] = {
        {320, 180, 1.0f, {480, 270}, {0, 0}},    {320, 180, 3.0f, {480, 270}, {160, 90}},
        {180, 320, 3.0f, {480, 853}, {90, 160}}, {400, 10, 2.0f, {480, 16}, {300, 16}},
        {320, 180, 0.0f, {480, 270}, {300, 16}}, // full scale keeps the old slot
    };
    double t = 0;
    for (const Step& s : steps)
    {
        host.params["Render_Scale"] = s.renderScale;
        Target out = MakeTarget(s.w, s.h, GL_RGBA8);
        Target in = MakeTarget(s.w, s.h, GL_RGBA8, nullptr);
        Upload(in.tex, PersonPicture(s.w, s.h, 0));
        for (int f = 0; f < 4; ++f)
        {
            host.viewportW = s.w;
            host.viewportH = s.h;
            ASSERT_TRUE(Frame(pipe, host, out, in.tex, s.w, s.h, s.w, s.h, t += 1 / 60.0));
        }
        EXPECT_EQ(pipe.FieldSize(), s.field) << s.w << "x" << s.h;
        EXPECT_EQ(pipe.OutputSlotSize(), s.slot) << s.w << "x" << s.h;
        const Image img = ReadBack(out);
        ExpectValidPremultiplied(img, "resized output");
        EXPECT_GT(img.at(int(s.w * 0.5f), s.h / 4).a, 0.3f) << s.w << "x" << s.h;
        FreeTarget(out);
        FreeTarget(in);
    }
    pipe.Clean();
    host.Release();
    EXPECT_EQ(GLCensus::Take(), names_);
}

TEST_F(Pipeline, MemoryRunsTwoPassesAndPastFramesComeNewestFirst)
{
    TestHost host;
    host.mainCode = kEchoMain;
    host.params = {{"Edge_Smooth", 0.0f}};
    ASSERT_TRUE(host.Create());
    nuvfx::EngineConfig sw;
    sw.state = true;
    sw.statePasses = 2;
    sw.stateScale = 1.0f;
    sw.stateText = kStateMain;
    sw.pastFrames = 2;
    sw.pastScale = 1.0f;
    sw.pastInterval = 0.1f;
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, sw));
    Target out = MakeTarget(32, 32, GL_RGBA8);
    Target in = MakeTarget(32, 32, GL_RGBA8, nullptr);

    struct Step
    {
        double t;
        float red;
        float echo[4];
    };
    // First frame fills both; then one capture per interval into the ring.
    const Step steps[] = {
        {1.0, 0.2f, {0.2f, 0.2f, 0.2f, 0.2f}},
        {1.05, 0.4f, {0.2f, 0.2f, 0.2f, 0.2f}}, // not due yet
        {1.11, 0.4f, {0.4f, 0.2f, 0.2f, 0.2f}},
        {1.22, 0.6f, {0.6f, 0.4f, 0.4f, 0.4f}},
        {1.33, 0.8f, {0.8f, 0.6f, 0.6f, 0.6f}},
        {3.0, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}}, // a gap of more than 1.5 s refills
    };
    int frame = 0;
    for (const Step& s : steps)
    {
        Upload(in.tex, Image(32, 32, {s.red, 0, 0, 1}));
        ASSERT_TRUE(Frame(pipe, host, out, in.tex, 32, 32, 32, 32, s.t));
        ++frame;
        const Texel px = ReadBack(out).at(16, 16);
        EXPECT_NEAR(px.r, s.echo[0], 1.5f / 255) << s.t;
        EXPECT_NEAR(px.g, s.echo[1], 1.5f / 255) << s.t;
        EXPECT_NEAR(px.b, s.echo[2], 1.5f / 255) << s.t;
        EXPECT_NEAR(px.a, s.echo[3], 1.5f / 255) << s.t;
        if (s.t < 2.0)
        {
            const auto st = pipe.CurrentTargets().state;
            ASSERT_NE(st, nullptr);
            const Texel m =
                ReadBack({st->FBO(), st->Texture(), int(st->Width()), int(st->Height())}).at(3, 3);
            EXPECT_EQ(m.r, 2.0f * frame) << "two passes per frame";
            EXPECT_EQ(m.g, 1.0f * frame) << "stateIter 0 then 1";
        }
    }
    // The pause of more than a second forgot the memory.
    const auto st = pipe.CurrentTargets().state;
    EXPECT_EQ(ReadBack({st->FBO(), st->Texture(), int(st->Width()), int(st->Height())}).at(3, 3).r,
              2.0f);
    EXPECT_NEAR(pipe.Memory().StepSeconds(), 1 / 60.0f, 1e-6f);

    pipe.Clean();
    host.Release();
    FreeTarget(out);
    FreeTarget(in);
}

TEST_F(Pipeline, DelayParameterLimitsCapturesToEveryTwentiethOfASecond)
{
    TestHost host;
    host.mainCode = kEchoMain;
    host.params = {{"Edge_Smooth", 0.0f}, {"Delay", 0.0f}};
    ASSERT_TRUE(host.Create());
    nuvfx::EngineConfig sw;
    sw.pastFrames = 4;
    sw.pastInterval = 10.0f; // overridden by "Delay"
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, sw));
    Target out = MakeTarget(16, 16, GL_RGBA8);
    Target in = MakeTarget(16, 16, GL_RGBA8, nullptr);
    std::vector<int> nextWrite;
    for (int f = 0; f < 7; ++f)
    {
        Upload(in.tex, Image(16, 16, {f / 10.0f, 0, 0, 1}));
        ASSERT_TRUE(Frame(pipe, host, out, in.tex, 16, 16, 16, 16, 5.0 + f * 0.0125));
        nextWrite.push_back(pipe.Past().NextWrite());
    }
    // fill at 5.0, then captures at 5.025, 5.05, 5.075 only
    EXPECT_EQ(nextWrite, (std::vector<int>{0, 0, 1, 1, 2, 2, 3}));
    pipe.Clean();
    host.Release();
    FreeTarget(out);
    FreeTarget(in);
}

TEST_F(Pipeline, LargeOutputLowPassesInertiaOncePerFrame)
{
    TestHost host;
    host.mainCode = kEveryStageMain;
    host.params = {{"Render_Scale", 1.0f}, {"Inertia", 1.0f}};
    ASSERT_TRUE(host.Create());
    nuvfx::EngineConfig sw;
    sw.genericInertia = true;
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, sw));
    Target out = MakeTarget(2400, 1700, GL_RGBA8); // 4.08 million pixels
    Target in = MakeTarget(64, 64, GL_RGBA8, nullptr);
    Upload(in.tex, PersonPicture(64, 64, 0));
    ASSERT_TRUE(Frame(pipe, host, out, in.tex, 64, 64, 64, 64, 0.0));
    const auto inertia = pipe.CurrentTargets().inertia;
    ASSERT_NE(inertia, nullptr);
    const Image img = ReadBack(
        {inertia->FBO(), inertia->Texture(), int(inertia->Width()), int(inertia->Height())});
    EXPECT_EQ(img.at(10, 10).a, 1.0f) << "the low-pass ran";
    EXPECT_EQ(img.at(10, 10).r, 0.0f) << "a cold spring has no displacement";
    pipe.Clean();
    host.Release();
    FreeTarget(out);
    FreeTarget(in);
}

// A first frame past 4 M render pixels reads its inertia from the low-passed
// field; the program it draws with is the one set-up built for the expected
// size (the instance's viewport), so that frame builds no second one. A
// small first frame keeps the taps variant the same way.
TEST_F(Pipeline, TheFirstFramesProgramIsBuiltForItsSize)
{
    for (const auto& [w, h] : {std::pair{2400, 1700}, std::pair{320, 180}})
    {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        TestHost host;
        host.mainCode = kEveryStageMain;
        host.params = {{"Render_Scale", 1.0f}, {"Inertia", 1.0f}};
        ASSERT_TRUE(host.Create());
        nuvfx::EngineConfig sw;
        sw.genericInertia = true;
        sw.mainCode = kEveryStageMain;
        FramePipeline pipe;
        ASSERT_TRUE(pipe.Init(host, sw, {w, h}));
        const uint64_t linked = ffglex::ShaderProgram::ProgramsLinked();
        Target out = MakeTarget(w, h, GL_RGBA8);
        Target in = MakeTarget(64, 64, GL_RGBA8, nullptr);
        Upload(in.tex, PersonPicture(64, 64, 0));
        ASSERT_TRUE(Frame(pipe, host, out, in.tex, 64, 64, 64, 64, 0.0));
        EXPECT_EQ(ffglex::ShaderProgram::ProgramsLinked(), linked);
        pipe.Clean();
        host.Release();
        FreeTarget(out);
        FreeTarget(in);
    }
}

// Only one of the inertia reads runs in a frame, fixed by the render size:
// the variant leaves the other out. Red shows the field's read, green the
// taps'.
TEST_F(Pipeline, TheFramesVariantKeepsOnlyTheInertiaReadItsSizeUses)
{
    const char* const kShowReads = R"(
void main()
{
    vec4 c = vec4(0.0, 0.0, 0.0, 1.0);
#ifndef FX_INERTIA_PRE_OFF
    c.r = 1.0;
#endif
#ifndef FX_INERTIA_TAPS_OFF
    c.g = 1.0;
#endif
    fragColor = c;
}
)";
    struct Case
    {
        int w, h;
        float fieldRead, taps;
    };
    const Case cases[] = {{320, 180, 0.0f, 1.0f}, {2400, 1700, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        TestHost host;
        host.mainCode = kShowReads;
        host.params = {{"Render_Scale", 1.0f}, {"Inertia", 1.0f}};
        ASSERT_TRUE(host.Create());
        nuvfx::EngineConfig sw;
        sw.genericInertia = true;
        sw.mainCode = kShowReads;
        FramePipeline pipe;
        ASSERT_TRUE(pipe.Init(host, sw));
        Target out = MakeTarget(c.w, c.h, GL_RGBA8);
        Target in = MakeTarget(64, 64, GL_RGBA8, nullptr);
        Upload(in.tex, PersonPicture(64, 64, 0));
        ASSERT_TRUE(Frame(pipe, host, out, in.tex, 64, 64, 64, 64, 0.0));
        const Image img = ReadBack(out);
        EXPECT_EQ(img.at(c.w / 2, c.h / 2).r, c.fieldRead);
        EXPECT_EQ(img.at(c.w / 2, c.h / 2).g, c.taps);
        pipe.Clean();
        host.Release();
        FreeTarget(out);
        FreeTarget(in);
    }
}

namespace
{

// Each channel is 1 while its part is in the program; a variant leaves the
// part out when the frame's parameter says it is not needed, the general
// program never does. Leaving FX_BROKEN_OFF out cannot compile.
const char* const kSwitchedMain = R"(
void main()
{
    vec4 c = vec4(0.0);
#ifndef FX_R_OFF
    c.r = 1.0;
#endif
#ifndef FX_G_OFF
    c.g = 1.0;
#endif
#ifndef FX_B_OFF
    c.b = 1.0;
#endif
#ifndef FX_A_OFF
    c.a = 1.0;
#endif
#ifdef FX_BROKEN_OFF
    this does not compile;
#endif
    fragColor = c;
}
)";

std::vector<nuvfx::MainSwitch> ChannelSwitches()
{
    std::vector<nuvfx::MainSwitch> switches;
    for (const char* name : {"R", "G", "B", "A", "BROKEN"})
    {
        const std::string param = name;
        switches.push_back({std::string("FX_") + name + "_OFF", [param](const nuvfx::FrameHost& h)
                            { return h.ParamValue(param).value_or(1.0f) > 0.5f; }});
    }
    return switches;
}

// Quiet tiles over two tiles side by side: the right one is quiet, and the
// quiet part is the red channel.
nuvfx::EngineConfig TwoTilesRightQuiet()
{
    nuvfx::EngineConfig sw;
    sw.mainSwitches = ChannelSwitches();
    sw.mainCode = kSwitchedMain;
    sw.tablesSize = [](int, int) { return nuvfx::Size{1, 1}; };
    sw.tablesText = "void main() { fragColor = vec4(0.0); }";
    sw.tilesText = "uniform vec2 fxTileSpan;\nuniform float fxTileMargin;\n"
                   "void main() { vec2 lo = (gl_FragCoord.xy - 0.5) * fxTileSpan;\n"
                   "fragColor = vec4(lo.x < 0.5 ? 1.0 : 0.0); }";
    sw.quietOff = {"FX_R_OFF"};
    return sw;
}

} // namespace

TEST_F(Pipeline, MainVariantsLeaveOutWhatTheFrameDoesNotNeed)
{
    TestHost host;
    host.mainCode = kSwitchedMain;
    ASSERT_TRUE(host.Create());
    nuvfx::EngineConfig sw;
    sw.mainSwitches = ChannelSwitches();
    sw.mainCode = kSwitchedMain;
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, sw));
    Target out = MakeTarget(16, 16, GL_RGBA8);
    Target in = MakeTarget(16, 16, GL_RGBA8, nullptr);
    Upload(in.tex, Image(16, 16, Texel{1.0f, 1.0f, 1.0f, 1.0f}));

    // All sixteen combinations of the four channels, twice: more than the
    // variants kept, so some are dropped and built again.
    int frame = 0;
    for (int round = 0; round < 2; ++round)
    {
        for (int on = 0; on < 16; ++on)
        {
            const char* names[] = {"R", "G", "B", "A"};
            for (int c = 0; c < 4; ++c) host.params[names[c]] = (on >> c) & 1 ? 1.0f : 0.0f;
            std::string diff;
            ASSERT_TRUE(
                Frame(pipe, host, out, in.tex, 16, 16, 16, 16, frame++ / 60.0, 0.0f, &diff));
            EXPECT_EQ(diff, "");
            const Texel t = ReadBack(out).at(8, 8);
            EXPECT_EQ((t.r > 0.5f ? 1 : 0) | (t.g > 0.5f ? 2 : 0) | (t.b > 0.5f ? 4 : 0) |
                          (t.a > 0.5f ? 8 : 0),
                      on)
                << "round " << round;
            EXPECT_LE(pipe.Variants().KeptCount(), nuvfx::MainVariants::kMaxKept);
        }
    }

    // A variant that cannot be built: the general program draws, every part in.
    host.params = {{"R", 0.0f}, {"BROKEN", 0.0f}};
    for (int f = 0; f < 2; ++f)
    {
        ASSERT_TRUE(Frame(pipe, host, out, in.tex, 16, 16, 16, 16, frame++ / 60.0));
        const Texel t = ReadBack(out).at(8, 8);
        EXPECT_GT(t.r, 0.5f);
        EXPECT_GT(t.a, 0.5f);
    }

    pipe.Clean();
    host.Release();
    FreeTarget(out);
    FreeTarget(in);
    EXPECT_EQ(GLCensus::Take(), names_);
}

// A table wider than a texture may be (a very wide output's cursor cells) is
// folded into bands; every column the effect asked for reads back as written.
TEST_F(Pipeline, AWideTableReadsBackInEveryColumn)
{
    const char* const main = R"(
void main()
{
    int col = int(gl_FragCoord.x) * 10 + int(gl_FragCoord.y);
    vec4 v = tableAt(col, 50);
    fragColor = vec4(v.x == float(col) ? 1.0 : 0.0, v.y == 50.0 ? 1.0 : 0.0, 0.0, 1.0);
}
)";
    TestHost host;
    host.mainCode = main;
    ASSERT_TRUE(host.Create());
    nuvfx::EngineConfig sw;
    sw.mainCode = main;
    sw.tablesSize = [](int, int) { return nuvfx::Size{6000, 101}; };
    sw.tablesText = std::string("vec4 fxTables(ivec2 t) { return vec4(vec2(t), 0.0, 1.0); }") +
                    shaders::kTablesWrapper;
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, sw));
    Target out = MakeTarget(600, 10, GL_RGBA8);
    Target in = MakeTarget(64, 64, GL_RGBA8, nullptr);
    Upload(in.tex, PersonPicture(64, 64, 0));
    ASSERT_TRUE(Frame(pipe, host, out, in.tex, 64, 64, 64, 64, 0.0));
    const Image img = ReadBack(out);
    int wrong = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            if ((img.at(x, y).r < 0.5f || img.at(x, y).g < 0.5f) && ++wrong <= 3)
                ADD_FAILURE() << "column " << x * 10 + y << " reads another";
    EXPECT_EQ(wrong, 0);
    pipe.Clean();
    host.Release();
    FreeTarget(out);
    FreeTarget(in);
}

// Quiet tiles: from the second frame on, the tiles the effect calls quiet are
// drawn by the frame's program with the quiet parts left out, the others by
// the frame's own program; the first frame is drawn whole. Here the quiet
// part is the red channel and the right tile of two is quiet, so the split
// shows in the picture.
TEST_F(Pipeline, QuietTilesAreDrawnWithTheQuietPartsLeftOut)
{
    TestHost host;
    host.mainCode = kSwitchedMain;
    ASSERT_TRUE(host.Create());
    host.params = {{"B", 0.0f}}; // the frame's own program is a variant
    nuvfx::EngineConfig sw = TwoTilesRightQuiet();
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, sw));
    const int w = 2 * nuvfx::kQuietTilePixels, h = nuvfx::kQuietTilePixels;
    Target out = MakeTarget(w, h, GL_RGBA8);
    Target in = MakeTarget(w, h, GL_RGBA8, nullptr);
    Upload(in.tex, Image(w, h, Texel{1.0f, 1.0f, 1.0f, 1.0f}));
    for (int frame = 0; frame < 3; ++frame)
    {
        std::string diff;
        ASSERT_TRUE(Frame(pipe, host, out, in.tex, w, h, w, h, frame / 60.0, 0.0f, &diff));
        EXPECT_EQ(diff, "");
        const Image img = ReadBack(out);
        const float right = frame == 0 ? 1.0f : 0.0f;
        for (int y : {0, h - 1})
        {
            EXPECT_GT(img.at(0, y).r, 0.5f) << "frame " << frame;
            EXPECT_GT(img.at(h - 1, y).r, 0.5f) << "frame " << frame;
            EXPECT_NEAR(img.at(h, y).r, right, 0.01f) << "frame " << frame;
            EXPECT_NEAR(img.at(w - 1, y).r, right, 0.01f) << "frame " << frame;
            EXPECT_GT(img.at(w - 1, y).g, 0.5f) << "frame " << frame;
            EXPECT_LT(img.at(0, y).b, 0.5f) << "frame " << frame;
        }
    }
    pipe.Clean();
    host.Release();
    FreeTarget(out);
    FreeTarget(in);
    EXPECT_EQ(GLCensus::Take(), names_);
}

// Each developer switch set through the instance's struct, one at a time, on
// the quiet-tiles frame above (the right tile quiet, its red left out): what
// the switch changes shows, and nothing the others change does.
TEST_F(Pipeline, EachDeveloperSwitchActsThroughTheStruct)
{
    using ffglqs::QuietTilesMode;
    struct Case
    {
        const char* what;
        void (*set)(ffglqs::Diagnostics&);
        float rightRed; // the quiet tile's red at the last frame
        bool variants;  // a variant drew
        bool perf;      // the performance log is on
        bool passTimes; // the thirtieth frame printed the stage times
    };
    const Case cases[] = {
        {"none", [](ffglqs::Diagnostics&) {}, 0.0f, true, false, false},
        {"quiet tiles off", [](ffglqs::Diagnostics& d) { d.quietTiles = QuietTilesMode::Off; },
         1.0f, true, false, false},
        {"quiet tiles all busy",
         [](ffglqs::Diagnostics& d) { d.quietTiles = QuietTilesMode::AllBusy; }, 1.0f, true, false,
         false},
        {"no main variants", [](ffglqs::Diagnostics& d) { d.mainVariants = false; }, 1.0f, false,
         false, false},
        {"perf", [](ffglqs::Diagnostics& d) { d.perf = true; }, 0.0f, true, true, false},
        {"pass times", [](ffglqs::Diagnostics& d) { d.passTimes = true; }, 0.0f, true, false, true},
    };
    const int w = 2 * nuvfx::kQuietTilePixels, h = nuvfx::kQuietTilePixels;
    Target out = MakeTarget(w, h, GL_RGBA8);
    Target in = MakeTarget(w, h, GL_RGBA8, nullptr);
    Upload(in.tex, Image(w, h, Texel{1.0f, 1.0f, 1.0f, 1.0f}));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestHost host;
        host.mainCode = kSwitchedMain;
        ASSERT_TRUE(host.Create());
        host.params = {{"B", 0.0f}};
        nuvfx::EngineConfig sw = TwoTilesRightQuiet();
        c.set(sw.diagnostics);
        FramePipeline pipe;
        ASSERT_TRUE(pipe.Init(host, sw));
        ::testing::internal::CaptureStderr();
        for (int frame = 0; frame < 30; ++frame)
            ASSERT_TRUE(Frame(pipe, host, out, in.tex, w, h, w, h, frame / 60.0));
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_NEAR(ReadBack(out).at(w - 1, h / 2).r, c.rightRed, 0.01f);
        EXPECT_EQ(pipe.Variants().KeptCount() > 0, c.variants);
        EXPECT_EQ(pipe.Perf().On(), c.perf);
        EXPECT_EQ(printed.find("passes ms:") != std::string::npos, c.passTimes) << printed;
        pipe.Clean();
        host.Release();
    }
    FreeTarget(out);
    FreeTarget(in);
    // No census: the pass times keep their queries with the context.
}

// The quiet tiles' program is obtained beside the frame's own, which the
// pipeline is about to draw with: when the kept slots are full, the frame's
// own is never the one dropped to make room.
TEST_F(Pipeline, ASecondVariantNeverDropsTheFramesOwn)
{
    TestHost host;
    host.mainCode = kSwitchedMain;
    ASSERT_TRUE(host.Create());
    nuvfx::MainVariants variants;
    variants.Configure(ChannelSwitches(), kSwitchedMain, true);
    // Variants that fail to build fill all slots but one; they are kept.
    for (int k = 0; k + 1 < int(nuvfx::MainVariants::kMaxKept); ++k)
    {
        host.params = {{"BROKEN", 0.0f},
                       {"R", float(k & 1)},
                       {"G", float((k >> 1) & 1)},
                       {"B", float((k >> 2) & 1)}};
        variants.Select(host);
    }
    host.params = {{"R", 0.0f}};
    ffglex::ShaderProgram& own = variants.Select(host);
    ASSERT_TRUE(variants.Holds(own));
    ASSERT_EQ(variants.KeptCount(), nuvfx::MainVariants::kMaxKept);

    EXPECT_EQ(variants.SelectWith(host, variants.BitsOf({"FX_G_OFF"}), true), nullptr);
    EXPECT_TRUE(variants.Holds(own));
    EXPECT_TRUE(own.IsBuilt());

    variants.Release();
    host.Release();
    EXPECT_EQ(GLCensus::Take(), names_);
}

TEST_F(Pipeline, APrePassThatIsNotNeededIsSkippedAndKeepsItsLastPicture)
{
    // The pre-pass writes the host clock; the main program shows it.
    const char* const kShowPre =
        "void main() { fragColor = vec4(texture(preTex, vec2(0.5)).r, 0.0, 0.0, 1.0); }";
    TestHost host;
    host.mainCode = kShowPre;
    ASSERT_TRUE(host.Create());
    nuvfx::EngineConfig sw;
    sw.prePass = true;
    sw.preText = "void main() { fragColor = vec4(time, 0.0, 0.0, 1.0); }";
    sw.preNeeded = [](const nuvfx::FrameHost& h)
    { return h.ParamValue("Pre").value_or(1.0f) > 0.5f; };
    FramePipeline pipe;
    ASSERT_TRUE(pipe.Init(host, sw));
    Target out = MakeTarget(16, 16, GL_RGBA8);
    Target in = MakeTarget(16, 16, GL_RGBA8, nullptr);
    Upload(in.tex, Image(16, 16, Texel{1.0f, 1.0f, 1.0f, 1.0f}));

    struct Step
    {
        float pre;
        float time;
        float shown;
    };
    const Step steps[] = {{1.0f, 0.25f, 0.25f}, {0.0f, 0.5f, 0.25f}, {1.0f, 0.75f, 0.75f}};
    int frame = 0;
    for (const Step& s : steps)
    {
        host.params["Pre"] = s.pre;
        host.time = s.time;
        ASSERT_TRUE(Frame(pipe, host, out, in.tex, 16, 16, 16, 16, frame++ / 60.0));
        EXPECT_NEAR(ReadBack(out).at(8, 8).r, s.shown, 1.0f / 255) << "frame " << frame;
    }
    pipe.Clean();
    host.Release();
    FreeTarget(out);
    FreeTarget(in);
    EXPECT_EQ(GLCensus::Take(), names_);
}
