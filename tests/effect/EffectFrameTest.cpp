// Whole frames of the real module through plugMain, on small synthetic
// pictures: what the background modes and Mix give, and that every frame at
// every render scale is valid premultiplied colour with the host's GL state
// left as it was.

#include "platform/GLLoader.h"
#include "tests/support/HostContext.h"
#include "tests/support/ModuleParams.h"
#include "tests/support/Person.h"
#include "tools/glcount/GLCallCount.h"
#include "tools/host/EglContext.h"
#include "tools/host/HostGL.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using standin::HostTarget;
using standin::HostTexture;
using standin::Instance;

class EffectFrames : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The shader clock follows the host time, so two instances given the
        // same times draw the same frames.
        setenv("FX_DEMO_CLOCK", "1", 1);
        ASSERT_NE(probe::HostEglContext(), nullptr);
        ASSERT_TRUE(probe::HostEglContext()->MakeCurrent());
        ASSERT_TRUE(platform::LoadGLEntryPoints());
        std::string error;
        module_ = standin::Module::Load(NUV_EFFECT_MODULE, &error);
        ASSERT_TRUE(module_) << error;
        ASSERT_EQ(module_->Initialise(), standin::kSuccess);
    }
    static void TearDownTestSuite()
    {
        if (module_) module_->Deinitialise();
        module_.reset();
    }

    static std::uint32_t Param(const char* name) { return probe::ParamIndex(*module_, name); }

    // Renders `frames` frames of a still picture and answers the last one
    // (RGBA8, bottom row first). The picture sits in the lower left of a
    // hardwareW x hardwareH texture (0: its own size) whose other texels are
    // opaque magenta.
    static std::vector<std::uint8_t> Run(const std::vector<std::uint8_t>& picture, std::uint32_t w,
                                         std::uint32_t h,
                                         const std::vector<std::pair<const char*, float>>& params,
                                         int frames = 4, std::uint32_t hardwareW = 0,
                                         std::uint32_t hardwareH = 0)
    {
        auto inst = Instance::Create(*module_, {0, 0, w, h});
        EXPECT_TRUE(inst);
        if (!inst) return {};
        for (const auto& [name, value] : params)
            EXPECT_EQ(inst->SetParam(Param(name), value), standin::kSuccess) << name;
        auto input = HostTexture::FromRGBA8(picture.data(), w, h, hardwareW, hardwareH);
        auto target = HostTarget::Create(w, h);
        for (int f = 0; f < frames; ++f)
        {
            inst->SetTime(5.0 + f / 30.0);
            EXPECT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
        }
        auto out = target->ReadRGBA8();
        EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
        return out;
    }

    static std::unique_ptr<standin::Module> module_;
};

std::unique_ptr<standin::Module> EffectFrames::module_;

const std::vector<std::pair<const char*, float>> kNoLayers = {
    {"Cursors", 0.0f}, {"Drag", 0.0f}, {"Blocks", 0.0f}, {"Windows", 0.0f}};

