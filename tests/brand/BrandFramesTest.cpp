// The brand layer in whole frames through plugMain: the title in the effect's
// window bars, the logo at each screen placement, hostile logo files, and the
// GL textures given back at tear-down.

#include "brand/BrandState.h"
#include "platform/GLLoader.h"
#include "platform/LocalTime.h"
#include "tests/brand/LogoFiles.h"
#include "tests/support/ModuleParams.h"
#include "tests/support/Person.h"
#include "tools/glprobe/GLCensus.h"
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
#include <filesystem>
#include <fstream>
#include <random>

namespace
{

namespace fs = std::filesystem;
using namespace brandtest;
using standin::HostTarget;
using standin::HostTexture;
using standin::Instance;
using Params = std::vector<std::pair<const char*, float>>;
using Texts = std::vector<std::pair<const char*, std::string>>;

class BrandFrames : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Same host times give the same frames; and no logo of the machine's
        // user is found in the brand folders.
        setenv("FX_DEMO_CLOCK", "1", 1);
        dir_ = fs::temp_directory_path() /
               ("nuv_brand_frames_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        setenv("HOME", dir_.string().c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir_.string().c_str(), 1);
        std::string error;
        context_ = standin::EglContext::Create({}, &error);
        ASSERT_TRUE(context_) << error;
        ASSERT_TRUE(standin::LoadHostGL(&error)) << error;
        ASSERT_TRUE(platform::LoadGLEntryPoints());
        const std::pair<const char*, std::unique_ptr<standin::Module>*> modules[] = {
            {NUV_EFFECT_MODULE, &effect_}, {NUV_BRAND_MODULE, &test_}};
        for (const auto& [path, module] : modules)
        {
            *module = standin::Module::Load(path, &error);
            ASSERT_TRUE(*module) << error;
            ASSERT_EQ((*module)->Initialise(), standin::kSuccess);
            // Holds the shared programs, so the instances of each test do
            // not build them again.
            keepers_.push_back(Instance::Create(**module, {0, 0, 16, 16}));
        }
    }
    static void TearDownTestSuite()
    {
        keepers_.clear();
        for (auto* module : {&effect_, &test_})
        {
            if (*module) (*module)->Deinitialise();
            module->reset();
        }
        context_.reset();
        fs::remove_all(dir_);
    }

    static std::uint32_t Param(const standin::Module& module, const char* name)
    {
        return probe::ParamIndex(module, name);
    }

    static void Set(const Instance& inst, const Params& params, const Texts& texts)
    {
        for (const auto& [name, value] : params)
            EXPECT_EQ(inst.SetParam(Param(inst.GetModule(), name), value), standin::kSuccess)
                << name;
        for (const auto& [name, text] : texts)
            EXPECT_EQ(inst.SetParamText(Param(inst.GetModule(), name), text.c_str()),
                      standin::kSuccess)
                << name;
    }

    // `frames` frames of a still picture through a new instance; the last
    // one, RGBA8, bottom row first. With `streaming`, its pixel buffers and
    // pixel store values are in place during every call, as a host streaming
    // video leaves them, and each call must leave them so, with no GL error.
    static Bytes Run(const standin::Module& module, const Bytes& picture, std::uint32_t w,
                     std::uint32_t h, const Params& params, const Texts& texts, int frames = 3,
                     const standin::HostPixelTransfer* streaming = nullptr)
    {
        auto input = HostTexture::FromRGBA8(picture.data(), w, h);
        auto target = HostTarget::Create(w, h);
        if (streaming) streaming->Apply();
        const standin::GLStateSnapshot host = standin::GLStateSnapshot::Capture();
        auto kept = [&](const char* call)
        {
            EXPECT_EQ(host.Compare(standin::GLStateSnapshot::Capture()), "") << call;
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << call;
        };
        auto inst = Instance::Create(module, {0, 0, w, h});
        kept("code 18");
        EXPECT_TRUE(inst);
        if (!inst) return {};
        Set(*inst, params, texts);
        kept("code 8");
        for (int f = 0; f < frames; ++f)
        {
            inst->SetTime(5.0 + f / 30.0);
            EXPECT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
            kept("code 17");
        }
        EXPECT_EQ(inst->Deinstantiate(), standin::kSuccess);
        kept("code 19");
        if (streaming) standin::HostPixelTransfer::Clear();
        return target->ReadRGBA8();
    }

