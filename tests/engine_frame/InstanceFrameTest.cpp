// The engine's frame as a host sees it: the test effect (FrameTestEffect.cpp)
// driven through plugMain by the stand-in host in a real GL context.

#include "tests/support/ModuleParams.h"
#include "tests/support/Person.h"
#include "tests/support/Pictures.h"
#include "tests/support/TestHost.h"
#include "tools/glprobe/GLCensus.h"

#include "engine/OutputPool.h"
#include "gl/ContextRecord.h"
#include "gl/ShaderProgram.h"
#include "host/CFFGLPlugin.h"
#include "host/PlugMain.h"
#include "tools/host/HostGL.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

using standin::HostTarget;
using standin::HostTexture;
using standin::Instance;

class EngineInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::EnsureContext());
        ASSERT_TRUE(probe::EnsureContextCurrent());
        std::string error;
        ASSERT_TRUE(standin::LoadHostGL(&error)) << error;
        // Tests of other suites in this context may leave a program current
        // that they have deleted; it lives only until the next glUseProgram,
        // so no one could bind it back after a frame. A host never keeps one.
        glUseProgram(0);
        module_ = standin::Module::FromEntryPoints(&nuvhost::PlugMain, &nuvhost::StoreLogCallback);
        ASSERT_TRUE(module_);
        ASSERT_EQ(module_->Initialise(), standin::kSuccess);
    }
    void TearDown() override
    {
        if (module_) module_->Deinitialise();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    uint32_t Param(const char* name) const { return probe::ParamIndex(*module_, name); }

    // The person, swaying a little with `frame`, in a larger allocation.
    static std::unique_ptr<HostTexture> Person(uint32_t w, uint32_t h, int frame)
    {
        const std::vector<uint8_t> px = probe::PersonRGBA8(w, h, 0.1f * std::sin(frame * 0.2f));
        return HostTexture::FromRGBA8(px.data(), w, h, w + 64, h + 16);
    }

    static std::unique_ptr<HostTexture> Solid(uint32_t w, uint32_t h, uint8_t r)
    {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4)
        {
            px[i] = r;
            px[i + 3] = 255;
        }
        return HostTexture::FromRGBA8(px.data(), w, h);
    }

    static int InvalidPremultiplied(const HostTarget& t)
    {
        return probe::InvalidPremultiplied(t.ReadRGBA8());
    }

    std::unique_ptr<standin::Module> module_;
};

// One frame sent by hand so the host state can be compared right around
// code 17, with the host's framebuffer and viewport bound.
uint64_t FrameKeepingState(const Instance& inst, HostTarget& target, const HostTexture& input,
                           std::string* stateDiff)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target.FBO());
    glViewport(0, 0, GLsizei(target.Width()), GLsizei(target.Height()));
    const standin::GLStateSnapshot before = standin::GLStateSnapshot::Capture();
    const bool blend = glIsEnabled(GL_BLEND), scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);

    standin::TextureRecord rec = input.Record();
    standin::TextureRecord* recs[] = {&rec};
    standin::ProcessRecord record{1, recs, target.FBO()};
    const uint64_t answer = inst.Process(record);

    *stateDiff = before.Compare(standin::GLStateSnapshot::Capture());
    if (blend != bool(glIsEnabled(GL_BLEND))) *stateDiff += "blend\n";
    if (scissor != bool(glIsEnabled(GL_SCISSOR_TEST))) *stateDiff += "scissor\n";
    GLfloat clearAfter[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearAfter);
    if (std::memcmp(clear, clearAfter, sizeof(clear)) != 0) *stateDiff += "clear colour\n";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return answer;
}

