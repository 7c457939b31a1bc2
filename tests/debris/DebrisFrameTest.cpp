// Debris as a host sees it: the real module through plugMain, a person that
// moves or stands still, every material. And the debris driver's own life:
// the failed flag, the particle clock, sizes, sharing and tear-down.

#include "tests/support/ModuleParams.h"
#include "tests/support/Person.h"
#include "tests/support/Pictures.h"
#include "tools/glprobe/GLCensus.h"

#include "debris/Debris.h"
#include "engine/PassVertex.h"
#include "gl/ShaderProgram.h"
#include "platform/GLLoader.h"
#include "tools/host/HostGL.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Params = std::vector<std::pair<const char*, float>>;

// Shared by every test in the suite: one loaded module and one long-lived instance, made in
// SetUpTestSuite and torn down after the last test, while Run creates and destroys its own
// instance on each call.
class DebrisFrames : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Set before the module is loaded and initialised, so it is in the environment for the
        // whole suite.
        setenv("FX_DEMO_CLOCK", "1", 1);
        ASSERT_TRUE(probe::EnsureContext());
        ASSERT_TRUE(probe::EnsureContextCurrent());
        std::string error;
        ASSERT_TRUE(standin::LoadHostGL(&error)) << error;
        module_ = standin::Module::Load(NUV_EFFECT_MODULE, &error);
        ASSERT_TRUE(module_) << error;
        ASSERT_EQ(module_->Initialise(), standin::kSuccess);
        // Holds the module's programs (and, once it has drawn with debris,
        // the debris programs) in the shared cache, so the instances of the
        // tests below compile nothing.
        holder_ = standin::Instance::Create(*module_, {0, 0, kW, kW / 6});
        ASSERT_TRUE(holder_);
        // Material 2 is Fragment in kMaterials, so the one frame drawn below at kW x kH takes the
        // debris path in the holder too.
        ASSERT_EQ(holder_->SetParam(Param("Material"), 2.0f), standin::kSuccess);
        auto target = standin::HostTarget::Create(kW, kH);
        const auto pic = probe::PersonRGBA8(kW, kH);
        auto input = standin::HostTexture::FromRGBA8(pic.data(), kW, kH);
        ASSERT_EQ(standin::ProcessFrame(*holder_, *target, {input.get()}), standin::kSuccess);
    }
    static void TearDownTestSuite()
    {
        // The instance goes before Deinitialise, and the module object last.
        holder_.reset();
        if (module_) module_->Deinitialise();
        module_.reset();
    }
    void SetUp() override { ASSERT_TRUE(probe::EnsureContextCurrent()); }
    // Any GL error a test leaves behind fails that test here.
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

    static std::uint32_t Param(const char* name) { return probe::ParamIndex(*module_, name); }

    // Runs frames of the person (swaying when `sway`) and answers the last
    // output (RGBA8). The instance's own viewport is made wide so the engine's
    // person field has few rows (the physics at full height would cost most
    // of each frame on a software rasteriser); frames are drawn at w x h.
    static std::vector<std::uint8_t> Run(std::uint32_t w, std::uint32_t h, const Params& params,
                                         bool sway, int frames)
    {
        // frame is the draw size passed to ProcessFrame; it differs from the instance's own
        // viewport made on the next line.
        const standin::ViewportRecord frame{0, 0, w, h};
        // For w = 128 the instance viewport is 128 x 21; the max keeps it at least one row tall
        // when w is under 6.
        auto inst = standin::Instance::Create(*module_, {0, 0, w, std::max(1u, w / 6)});
        EXPECT_TRUE(inst);
        // A failed instance gives an empty picture, and Differing counts 0 for an empty vector.
        if (!inst) return {};
        for (const auto& [name, value] : params) inst->SetParam(Param(name), value);
        auto target = standin::HostTarget::Create(w, h);
        for (int f = 0; f < frames; ++f)
        {
            // The sway offset is 0.16 sin(0.7 f): 0 at frame 0 and about 0.103 at frame 1. Still
            // runs use 0 for every frame.
            const auto pic = probe::PersonRGBA8(w, h, sway ? 0.16f * std::sin(f * 0.7f) : 0.0f);
            auto input = standin::HostTexture::FromRGBA8(pic.data(), w, h);
            // Times start at 3 s and step by 1/30, the same in every run, so two runs differ only
            // by their parameters.
            inst->SetTime(3.0 + f / 30.0);
            EXPECT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}, &frame),
                      standin::kSuccess);
        }
        // Only the last frame's output is kept.
        auto out = target->ReadRGBA8();
        EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
        return out;
    }

    static int Differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
    {
        int n = 0;
        // Stops at the shorter buffer, so buffers of different sizes compare only their common
        // prefix.
        for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        {
            int d = 0;
            for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
            // A pixel counts when some channel differs by more than 8. For example, (10,10,10,255)
            // against (19,10,10,255) counts, but against (18,10,10,255) it does not.
            n += d > 8;
        }
        return n;
    }

    static constexpr std::uint32_t kW = 128, kH = 72;
    static std::unique_ptr<standin::Module> module_;
    static std::unique_ptr<standin::Instance> holder_;
};