std::vector<std::pair<const char*, float>>
With(std::vector<std::pair<const char*, float>> base,
     std::initializer_list<std::pair<const char*, float>> more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

TEST_F(EffectFrames, BackgroundsAndMix)
{
    constexpr std::uint32_t w = 96, h = 54;
    const auto person = probe::PersonRGBA8(w, h);
    const auto half = probe::PersonRGBA8(w, h, 0.0f, 0.5f);
    const std::vector<std::uint8_t> nothing(size_t(w) * h * 4, 0);

    struct Case
    {
        const char* what;
        const std::vector<std::uint8_t>* picture;
        std::vector<std::pair<const char*, float>> params;
        // Every pixel: the picture's own value (empty), or this one.
        std::vector<std::uint8_t> fixed;
        int tolerance;
    };
    const Case cases[] = {
        {"Mix 0 gives the input", &person, {{"Mix", 0.0f}}, {}, 2},
        {"Transparent without layers gives the input",
         &person,
         With(kNoLayers, {{"Background", 0.0f}}),
         {},
         2},
        {"Green Screen over nothing is opaque green", &nothing, {}, {0, 235, 13, 255}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto out = Run(*c.picture, w, h, c.params);
        ASSERT_EQ(out.size(), c.picture->size());
        int wrong = 0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const int want = c.fixed.empty() ? (*c.picture)[i] : c.fixed[i % 4];
            if (std::abs(int(out[i]) - want) > c.tolerance && ++wrong <= 3)
                ADD_FAILURE() << "byte " << i << ": " << int(out[i]) << ", want " << want;
        }
        EXPECT_EQ(wrong, 0);
    }

    // "Source" lays the picture over itself: coverage 0.5 becomes 0.75.
    const auto source = Run(half, w, h, With(kNoLayers, {{"Background", 2.0f}}));
    ASSERT_EQ(source.size(), half.size());
    int wrong = 0;
    for (size_t i = 3; i < source.size(); i += 4)
    {
        const float a = half[i] / 255.0f;
        const int want = int(std::lround(255 * a * (2 - a)));
        if (std::abs(int(source[i]) - want) > 2 && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << i / 4 << ": coverage " << int(source[i]) << ", want "
                          << want;
    }
    EXPECT_EQ(wrong, 0);
}

// "Person (auto)" keys the picture the effect works on, but "Source" shows the
// picture behind it as the host handed it, as with the other mask sources:
// an opaque picture stays opaque and unchanged, also from a larger texture.
TEST_F(EffectFrames, PersonAutoWithSourceBackgroundShowsTheHostsPicture)
{
    constexpr std::uint32_t w = 96, h = 54;
    std::vector<std::uint8_t> room(size_t(w) * h * 4);
    const auto person = probe::PersonRGBA8(w, h);
    for (size_t i = 0; i < room.size(); i += 4)
    {
        // The person over an opaque grey and blue room.
        const float a = person[i + 3] / 255.0f;
        const int back[3] = {90, 100, int(40 + (i / 4) % w)};
        for (int c = 0; c < 3; ++c)
            room[i + c] = std::uint8_t(std::lround(person[i + c] + back[c] * (1 - a)));
        room[i + 3] = 255;
    }
    for (std::uint32_t hardware : {0u, 128u})
    {
        SCOPED_TRACE(hardware ? "in a larger texture" : "in a texture of its own size");
        const auto out =
            Run(room, w, h, With(kNoLayers, {{"Background", 2.0f}, {"Mask_Source", 2.0f}}), 4,
                hardware, hardware);
        ASSERT_EQ(out.size(), room.size());
        int wrong = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::abs(int(out[i]) - int(room[i])) > 3 && ++wrong <= 3)
                ADD_FAILURE() << "byte " << i << ": " << int(out[i]) << ", want " << int(room[i]);
        EXPECT_EQ(wrong, 0);
    }
}

// Hosts often hand over a picture in a larger texture. Whatever lies beyond
// the picture (here opaque magenta) must not reach the look: not through the
// stabilised copy, the person field or filtered reads at the picture's edge.
// Each frame is compared with the same picture in a texture of its own size.
TEST_F(EffectFrames, TexelsBeyondThePictureNeverReachTheLook)
{
    constexpr std::uint32_t w = 96, h = 54, hw = 128, hh = 62;
    const std::vector<std::uint8_t> nothing(size_t(w) * h * 4, 0);
    const auto person = probe::PersonRGBA8(w, h);
    const std::vector<std::uint8_t> green = {0, 235, 13, 255};

    struct Case
    {
        const char* what;
        const std::vector<std::uint8_t>* picture;
        std::vector<std::pair<const char*, float>> params;
        // Every pixel of the frame, when it is one colour.
        std::vector<std::uint8_t> fixed;
    };
    const Case cases[] = {
        {"Green Screen over nothing", &nothing, {}, green},
        {"no stabilisation", &nothing, {{"Edge_Smooth", 0.0f}}, green},
        {"50% render scale", &nothing, {{"Render_Scale", 3.0f}}, green},
        {"75% without stabilisation",
         &nothing,
         {{"Render_Scale", 2.0f}, {"Edge_Smooth", 0.0f}},
         green},
        {"motion reveal of a still picture gives the picture",
         &nothing,
         {{"Motion_Mode", 1.0f}},
         {0, 0, 0, 0}},
        {"Studio 3D and Volume 3D", &nothing, {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}, {}},
        {"a person with every layer",
         &person,
         {{"Cursors", 1.0f}, {"Drag", 1.0f}, {"Windows", 14.0f}, {"Studio_3D", 1.0f}},
         {}},
        {"a person with motion reveal", &person, {{"Motion_Mode", 1.0f}, {"Motion", 0.5f}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto padded = Run(*c.picture, w, h, c.params, 4, hw, hh);
        const auto exact = Run(*c.picture, w, h, c.params);
        ASSERT_EQ(padded.size(), c.picture->size());
        ASSERT_EQ(exact.size(), c.picture->size());
        int wrong = 0;
        for (size_t i = 0; i < padded.size(); ++i)
        {
            const int want = c.fixed.empty() ? exact[i] : c.fixed[i % 4];
            if (std::abs(int(padded[i]) - want) > 2 && ++wrong <= 3)
                ADD_FAILURE() << "pixel (" << (i / 4) % w << ", " << (i / 4) / w << ") channel "
                              << i % 4 << ": " << int(padded[i]) << ", want " << want;
        }
        EXPECT_EQ(wrong, 0) << "bytes of " << padded.size();
    }
}

// One frame as a host draws it into its own framebuffer, with what the frame
// left behind: the host state it changed and the GL error it left pending.
struct GuardedFrame
{
    std::uint32_t result;
    GLenum error;
    std::string stateChanges;
};

GuardedFrame DrawGuarded(Instance& inst, const HostTexture& input, const HostTarget& target)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target.FBO());
    glViewport(0, 0, GLsizei(target.Width()), GLsizei(target.Height()));
    const auto before = standin::GLStateSnapshot::Capture();
    standin::TextureRecord rec = input.Record();
    standin::TextureRecord* recs[] = {&rec};
    standin::ProcessRecord record{1, recs, target.FBO()};
    GuardedFrame frame{inst.Process(record), 0, {}};
    frame.error = glGetError();
    frame.stateChanges = before.Compare(standin::GLStateSnapshot::Capture());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return frame;
}

TEST_F(EffectFrames, EveryScaleAndSizeGivesValidFramesAndKeepsTheHostState)
{
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{173, 97}, {320, 180}};
    for (const auto& [w, h] : sizes)
        for (float scale : {0.0f, 1.0f, 2.0f, 3.0f}) // Auto, Full, 75%, 50%
        {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " scale " << scale);
            auto inst = Instance::Create(*module_, {0, 0, w, h});
            ASSERT_TRUE(inst);
            for (const auto& [name, value] :
                 std::vector<std::pair<const char*, float>>{{"Render_Scale", scale},
                                                            {"Cursors", 1.0f},
                                                            {"Drag", 1.0f},
                                                            {"Windows", 14.0f},
                                                            {"Volume_3D", 1.0f},
                                                            {"Studio_3D", 1.0f}})
                inst->SetParam(Param(name), value);
            const auto picture = probe::PersonRGBA8(w, h);
            auto input = HostTexture::FromRGBA8(picture.data(), w, h, w + 32, h + 8);
            auto target = HostTarget::Create(w, h);
            for (int f = 0; f < 3; ++f)
            {
                inst->SetTime(2.0 + f / 30.0);
                const GuardedFrame frame = DrawGuarded(*inst, *input, *target);
                ASSERT_EQ(frame.result, standin::kSuccess) << "frame " << f;
                EXPECT_EQ(frame.stateChanges, "") << "frame " << f;
            }
            const auto out = target->ReadRGBA8();
            EXPECT_EQ(probe::InvalidPremultiplied(out), 0);
            EXPECT_NE(out, picture) << "the look shows";
            EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
        }
}