TEST_F(EngineInstance, HundredsOfFramesWithEveryStageKeepTheHostStateAndValidOutput)
{
    const uint32_t w = 320, h = 40;
    auto inst = Instance::Create(*module_, {0, 0, w, h});
    ASSERT_TRUE(inst);
    inst->SetParam(Param("Render_Scale"), 3.0f); // 50%: output slot and stretch
    inst->SetParam(Param("Motion_Mode"), 1.0f);  // reveal
    inst->SetParam(Param("Edge_Smooth"), 0.8f);  // stabilisation
    auto target = HostTarget::Create(w, h);
    // A host that leaves blending, scissoring and its own textures around.
    GLuint hostTex = 0;
    glGenTextures(1, &hostTex);
    for (int unit : {0, 3, 9, 15})
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, hostTex);
    }
    glActiveTexture(GL_TEXTURE2);
    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w, h);
    glClearColor(0.3f, 0.2f, 0.1f, 1.0f);

    for (int f = 0; f < 200; ++f)
    {
        auto input = Person(w, h, f);
        inst->SetTime(10.0 + f / 60.0);
        inst->SetBeatInfo(120.0f, std::fmod(f / 30.0f, 1.0f));
        std::string diff;
        ASSERT_EQ(FrameKeepingState(*inst, *target, *input, &diff), standin::kSuccess) << f;
        ASSERT_EQ(diff, "") << "frame " << f;
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << f;
    }
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    for (int unit : {0, 3, 9, 15})
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &hostTex);

    EXPECT_EQ(InvalidPremultiplied(*target), 0);
    const float cx = w * (0.5f + 0.1f * std::sin(199 * 0.2f));
    EXPECT_GT(target->ReadPixel(uint32_t(cx), h / 4) & 0xFF, 128u) << "the person shows";
    EXPECT_EQ(target->ReadPixel(2, 2) & 0xFF, 0u) << "the background stays transparent";
    EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
}

TEST_F(EngineInstance, TwoInstancesOfOneSizeShareOneOutputTarget)
{
    const uint32_t w = 200, h = 40;
    auto a = Instance::Create(*module_, {0, 0, w, h});
    auto b = Instance::Create(*module_, {0, 0, w, h});
    ASSERT_TRUE(a && b);
    for (Instance* i : {a.get(), b.get()}) i->SetParam(Param("Render_Scale"), 3.0f);
    auto input = Person(w, h, 0);
    auto outA = HostTarget::Create(w, h), outB = HostTarget::Create(w, h);
    ASSERT_EQ(standin::ProcessFrame(*a, *outA, {input.get()}), standin::kSuccess);
    ASSERT_EQ(standin::ProcessFrame(*b, *outB, {input.get()}), standin::kSuccess);
    auto entries = nuvfx::OutputPoolEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].width, 100);
    EXPECT_EQ(entries[0].height, 20);
    EXPECT_EQ(entries[0].useCount, 2);

    const std::vector<uint8_t> before = outB->ReadRGBA8();
    EXPECT_EQ(a->Deinstantiate(), standin::kSuccess);
    entries = nuvfx::OutputPoolEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].useCount, 1);
    outB->Clear(0, 0, 0, 0);
    ASSERT_EQ(standin::ProcessFrame(*b, *outB, {input.get()}), standin::kSuccess);
    EXPECT_EQ(outB->ReadRGBA8(), before) << "the remaining instance draws as before";
    EXPECT_EQ(b->Deinstantiate(), standin::kSuccess);
    EXPECT_TRUE(nuvfx::OutputPoolEntries().empty());
}

TEST_F(EngineInstance, DeinstantiateThenInstantiateLeavesNoObjectBehind)
{
    const uint32_t w = 160, h = 40;
    auto input = Person(w, h, 0);
    auto target = HostTarget::Create(w, h);
    const glprobe::GLCensus before = glprobe::GLCensus::Take();
    for (int round = 0; round < 2; ++round)
    {
        auto inst = Instance::Create(*module_, {0, 0, w, h}); // code 18
        ASSERT_TRUE(inst);
        inst->SetParam(Param("Render_Scale"), 2.0f);
        inst->SetParam(Param("Motion_Mode"), 1.0f);
        for (int f = 0; f < 3; ++f)
        {
            inst->SetTime(f / 60.0);
            ASSERT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
        }
        EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess); // code 19
        EXPECT_EQ(glprobe::GLCensus::Take(), before) << "after code 19, round " << round;
    }
}