    static std::string LogoFile(const std::string& name, const Bytes& rgba, int w, int h)
    {
        const std::string path = (dir_ / name).string();
        WriteFile(path, EncodePNG(rgba, w, h));
        return path;
    }

    static inline fs::path dir_;
    static inline std::unique_ptr<standin::EglContext> context_;
    static inline std::unique_ptr<standin::Module> effect_, test_;
    static inline std::vector<std::unique_ptr<Instance>> keepers_;
};

bool Grey(const std::uint8_t* p)
{
    return std::abs(p[0] - p[1]) <= 3 && std::abs(p[1] - p[2]) <= 3;
}

TEST_F(BrandFrames, TitleShowsOnlyInTheWindowBars)
{
    constexpr std::uint32_t w = 480, h = 270;
    const Bytes person = probe::PersonRGBA8(w, h);
    const Params windowsOnly = {
        {"Cursors", 0.0f}, {"Drag", 0.0f}, {"Blocks", 0.0f}, {"Windows", 14.0f}};
    const Bytes plain = Run(*effect_, person, w, h, windowsOnly, {{"Title", ""}});
    const Bytes titled = Run(*effect_, person, w, h, windowsOnly, {{"Title", "HELLO VJ"}});
    ASSERT_EQ(plain.size(), titled.size());
    int changed = 0, outsideBars = 0;
    for (std::size_t i = 0; i < plain.size(); i += 4)
    {
        if (std::memcmp(&plain[i], &titled[i], 4) == 0) continue;
        ++changed;
        // Bars, their digits and the title are all grey; nothing else moved.
        if (!Grey(&plain[i]) || !Grey(&titled[i])) ++outsideBars;
    }
    // The cascade covers all but the top window's bar, which is a few pixels
    // high at this size.
    EXPECT_GT(changed, 20) << "the title is drawn";
    EXPECT_EQ(outsideBars, 0);

    // Any text is drawn or skipped without harm.
    std::string many;
    for (int i = 0; i < 400; ++i) many += "{TIME}";
    const std::string texts[] = {std::string(4096, 'W'), "\xff\xfe\xc3(\xe2\x82", "|||\r\n\n|",
                                 many, std::string(30, '|') + "A"};
    for (const std::string& text : texts)
    {
        const Bytes out = Run(*effect_, person, w, h, windowsOnly, {{"Title", text}}, 1);
        EXPECT_EQ(out.size(), plain.size());
    }
}

// "{TIME}" in the title shows the local clock: the frame is the one of the
// same title typed out with the time read around it.
TEST_F(BrandFrames, TimePlaceholderShowsTheLocalClock)
{
    constexpr std::uint32_t w = 320, h = 180;
    const Bytes grey = SolidRGBA(w, h, 128, 128, 128, 255);
    auto title = [&](const std::string& text) {
        return Run(*test_, grey, w, h, {}, {{"Title", text}, {"Logo", ""}}, 1);
    };
    auto clock = []
    {
        std::tm local{};
        EXPECT_TRUE(platform::LocalCalendarTime(local));
        return nuv::brand::FormatBrandTime(local);
    };
    const std::string before = clock();
    const Bytes shown = title("{TIME}");
    const std::string after = clock();
    if (before == "00:00:00" || after == "00:00:00") GTEST_SKIP() << "run at midnight";
    EXPECT_TRUE(shown != title("00:00:00")) << "the clock was not read";
    EXPECT_TRUE(shown == title(before) || shown == title(after))
        << "neither " << before << " nor " << after;
}