std::unique_ptr<standin::Module> DebrisFrames::module_;
std::unique_ptr<standin::Instance> DebrisFrames::holder_;

// Index m is the Material value m; the tests use these names only as failure labels.
const char* const kMaterials[] = {"None",       "Auto",   "Fragment",  "Solid",
                                  "Leaf Paper", "Water",  "Viscous",   "Gas Fire",
                                  "Light",      "Sparks", "Sand Dust", "Digital"};

// The effect's own layers off and a transparent background: what is left is
// the person, so pieces show wherever they fly.
Params Plain(std::initializer_list<std::pair<const char*, float>> more)
{
    Params p = {{"Cursors", 0.0f}, {"Drag", 0.0f},       {"Blocks", 0.0f},
                {"Windows", 0.0f}, {"Background", 0.0f}, {"Debris", 1.0f}};
    // The entries in more go after these defaults, and Run sets parameters in list order, so a
    // repeated Debris or Material ends at the value from more.
    p.insert(p.end(), more.begin(), more.end());
    return p;
}

} // namespace

TEST_F(DebrisFrames, NoneAndATinyAmountGiveExactlyThePicturesWithoutDebris)
{
    // Three ways to get no debris: Material None, a Debris amount of 0.001, and Material Digital
    // with Debris 0. All three outputs must match byte for byte.
    const auto none = Run(kW, kH, Plain({{"Material", 0.0f}}), true, 8);
    const auto tiny = Run(kW, kH, Plain({{"Material", 2.0f}, {"Debris", 0.001f}}), true, 8);
    const auto zero = Run(kW, kH, Plain({{"Material", 11.0f}, {"Debris", 0.0f}}), true, 8);
    EXPECT_EQ(none, tiny);
    EXPECT_EQ(none, zero);
}

TEST_F(DebrisFrames, EveryMaterialBreaksOffTheMovingBodyAndNothingOffAStillOne)
{
    const int frames = 8;
    const auto moving = Run(kW, kH, Plain({{"Material", 0.0f}}), true, frames);
    const auto still = Run(kW, kH, Plain({{"Material", 0.0f}}), false, frames);
    // Material 0, None, is the baseline itself, so the loop starts at 1.
    for (int m = 1; m < 12; ++m)
    {
        const auto out = Run(kW, kH, Plain({{"Material", float(m)}}), true, frames);
        EXPECT_EQ(probe::InvalidPremultiplied(out), 0) << kMaterials[m];
        // More than 12 pixels must differ from the None run for a material's pieces to count as
        // shown.
        EXPECT_GT(Differing(out, moving), 12) << kMaterials[m] << ": no pieces";
        // Still: nothing breaks off, except drops under still undersides.
        if (m == 5 || m == 6) continue;
        // Only Fragment and Digital are also run still and compared with the None still run; the
        // other materials are checked moving only.
        if (m == 2 || m == 11)
        {
            EXPECT_EQ(Differing(Run(kW, kH, Plain({{"Material", float(m)}}), false, frames), still),
                      0)
                << kMaterials[m];
        }
    }
}