// A failed InitGL runs DeInitGL, and so Clean, twice: once in the plug-in
// base and once in the dispatcher. Clean must take that, also after frames
// that made every target and a pooled output.
TEST_F(EngineInstance, CleaningTwiceLeavesNothingAndTheInstanceCanStartAgain)
{
    const uint32_t w = 160, h = 40;
    auto input = Person(w, h, 0);
    auto target = HostTarget::Create(w, h);
    // Records left by tests that build programs without an instance would
    // otherwise be part of the baseline in one order of tests and not another.
    ffglex::ContextRecord::DropUnused();
    const glprobe::GLCensus before = glprobe::GLCensus::Take();

    setenv("NUV_TEST_FAIL_INIT", "1", 1);
    uint64_t answer = 0;
    EXPECT_EQ(Instance::Create(*module_, {0, 0, w, h}, &answer), nullptr);
    unsetenv("NUV_TEST_FAIL_INIT");
    EXPECT_EQ(answer, standin::kFail);
    EXPECT_EQ(glprobe::GLCensus::Take(), before) << "after a failed code 18";

    auto inst = Instance::Create(*module_, {0, 0, w, h});
    ASSERT_TRUE(inst);
    inst->SetParam(Param("Render_Scale"), 2.0f);
    inst->SetParam(Param("Motion_Mode"), 1.0f);
    auto frames = [&]
    {
        for (int f = 0; f < 3; ++f)
        {
            inst->SetTime(f / 60.0);
            ASSERT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
        }
    };
    frames();
    // In process the handle is the instance itself.
    auto* plugin = reinterpret_cast<CFFGLPlugin*>(static_cast<uintptr_t>(inst->Handle()));
    EXPECT_EQ(plugin->DeInitGL(), FF_SUCCESS);
    EXPECT_EQ(plugin->DeInitGL(), FF_SUCCESS);
    // The context's record keeps its marker (one vertex array) while an
    // instance of the context lives; code 19 of the last one takes it.
    glprobe::GLCensus withRecord = before;
    ++withRecord.counts[glprobe::GLCensus::kVertexArrays];
    EXPECT_EQ(glprobe::GLCensus::Take(), withRecord) << "after DeInitGL twice";
    EXPECT_TRUE(nuvfx::OutputPoolEntries().empty());

    const FFGLViewportStruct viewport{0, 0, w, h};
    ASSERT_EQ(plugin->InitGL(&viewport), FF_SUCCESS);
    frames();
    EXPECT_EQ(InvalidPremultiplied(*target), 0);
    EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
    EXPECT_EQ(glprobe::GLCensus::Take(), before) << "after code 19";
}

TEST_F(EngineInstance, ResizingAndRescalingKeepWorking)
{
    auto inst = Instance::Create(*module_, {0, 0, 320, 40});
    ASSERT_TRUE(inst);
    struct Step
    {
        uint32_t w, h;
        float scale;
    };
    const Step steps[] = {{320, 40, 0}, {320, 40, 3}, {200, 60, 3},
                          {640, 20, 2}, {64, 64, 1},  {20, 10, 3}};
    double t = 0;
    for (const Step& s : steps)
    {
        standin::ViewportRecord vp{0, 0, s.w, s.h};
        ASSERT_EQ(inst->Resize(vp), standin::kSuccess);
        inst->SetParam(Param("Render_Scale"), s.scale);
        auto target = HostTarget::Create(s.w, s.h);
        auto input = Person(s.w, s.h, 0);
        for (int f = 0; f < 3; ++f)
        {
            inst->SetTime(t += 1 / 60.0);
            ASSERT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}, &vp), standin::kSuccess)
                << s.w << "x" << s.h;
        }
        EXPECT_EQ(InvalidPremultiplied(*target), 0) << s.w << "x" << s.h;
        // The person's body shows; at 20 x 10 drawn at half size it is a
        // few texels, below what the person field resolves, and only the
        // frame's validity is asked.
        if (s.h >= 16)
        {
            EXPECT_GT(target->ReadPixel(s.w / 2, s.h / 4) & 0xFF, 100u) << s.w << "x" << s.h;
        }
    }
    EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
}