TEST_F(BrandFrames, LogoAtEachScreenPlacement)
{
    // A solid blue 2:1 logo over the test effect's opaque grey picture: the
    // logo's box is exactly the blue pixels.
    constexpr std::uint32_t w = 320, h = 180;
    const Bytes grey = SolidRGBA(w, h, 128, 128, 128, 255);
    const std::string logo = LogoFile("blue.png", SolidRGBA(64, 32, 0, 0, 255, 255), 64, 32);
    const float A = float(w) / h, m = 0.045f, bh = 0.16f, bw = 0.32f;
    struct Case
    {
        float place, x, y; // Logo_Place, Logo_X, Logo_Y
        float orgX, orgY;  // expected bottom-left corner, P space before the offset
        float size = 1.0f; // Logo_Size: the box's scale
    } cases[] = {
        {2, 0, 0, m, 1 - m - bh},
        {3, 0, 0, A - m - bw, 1 - m - bh},
        {4, 0, 0, m, m},
        {5, 0, 0, A - m - bw, m},
        {6, 0, 0, (A - bw) / 2, (1 - bh) / 2},
        {4, 0.25f, 0.1f, m, m},
        {5, 0, 0, A - m - 1.5f * bw, m, 1.5f},
        {2, 0, 0, m, 1 - m - 0.5f * bh, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "place " << c.place << " offset " << c.x << "," << c.y
                                        << " size " << c.size);
        const Bytes out =
            Run(*test_, grey, w, h,
                {{"Logo_Place", c.place}, {"Logo_X", c.x}, {"Logo_Y", c.y}, {"Logo_Size", c.size}},
                {{"Title", ""}, {"Logo", logo}}, 1);
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
            {
                const std::uint8_t* p = &out[(std::size_t(y) * w + x) * 4];
                if (p[0] < 8 && p[1] < 8 && p[2] > 247)
                    x0 = std::min(x0, int(x)), y0 = std::min(y0, int(y)), x1 = std::max(x1, int(x)),
                    y1 = std::max(y1, int(y));
            }
        const float ox = (c.orgX + c.x * A) * h, oy = (c.orgY + c.y) * h;
        EXPECT_NEAR(x0, ox, 1.5);
        EXPECT_NEAR(y0, oy, 1.5);
        EXPECT_NEAR(x1 + 1, ox + c.size * bw * h, 1.5);
        EXPECT_NEAR(y1 + 1, oy + c.size * bh * h, 1.5);
    }

    // "Off" and "With Text" draw nothing on the screen anchors; opacity 0
    // draws nothing either.
    const Bytes none = Run(*test_, grey, w, h, {}, {{"Title", ""}, {"Logo", ""}}, 1);
    const std::pair<float, float> hidden[] = {{0, 1}, {1, 1}, {2, 0}};
    for (const auto& [place, opacity] : hidden)
        EXPECT_EQ(Run(*test_, grey, w, h, {{"Logo_Place", place}, {"Logo_Opacity", opacity}},
                      {{"Title", ""}, {"Logo", logo}}, 1),
                  none)
            << "place " << place << " opacity " << opacity;
}

// "With Text" puts the logo before the title in every window bar, like an
// application icon; the other placements leave the bars without it.
TEST_F(BrandFrames, LogoBesideTheTitleInTheWindowBars)
{
    constexpr std::uint32_t w = 480, h = 270;
    const Bytes person = probe::PersonRGBA8(w, h);
    const std::string logo = LogoFile("bar.png", SolidRGBA(32, 32, 0, 0, 255, 255), 32, 32);
    auto bluePixels = [&](float place)
    {
        const Bytes out = Run(*effect_, person, w, h,
                              {{"Cursors", 0.0f},
                               {"Drag", 0.0f},
                               {"Blocks", 0.0f},
                               {"Windows", 14.0f},
                               {"Logo_Place", place}},
                              {{"Title", "HELLO VJ"}, {"Logo", logo}}, 1);
        int blue = 0;
        for (std::size_t i = 0; i < out.size(); i += 4)
            blue += out[i] < 8 && out[i + 1] < 8 && out[i + 2] > 247;
        return blue;
    };
    EXPECT_GT(bluePixels(1), 20) << "With Text";
    EXPECT_EQ(bluePixels(0), 0) << "Off";
}