// Outputs of any shape a host may give a layer, LED strips included, up to
// the driver's largest side: every frame draws valid colour with the host's
// state and no GL error left.
TEST_F(EffectFrames, ExtremeShapesDraw)
{
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    GLint maxViewport[2] = {};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    const std::uint32_t m = std::uint32_t(std::min({maxSide, maxViewport[0], maxViewport[1]}));
    // The other tall shapes differ only in the field grid's rule, which
    // FrameRules.FieldGrid checks as a table; a side of 1 renders at 16.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
        {7680, 64}, {64, 4096}, {1, 1}, {m, 1}, {1, m}};
    for (const auto& [w, h] : sizes)
    {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        auto inst = Instance::Create(*module_, {0, 0, w, h});
        ASSERT_TRUE(inst);
        inst->SetParam(Param("Cursors"), 1.0f);
        const auto picture = probe::PersonRGBA8(w, h);
        auto input = HostTexture::FromRGBA8(picture.data(), w, h);
        auto target = HostTarget::Create(w, h);
        for (int f = 0; f < 2; ++f)
        {
            inst->SetTime(2.0 + f / 30.0);
            const GuardedFrame frame = DrawGuarded(*inst, *input, *target);
            EXPECT_EQ(frame.result, standin::kSuccess) << "frame " << f;
            EXPECT_EQ(frame.error, GLenum(GL_NO_ERROR)) << "frame " << f;
            EXPECT_EQ(frame.stateChanges, "") << "frame " << f;
        }
        EXPECT_EQ(probe::InvalidPremultiplied(target->ReadRGBA8()), 0);
        EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
    }
}

} // namespace