TEST_F(EngineInstance, MemoryPastFramesAndWrapperClamps)
{
    const uint32_t w = 32, h = 32;
    auto inst = Instance::Create(*module_, {0, 0, w, h});
    ASSERT_TRUE(inst);
    inst->SetParam(Param("Edge_Smooth"), 0.0f);
    const uint32_t probe = Param("Probe");
    auto target = HostTarget::Create(w, h);
    auto channel = [&](int c) { return (target->ReadPixel(w / 2, h / 2) >> (24 - 8 * c)) & 0xFF; };

    // Past frames: two captures, newest first; echoTex2 and 3 repeat the older.
    struct Step
    {
        double t;
        uint8_t red;
        uint8_t echo0, echo1;
    };
    const Step steps[] = {{1.0, 40, 40, 40},
                          {1.05, 80, 40, 40},
                          {1.11, 80, 80, 40},
                          {1.22, 120, 120, 80},
                          {1.33, 160, 160, 120}};
    for (const Step& s : steps)
    {
        auto input = Solid(w, h, s.red);
        inst->SetTime(s.t);
        inst->SetParam(probe, 1.0f);
        ASSERT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
        EXPECT_NEAR(channel(0), s.echo0, 1) << s.t;
        EXPECT_NEAR(channel(1), s.echo1, 1) << s.t;
        EXPECT_NEAR(channel(2), s.echo1, 1) << s.t;
    }
    inst->SetParam(probe, 2.0f);
    auto input = Solid(w, h, 200);
    inst->SetTime(1.34);
    ASSERT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
    EXPECT_NEAR(channel(0), 120, 1) << "echoTex3 repeats the older capture";
    EXPECT_NEAR(channel(1), 128, 1) << "echoCount 2";

    // Memory: six frames so far, two passes each: r = 12 + 2, g = 6 + 1 (stateIter 0, 1).
    inst->SetParam(probe, 3.0f);
    inst->SetTime(1.35);
    ASSERT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
    EXPECT_NEAR(channel(0), std::lround(14 / 64.0 * 255), 1);
    EXPECT_NEAR(channel(1), std::lround(7 / 64.0 * 255), 1);

    // The state wrapper stores a negative memory as 0.
    inst->SetParam(probe, 5.0f);
    inst->SetTime(1.36);
    ASSERT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
    EXPECT_EQ(channel(0), 0u);

    // The pre-pass wrapper stores +-1e6 as +-65000.
    inst->SetParam(probe, 4.0f);
    inst->SetTime(1.37);
    ASSERT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
    EXPECT_EQ(channel(0), 255u);
    EXPECT_EQ(channel(1), 255u);
    EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
}

TEST_F(EngineInstance, ASecondInstanceInTheSameContextCompilesNothing)
{
    auto first = Instance::Create(*module_, {0, 0, 160, 40});
    ASSERT_TRUE(first);
    first->SetParam(Param("Render_Scale"), 3.0f);
    first->SetParam(Param("Motion_Mode"), 1.0f);
    auto input = Person(160, 40, 0);
    auto target = HostTarget::Create(160, 40);
    ASSERT_EQ(standin::ProcessFrame(*first, *target, {input.get()}), standin::kSuccess);
    const uint64_t compiled = ffglex::ShaderProgram::ShadersCompiled();
    auto second = Instance::Create(*module_, {0, 0, 160, 40});
    ASSERT_TRUE(second);
    second->SetParam(Param("Render_Scale"), 3.0f);
    second->SetParam(Param("Motion_Mode"), 1.0f);
    ASSERT_EQ(standin::ProcessFrame(*second, *target, {input.get()}), standin::kSuccess);
    EXPECT_EQ(ffglex::ShaderProgram::ShadersCompiled(), compiled)
        << "main, pass, pre-pass, memory, reveal and blit programs all come from the cache";
}

// Instantiation plus the first frame at default parameters link one main
// program: the variant that frame draws with, not the general program too.
// Counted against the same steps with variants off (only the general program),
// which link the same pass programs; no other instance holds a program then.
TEST_F(EngineInstance, InstantiationAndFirstFrameBuildOneMainProgram)
{
    const uint32_t w = 160, h = 40;
    auto input = Person(w, h, 0);
    auto target = HostTarget::Create(w, h);
    const auto programsLinked = [&]
    {
        const uint64_t before = ffglex::ShaderProgram::ProgramsLinked();
        auto inst = Instance::Create(*module_, {0, 0, w, h});
        EXPECT_TRUE(inst);
        if (!inst) return uint64_t{0};
        EXPECT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
        const uint64_t linked = ffglex::ShaderProgram::ProgramsLinked() - before;
        EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
        return linked;
    };
    setenv("FX_MAIN_VARIANTS", "0", 1);
    const uint64_t generalOnly = programsLinked();
    unsetenv("FX_MAIN_VARIANTS");
    EXPECT_EQ(programsLinked(), generalOnly);
}

TEST_F(EngineInstance, MissingInputFailsTheFrameOnly)
{
    auto inst = Instance::Create(*module_, {0, 0, 64, 16});
    ASSERT_TRUE(inst);
    auto target = HostTarget::Create(64, 16);
    EXPECT_EQ(standin::ProcessFrame(*inst, *target, {}), standin::kFail);
    EXPECT_EQ(standin::ProcessFrame(*inst, *target, {nullptr}), standin::kFail);
    auto input = Person(64, 16, 0);
    EXPECT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
    EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
}

} // namespace