// Each control against the same run with it changed: a control the driver
// drops leaves the two runs the same to the bit.
TEST_F(DebrisFrames, CollideGroundAndAutoReachThePieces)
{
    const int frames = 24;
    struct Case
    {
        const char* what;
        Params a, b;
        bool same;
    };
    const Case cases[] = {
        {"Collide 0 lets Solid pieces through body, floor and sides",
         Plain({{"Material", 3.0f}, {"Collide", 1.0f}}),
         Plain({{"Material", 3.0f}, {"Collide", 0.0f}}), false},
        {"Ground 0 lets Solid pieces fall through the floor",
         Plain({{"Material", 3.0f}, {"Ground", 1.0f}}),
         Plain({{"Material", 3.0f}, {"Ground", 0.0f}}), false},
        {"Auto plays the effect's own row, Digital", Plain({{"Material", 1.0f}}),
         Plain({{"Material", 11.0f}}), true},
        {"Auto is not Fragment", Plain({{"Material", 1.0f}}), Plain({{"Material", 2.0f}}), false},
    };
    for (const Case& c : cases)
    {
        const auto a = Run(kW, kH, c.a, true, frames);
        const auto b = Run(kW, kH, c.b, true, frames);
        // A same case needs byte-equal outputs; otherwise more than 4 pixels must differ.
        if (c.same)
            EXPECT_TRUE(a == b) << c.what;
        else
            EXPECT_GT(Differing(a, b), 4) << c.what;
    }
}

TEST_F(DebrisFrames, BadControlValuesGiveValidFrames)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN, infinities and 1e30 reach every control, Material included, and each case must still
    // give valid premultiplied pixels.
    const Params cases[] = {
        Plain({{"Material", 2.0f}, {"Debris", nan}}),
        Plain({{"Material", 3.0f}, {"Debris", inf}, {"Collide", nan}, {"Ground", -inf}}),
        Plain({{"Material", 9.0f}, {"Inertia", 1e30f}, {"Collide", inf}, {"Ground", nan}}),
        Plain({{"Material", 5.0f}, {"Inertia", nan}}),
        Plain({{"Material", nan}}),
        Plain({{"Material", 1e30f}}),
        Plain({{"Material", -inf}}),
    };
    int n = 0;
    for (const Params& p : cases)
    {
        const auto out = Run(kW, kH, p, true, 6);
        EXPECT_EQ(probe::InvalidPremultiplied(out), 0) << "case " << n;
        ++n;
    }
}

TEST_F(DebrisFrames, TinyOutputsGiveValidFrames)
{
    // 17 x 16 gives an odd width; both sizes give an instance viewport of w x 2.
    for (auto [w, h] : {std::pair{16u, 16u}, std::pair{17u, 16u}})
    {
        const auto out = Run(w, h, Plain({{"Material", 4.0f}}), true, 4);
        EXPECT_EQ(out.size(), size_t(w) * h * 4);
        EXPECT_EQ(probe::InvalidPremultiplied(out), 0);
    }
}

// ---- The driver itself, on the probe's context.

class DebrisDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(probe::EnsureContext());
        ASSERT_TRUE(probe::EnsureContextCurrent());
        // Clears any program left bound by an earlier test before the quad is built.
        glUseProgram(0);
        ASSERT_TRUE(quad_.Initialise());
        source_ = probe::MakeTarget(64, 36, GL_RGBA8);
        // The field is half-float and smaller than the 64 x 36 source; Frame passes it as both the
        // physics and the mask field.
        field_ = probe::MakeTarget(48, 27, GL_RGBA16F);
        out_ = probe::MakeTarget(64, 36, GL_RGBA8);
    }
    void TearDown() override
    {
        quad_.Release();
        // Each target is freed, and then any GL error the test left fails it.
        for (probe::Target* t : {&source_, &field_, &out_}) probe::FreeTarget(*t);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    bool SetUpFor(nuvfx::Debris& d, int w, int h, const char* vs = nuvfx::kPassVS)
    {
        // The callback accepts every size; the vertex shader is kPassVS unless a test passes its
        // own.
        return d.SetUp(w, h, vs, [&](int, int) { return true; });
    }
    void Frame(nuvfx::Debris& d, int row = 0)
    {
        nuvfx::DebrisFrame f;
        f.source = source_.tex;
        f.width = 64;
        f.height = 36;
        f.physField = field_.tex;
        f.maskField = field_.tex;
        f.amount = 1.0f;
        f.materialRow = row;
        // Draws into out at the frame size, then rebinds the default framebuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, out_.fbo);
        glViewport(0, 0, 64, 36);
        d.Run(quad_, f);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ffglex::ScreenQuad quad_;
    probe::Target source_, field_, out_;
};

TEST_F(DebrisDriver, ABuildFailureKeepsDebrisOffUntilTheResourcesAreMadeAgain)
{
    nuvfx::Debris d;
    // A vertex shader that cannot compile makes SetUp fail and sets Failed.
    EXPECT_FALSE(SetUpFor(d, 64, 36, "#version 410 core\nthis is not GLSL"));
    EXPECT_TRUE(d.Failed());
    // While Failed is set, SetUp answers false even with a good shader, and no state is made.
    EXPECT_FALSE(SetUpFor(d, 64, 36)) << "not tried again";
    EXPECT_FALSE(d.HasState());
    // Release clears the flag, and the next SetUp builds again.
    d.Release();
    EXPECT_FALSE(d.Failed());
    EXPECT_TRUE(SetUpFor(d, 64, 36));
    d.Release();
}

TEST_F(DebrisDriver, SetUpNeedsASizeAndASourceAndKeepsTheStateAcrossSizes)
{
    nuvfx::Debris d;
    EXPECT_FALSE(SetUpFor(d, 0, 36));
    EXPECT_FALSE(SetUpFor(d, 64, -1));
    // A callback that refuses the size fails SetUp too, just as a zero width or negative height
    // does.
    EXPECT_FALSE(d.SetUp(64, 36, nuvfx::kPassVS, [](int, int) { return false; }));
    EXPECT_FALSE(d.HasState());
    ASSERT_TRUE(SetUpFor(d, 64, 36));
    const GLuint s0 = d.State(0).Texture(), atlas = d.Atlas().Texture();
    // Growing to 3840 x 2160 and then shrinking to 16 x 16 keep the first state texture and atlas
    // names.
    ASSERT_TRUE(SetUpFor(d, 3840, 2160));
    ASSERT_TRUE(SetUpFor(d, 16, 16));
    EXPECT_EQ(d.State(0).Texture(), s0);
    EXPECT_EQ(d.Atlas().Texture(), atlas);
    d.Release();
}

TEST_F(DebrisDriver, TheClockWrapsAfter4096SecondsAndTheCounterRunsOn)
{
    nuvfx::Debris d;
    ASSERT_TRUE(SetUpFor(d, 64, 36));
    // 4095.99 plus one frame of 1/60 is about 4096.0067, which wraps to about 0.0067.
    d.SetParticleTime(4095.99);
    Frame(d);
    EXPECT_NEAR(d.ParticleTime(), 4095.99 + 1.0 / 60.0 - 4096.0, 1e-6);
    EXPECT_EQ(d.FrameCounter(), 1u);
    const int index = d.CurrentIndex();
    Frame(d);
    EXPECT_NE(d.CurrentIndex(), index) << "current and next swap every frame";
    d.Release();
    // The counter is 2 after two frames and stays 2 after Release.
    EXPECT_EQ(d.FrameCounter(), 2u) << "not reset by a release";
}

TEST_F(DebrisDriver, ASecondDriverCompilesNothingAndReleaseLeavesNoObject)
{
    const glprobe::GLCensus before = glprobe::GLCensus::Take();
    {
        nuvfx::Debris a, b;
        ASSERT_TRUE(SetUpFor(a, 64, 36));
        // Each material's shape has its render program, built on its first use.
        Frame(a, 3);
        // Rows 3 and 9 build their render programs in a; b's frame with row 9 must then find its
        // program already compiled.
        Frame(a, 9);
        const auto compiled = ffglex::ShaderProgram::ShadersCompiled();
        ASSERT_TRUE(SetUpFor(b, 64, 36));
        Frame(b, 9);
        EXPECT_EQ(ffglex::ShaderProgram::ShadersCompiled(), compiled);
        a.Release();
        b.Release();
    }
    // An empty growth string means every GL object the two drivers made was deleted again.
    EXPECT_EQ(glprobe::GLCensus::Take().GrowthSince(before), "");
}