TEST_F(BrandFrames, HostileLogoFilesLeaveTheModuleDrawing)
{
    constexpr std::uint32_t w = 160, h = 90;
    const Bytes grey = SolidRGBA(w, h, 128, 128, 128, 255);
    const fs::path bad = dir_ / "bad";
    fs::create_directories(bad / "folder");
    std::ofstream(bad / "empty.png");
    WriteFile((bad / "text.png").string(), Bytes{'G', 'I', 'F', '8', '9', 'a', 0});
    WriteFile((bad / "bomb.png").string(), DeclaredPNG(60000, 60000));
    WriteFile((bad / "inflating.png").string(), InflatingPNG(16u << 20));
    const Bytes good = EncodePNG(SolidRGBA(64, 64, 9, 9, 9, 255), 64, 64);
    WriteFile((bad / "cut.png").string(), Bytes(good.begin(), good.begin() + 70));
    std::ofstream(bad / "huge.png");
    fs::resize_file(bad / "huge.png", 64u << 20);

    const Texts noLogo = {{"Title", ""}, {"Logo", ""}};
    const Params topLeft = {{"Logo_Place", 2}};
    const Bytes none = Run(*test_, grey, w, h, topLeft, noLogo, 1);
    for (const char* name : {"missing.png", "folder", "empty.png", "text.png", "bomb.png",
                             "inflating.png", "cut.png", "huge.png"})
        EXPECT_EQ(
            Run(*test_, grey, w, h, topLeft, {{"Title", ""}, {"Logo", (bad / name).string()}}, 1),
            none)
            << name;
}

TEST_F(BrandFrames, HostPixelBuffersAndPixelStoreChangeNoFrame)
{
    // The logo, the title's line atlas and the engine's targets are all
    // uploaded while the host's buffers are bound.
    constexpr std::uint32_t w = 200, h = 120;
    const Bytes person = probe::PersonRGBA8(w, h);
    const std::string logo = LogoFile("odd.png", SolidRGBA(37, 19, 0, 200, 90, 255), 37, 19);
    const standin::HostPixelTransfer streaming;
    const Texts texts = {{"Title", "STREAMED"}, {"Logo", logo}};
    const std::pair<const standin::Module*, Params> cases[] = {
        {test_.get(), {{"Logo_Place", 2}}},
        {effect_.get(), {{"Logo_Place", 2}, {"Windows", 14.0f}}}};
    for (const auto& [module, params] : cases)
    {
        const Bytes plain = Run(*module, person, w, h, params, texts, 2);
        EXPECT_EQ(Run(*module, person, w, h, params, texts, 2, &streaming), plain)
            << module->Path();
    }
}

int LiveTextures()
{
    return int(glprobe::GLCensus::Take().Count(glprobe::GLCensus::kTextures));
}

TEST_F(BrandFrames, InstancesShareTheLogoAndGiveEverythingBack)
{
    constexpr std::uint32_t w = 96, h = 54;
    const Bytes grey = SolidRGBA(w, h, 128, 128, 128, 255);
    const std::string a = LogoFile("a.png", SolidRGBA(8, 8, 255, 0, 0, 255), 8, 8);
    const std::string b = LogoFile("b.png", SolidRGBA(8, 8, 0, 255, 0, 255), 8, 8);
    auto input = HostTexture::FromRGBA8(grey.data(), w, h);
    auto target = HostTarget::Create(w, h);

    // Textures alive with two instances showing the given logos.
    auto liveWith = [&](const std::string& first, const std::string& second)
    {
        auto one = Instance::Create(*test_, {0, 0, w, h});
        auto two = Instance::Create(*test_, {0, 0, w, h});
        Set(*one, {{"Logo_Place", 2}}, {{"Logo", first}});
        Set(*two, {{"Logo_Place", 2}}, {{"Logo", second}});
        for (const Instance* inst : {one.get(), two.get()})
            EXPECT_EQ(standin::ProcessFrame(*inst, *target, {input.get()}), standin::kSuccess);
        const int live = LiveTextures();
        EXPECT_EQ(one->Deinstantiate(), standin::kSuccess);
        EXPECT_EQ(two->Deinstantiate(), standin::kSuccess);
        return live;
    };
    liveWith(a, a); // warms up whatever the engine keeps for the process
    const int before = LiveTextures();
    const int same = liveWith(a, a);
    const int different = liveWith(a, b);
    EXPECT_EQ(different, same + 1) << "two instances showing one logo hold one texture";
    EXPECT_EQ(LiveTextures(), before) << "tear-down leaves no texture behind";
}

} // namespace