namespace
{

// A steady frame asks the driver almost nothing: on drivers that run GL on a
// worker thread each query makes the host's thread wait for it. Counted from
// the module's own calls, after the frames that build and allocate. What is
// left is one read of each piece of the host's state the frame changes and
// puts back (program, vertex array, both framebuffers, viewport, active unit,
// the textures of the eight units the look binds, the input unit's sampler,
// five capabilities and the colour mask) and one proof that the context is
// the module's: a guard that asks again, or a name looked up, fails this.
TEST_F(EffectFrames, ASteadyFrameAsksTheDriverAlmostNothing)
{
#if defined(__linux__)
    ASSERT_TRUE(glprobe::GLCallCountingWorks());
#else
    GTEST_SKIP() << "the module's GL calls are counted on Linux only";
#endif
    const std::vector<std::pair<const char*, float>> defaults;
    const std::vector<std::pair<const char*, float>> everyLayer = {
        {"Cursors", 1.0f},  {"Drag", 1.0f},        {"Windows", 14.0f},
        {"Blocks", 8.0f},   {"Volume_3D", 1.0f},   {"Studio_3D", 1.0f},
        {"Material", 1.0f}, {"Motion_Mode", 1.0f}, {"Logo_Place", 2.0f}};
    const std::uint32_t w = 320, h = 180;
    const auto picture = probe::PersonRGBA8(w, h);
    for (const auto* params : {&defaults, &everyLayer})
    {
        SCOPED_TRACE(params == &defaults ? "defaults" : "every layer on");
        auto inst = Instance::Create(*module_, {0, 0, w, h});
        ASSERT_TRUE(inst);
        for (const auto& [name, value] : *params) inst->SetParam(Param(name), value);
        if (params == &everyLayer)
            inst->SetParamText(Param("Logo"), NUV_SOURCE_DIR "/assets/logo/nuv-logo.png");
        auto input = HostTexture::FromRGBA8(picture.data(), w, h);
        auto target = HostTarget::Create(w, h);
        int f = 0;
        for (; f < 6; ++f)
        {
            inst->SetTime(2.0 + f / 30.0);
            ASSERT_EQ(DrawGuarded(*inst, *input, *target).result, standin::kSuccess);
        }
        constexpr int kCounted = 3;
        glprobe::GLCallCounts counts;
        {
            glprobe::GLCallCounter counter;
            for (int i = 0; i < kCounted; ++i, ++f)
            {
                inst->SetTime(2.0 + f / 30.0);
                glBindFramebuffer(GL_FRAMEBUFFER, target->FBO());
                standin::TextureRecord rec = input->Record();
                standin::TextureRecord* recs[] = {&rec};
                standin::ProcessRecord record{1, recs, target->FBO()};
                ASSERT_EQ(inst->Process(record), standin::kSuccess);
            }
            counts = counter.Stop();
        }
        using glprobe::GLCallKind;
        EXPECT_LE(counts.Of(GLCallKind::Query), 24u * kCounted)
            << counts.Describe(GLCallKind::Query);
        EXPECT_EQ(counts.Of(GLCallKind::UniformLookup), 0u)
            << counts.Describe(GLCallKind::UniformLookup);
        EXPECT_EQ(counts.Of(GLCallKind::Create), 0u) << counts.Describe(GLCallKind::Create);
        EXPECT_EQ(counts.Of(GLCallKind::Delete), 0u) << counts.Describe(GLCallKind::Delete);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
    }
}

} // namespace

