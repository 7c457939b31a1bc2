// Whole frames of the real module against frames stored from an earlier
// build: the look may get faster, never different. The input is the bundled
// sample swaying in frame, the host clock follows the frame number and the
// title is empty (the brand text's arrival is not what is being compared).
// Each parameter set runs its own instance from frame 0, so stabilisation,
// the person field, physics and inertia have the same history every run.
//
// Stored frames are the raw premultiplied bytes read back from the output,
// bottom row first, in PNG files (they look odd in a viewer: that is the
// data, not a picture to show). NUV_GOLDEN_UPDATE=1 writes them anew.

#include "tools/host/EglContext.h"
#include "tools/host/HostGL.h"
#include "tools/render/FfglModule.h"
#include "tools/render/Image.h"
#include "tools/render/Motion.h"
#include "tools/render/ParamMatch.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace ffglrender;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
// A slow clock, so that eight frames reach the windows' second re-roll.
constexpr double kFps = 8.0;
constexpr int kFrames = 8;
// Frames compared: one while the fields still settle, and the last.
constexpr int kKept[] = {3, 7};

struct ParamSet
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> values;
};

const ParamSet kSets[] = {
    {"defaults", {}},
    {"dense", {{"Cursors", "1"}, {"Cover", "1"}, {"Windows", "14"}, {"Cursor_Size", "18"}}},
    {"studio3d", {{"Studio_3D", "1"}}},
    {"reveal", {{"Motion_Mode", "Motion"}, {"Motion", "1"}, {"Inertia", "2"}}},
    {"half", {{"Render_Scale", "50%"}}},
};

bool Updating()
{
    const char* v = std::getenv("NUV_GOLDEN_UPDATE");
    return v && *v && std::string(v) != "0";
}

class GoldenFrames : public ::testing::TestWithParam<ParamSet>
{
protected:
    static void SetUpTestSuite()
    {
        setenv("FX_DEMO_CLOCK", "1", 1);
        std::string error;
        context_ = standin::EglContext::Create({}, &error);
        ASSERT_TRUE(context_) << error;
        ASSERT_TRUE(standin::LoadHostGL(&error)) << error;
        module_ = FfglModule::Load(NUV_EFFECT_MODULE, &error);
        ASSERT_TRUE(module_) << error;
        sample_ = LoadImageFile(SAMPLE_PICTURE, &error);
        ASSERT_FALSE(sample_.Empty()) << error;
        Premultiply(sample_);
    }
    static void TearDownTestSuite()
    {
        module_.reset();
        context_.reset();
    }

    static inline std::unique_ptr<standin::EglContext> context_;
    static inline std::unique_ptr<FfglModule> module_;
    static inline Image sample_;
};

void Set(FfglInstance& inst, const std::vector<ParamInfo>& params, const char* name,
         const char* text)
{
    const int index = FindParam(params, name);
    ASSERT_GE(index, 0) << name;
    const ParamInfo& p = params[size_t(index)];
    ParamValue v;
    std::string error;
    ASSERT_TRUE(ParseParamValue(p, text, &v, &error)) << error;
    ASSERT_TRUE(v.isText ? inst.SetText(p.number, v.text) : inst.SetFloat(p.number, v.number))
        << name;
}

std::string GoldenPath(const char* set, int frame)
{
    return std::string(GOLDEN_DIR) + "/" + set + "-" + std::to_string(frame) + ".png";
}

TEST_P(GoldenFrames, MatchStoredFrames)
{
    const ParamSet& set = GetParam();
    std::string error;
    auto inst = FfglInstance::Create(*module_, kWidth, kHeight, &error);
    ASSERT_TRUE(inst) << error;
    const std::vector<ParamInfo> params = module_->ReadParams(inst.get());
    Set(*inst, params, "Title", "");
    for (const auto& [name, value] : set.values) Set(*inst, params, name, value);
    auto target = standin::HostTarget::Create(kWidth, kHeight);
    ASSERT_TRUE(target);

    Motion sway;
    sway.path = MotionPath::Sway;
    size_t kept = 0;
    for (int i = 0; i < kFrames; ++i)
    {
        const double t = double(i) / kFps;
        const Image input =
            PlaceImage(sample_, kWidth, kHeight, Fit::Contain, MotionAt(sway, t, kWidth, kHeight));
        auto texture =
            standin::HostTexture::FromRGBA8(input.rgba.data(), kWidth, kHeight, 0, 0, true);
        ASSERT_TRUE(texture);
        ASSERT_TRUE(inst->SetTime(t));
        target->Clear(0, 0, 0, 0);
        ASSERT_TRUE(inst->Process(*texture, *target)) << "frame " << i;
        if (kept >= std::size(kKept) || kKept[kept] != i) continue;
        ++kept;

        Image got;
        got.width = kWidth;
        got.height = kHeight;
        got.rgba = target->ReadRGBA8(false);
        ASSERT_EQ(got.rgba.size(), size_t(kWidth) * kHeight * 4);
        const std::string path = GoldenPath(set.name, i);
        if (Updating())
        {
            ASSERT_TRUE(SavePng(path, got, &error)) << error;
            continue;
        }
        const Image want = LoadImageFile(path, &error);
        ASSERT_FALSE(want.Empty()) << error << " (NUV_GOLDEN_UPDATE=1 stores it)";
        ASSERT_EQ(want.rgba.size(), got.rgba.size()) << path;

        // A pixel matches when every channel is within 2/255.
        size_t off = 0;
        int worst = 0;
        for (size_t p = 0; p < got.rgba.size(); p += 4)
        {
            int d = 0;
            for (size_t c = 0; c < 4; ++c)
                d = std::max(d, std::abs(int(got.rgba[p + c]) - int(want.rgba[p + c])));
            worst = std::max(worst, d);
            if (d > 2) ++off;
        }
        const double share = double(off) / double(kWidth * kHeight);
        EXPECT_LE(share, 0.005) << set.name << " frame " << i << ": " << off
                                << " pixels differ by more than 2/255 (worst " << worst << ")";
        RecordProperty(std::string(set.name) + "-" + std::to_string(i) + "-off",
                       std::to_string(off));
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, GoldenFrames, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<ParamSet>& p)
                         { return std::string(p.param.name); });

} // namespace