namespace
{

// Whatever sampling state a host leaves on its texture, the look reads the
// picture the same way: its base level, linearly filtered, clamped. The mip
// levels below the base are magenta, so a read that reached them would show.
TEST_F(EffectFrames, TheHostsSamplingStateDoesNotChangeTheLook)
{
    const std::uint32_t w = 160, h = 96;
    const auto picture = probe::PersonRGBA8(w, h);
    struct Case
    {
        const char* name;
        GLint minFilter, magFilter;
        bool mipLevels;
    };
    const Case cases[] = {{"plain", GL_LINEAR, GL_LINEAR, false},
                          {"mip levels, trilinear", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true},
                          {"nearest", GL_NEAREST, GL_NEAREST, false}};
    std::vector<std::uint8_t> plain;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto input = HostTexture::FromRGBA8(picture.data(), w, h);
        glBindTexture(GL_TEXTURE_2D, input->Name());
        if (c.mipLevels)
        {
            for (GLint level = 1, lw = GLint(w) / 2, lh = GLint(h) / 2; lw > 0 || lh > 0;
                 ++level, lw /= 2, lh /= 2)
            {
                const GLsizei sw = std::max(lw, 1), sh = std::max(lh, 1);
                std::vector<std::uint32_t> magenta(std::size_t(sw) * std::size_t(sh), 0xFFFF00FFu);
                glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, sw, sh, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             magenta.data());
            }
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, c.magFilter);
        glBindTexture(GL_TEXTURE_2D, 0);

        auto inst = Instance::Create(*module_, {0, 0, w, h});
        ASSERT_TRUE(inst);
        // Half render size reads the picture shrunk, where a mip filter
        // would pick the levels below; the windows magnify it.
        inst->SetParam(Param("Render_Scale"), 3.0f);
        inst->SetParam(Param("Windows"), 14.0f);
        auto target = HostTarget::Create(w, h);
        for (int f = 0; f < 3; ++f)
        {
            inst->SetTime(2.0 + f / 30.0);
            const GuardedFrame frame = DrawGuarded(*inst, *input, *target);
            ASSERT_EQ(frame.result, standin::kSuccess);
            EXPECT_EQ(frame.stateChanges, "");
        }
        const auto out = target->ReadRGBA8();
        EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);

        glBindTexture(GL_TEXTURE_2D, input->Name());
        GLint minFilter = 0, magFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(minFilter, c.minFilter);
        EXPECT_EQ(magFilter, c.magFilter);

        if (plain.empty())
        {
            plain = out;
            continue;
        }
        ASSERT_EQ(out.size(), plain.size());
        int worst = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::abs(int(out[i]) - int(plain[i])));
        EXPECT_LE(worst, 1) << "largest difference from the plain input's frame, of 255";
    }
}

} // namespace
