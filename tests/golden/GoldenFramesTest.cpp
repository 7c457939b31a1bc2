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

#include "tests/support/Golden.h"
#include "tests/support/HostContext.h"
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

struct ParamSet
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> values;
    int frames = kFrames;
    // Share of the pixels that may be more than 2/255 off.
    double mostOff = 0.005;
};

// Frames compared: one halfway (the fields still settle at eight frames),
// and the last.
std::vector<int> KeptFrames(const ParamSet& set)
{
    return {set.frames / 2 - 1, set.frames - 1};
}

const ParamSet kSets[] = {
    {"defaults", {}},
    {"dense", {{"Cursors", "1"}, {"Cover", "1"}, {"Windows", "14"}, {"Cursor_Size", "18"}}},
    {"studio3d", {{"Studio_3D", "1"}}},
    {"reveal", {{"Motion_Mode", "Motion"}, {"Motion", "1"}, {"Inertia", "2"}}},
    {"half", {{"Render_Scale", "50%"}}},
    // Stored later than the others, from the build before the debris pieces
    // were culled per pixel; three seconds, so that many pieces are flying.
    {"debris", {{"Material", "Fragment"}, {"Debris", "1"}, {"Cursors", "0"}, {"Windows", "0"}}, 24},
};

class GoldenFrames : public ::testing::TestWithParam<ParamSet>
{
protected:
    static void SetUpTestSuite()
    {
        setenv("FX_DEMO_CLOCK", "1", 1);
        ASSERT_NE(probe::HostEglContext(), nullptr);
        ASSERT_TRUE(probe::HostEglContext()->MakeCurrent());
        std::string error;
        module_ = FfglModule::Load(NUV_EFFECT_MODULE, &error);
        ASSERT_TRUE(module_) << error;
        sample_ = LoadImageFile(SAMPLE_PICTURE, &error);
        ASSERT_FALSE(sample_.Empty()) << error;
        Premultiply(sample_);
    }
    static void TearDownTestSuite() { module_.reset(); }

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

// The kept frames of one parameter set, from a new instance at frame 0.
std::vector<Image> RenderKept(FfglModule& module, const Image& sample, const ParamSet& set)
{
    std::vector<Image> frames;
    std::string error;
    auto inst = FfglInstance::Create(module, kWidth, kHeight, &error);
    EXPECT_TRUE(inst) << error;
    if (!inst) return frames;
    const std::vector<ParamInfo> params = module.ReadParams(inst.get());
    Set(*inst, params, "Title", "");
    for (const auto& [name, value] : set.values) Set(*inst, params, name, value);
    auto target = standin::HostTarget::Create(kWidth, kHeight);
    EXPECT_TRUE(target);
    if (!target) return frames;

    Motion sway;
    sway.path = MotionPath::Sway;
    const std::vector<int> keep = KeptFrames(set);
    size_t kept = 0;
    for (int i = 0; i < set.frames; ++i)
    {
        const double t = double(i) / kFps;
        const Image input =
            PlaceImage(sample, kWidth, kHeight, Fit::Contain, MotionAt(sway, t, kWidth, kHeight));
        auto texture =
            standin::HostTexture::FromRGBA8(input.rgba.data(), kWidth, kHeight, 0, 0, true);
        EXPECT_TRUE(texture);
        EXPECT_TRUE(texture && inst->SetTime(t));
        target->Clear(0, 0, 0, 0);
        EXPECT_TRUE(texture && inst->Process(*texture, *target)) << "frame " << i;
        if (kept >= keep.size() || keep[kept] != i) continue;
        ++kept;

        Image got;
        got.width = kWidth;
        got.height = kHeight;
        got.rgba = target->ReadRGBA8(false);
        EXPECT_EQ(got.rgba.size(), size_t(kWidth) * kHeight * 4);
        frames.push_back(std::move(got));
    }
    return frames;
}

TEST_P(GoldenFrames, MatchStoredFrames)
{
    const ParamSet& set = GetParam();
    const std::vector<Image> frames = RenderKept(*module_, sample_, set);
    const std::vector<int> keep = KeptFrames(set);
    ASSERT_EQ(frames.size(), keep.size());
    std::string error;
    for (size_t k = 0; k < frames.size(); ++k)
    {
        const Image& got = frames[k];
        const std::string path = GoldenPath(set.name, keep[k]);
        if (probe::GoldenUpdating())
        {
            ASSERT_TRUE(SavePng(path, got, &error)) << error;
            continue;
        }
        const Image want = LoadImageFile(path, &error);
        ASSERT_FALSE(want.Empty()) << error << " (NUV_GOLDEN_UPDATE=1 stores it)";
        ASSERT_EQ(want.rgba.size(), got.rgba.size()) << path;

        const probe::GoldenDifference d = probe::CompareRGBA8(got.rgba, want.rgba);
        const double share = double(d.off) / double(kWidth * kHeight);
        EXPECT_LE(share, set.mostOff)
            << set.name << " frame " << keep[k] << ": " << d.off
            << " pixels differ by more than 2/255 (worst " << d.worst << ")";
        RecordProperty(std::string(set.name) + "-" + std::to_string(keep[k]) + "-off",
                       std::to_string(d.off));
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, GoldenFrames, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<ParamSet>& p)
                         { return std::string(p.param.name); });

// Frames whose parameters switch parts of the look off are drawn by a main
// program with that code left out, and without the pre-pass when the
// cursors are off; they must match the general frame (FX_MAIN_VARIANTS=0:
// the general program after every pass), which the stored frames above do
// not cover. Drag off with the cursors on keeps the pre-pass's rule honest.
const ParamSet kVariantSets[] = {
    {"cursors_off", {{"Cursors", "0"}}},
    {"windows_off", {{"Windows", "0"}}},
    {"drag_blocks_off", {{"Drag", "0"}, {"Blocks", "0"}}},
    {"drag_off_blocks_on", {{"Drag", "0"}}},
    {"drag_off_cursors_on", {{"Drag", "0"}, {"Blocks", "0"}, {"Cursors", "1"}}},
    {"layers_off_volume",
     {{"Cursors", "0"}, {"Windows", "0"}, {"Drag", "0"}, {"Blocks", "0"}, {"Volume_3D", "1"}}},
    {"layers_off_3d_reveal",
     {{"Cursors", "0"},
      {"Windows", "0"},
      {"Drag", "0"},
      {"Blocks", "0"},
      {"Studio_3D", "0.5"},
      {"Motion_Mode", "Motion"},
      {"Inertia", "0"}}},
};

class VariantFrames : public GoldenFrames
{
};

// The kept frames of set drawn twice, first with the environment variable
// name set to value (the reference), then without it; at most a share
// mostOff of each frame's pixels may differ by more than 2/255.
void ExpectSameFramesWithout(FfglModule& module, const Image& sample, const ParamSet& set,
                             const char* name, const char* value, double mostOff)
{
    setenv(name, value, 1);
    const std::vector<Image> reference = RenderKept(module, sample, set);
    unsetenv(name);
    const std::vector<Image> drawn = RenderKept(module, sample, set);
    const std::vector<int> keep = KeptFrames(set);
    ASSERT_EQ(reference.size(), keep.size());
    ASSERT_EQ(drawn.size(), reference.size());
    for (size_t k = 0; k < reference.size(); ++k)
    {
        const probe::GoldenDifference d = probe::CompareRGBA8(drawn[k].rgba, reference[k].rgba);
        EXPECT_LE(double(d.off) / double(kWidth * kHeight), mostOff)
            << set.name << " frame " << keep[k] << ": " << d.off
            << " pixels differ by more than 2/255 (worst " << d.worst << ")";
    }
}

TEST_P(VariantFrames, MatchGeneralProgram)
{
    ExpectSameFramesWithout(*module_, sample_, GetParam(), "FX_MAIN_VARIANTS", "0",
                            GetParam().mostOff);
}

INSTANTIATE_TEST_SUITE_P(Sets, VariantFrames, ::testing::ValuesIn(kVariantSets),
                         [](const ::testing::TestParamInfo<ParamSet>& p)
                         { return std::string(p.param.name); });

// Tiles that no layer can reach are drawn by a second program with the
// layers left out. Against the same tiles all drawn by the frame's own
// program (FX_QUIET_TILES=busy: the same geometry, so the same rounding),
// every pixel must agree: a tile wrongly judged quiet cuts a layer along
// its edge. The sets move the body (Inertia 2 reaches farthest) and fill
// the frame with cursors, windows and face blocks.
const ParamSet kQuietTileSets[] = {
    {"defaults", {}},
    {"inertia_far", {{"Inertia", "2"}, {"Cursors", "1"}, {"Blocks", "8"}}},
    {"dense", {{"Cursors", "1"}, {"Cover", "0"}, {"Windows", "14"}, {"Cursor_Size", "80"}}},
    {"drag_full", {{"Drag", "1"}, {"Blocks", "8"}, {"Cursors", "0"}, {"Windows", "3"}}},
};

class QuietTiles : public GoldenFrames
{
};

TEST_P(QuietTiles, MatchTheFramesOwnProgramEverywhere)
{
    ExpectSameFramesWithout(*module_, sample_, GetParam(), "FX_QUIET_TILES", "busy", 0.0);
}

INSTANTIATE_TEST_SUITE_P(Sets, QuietTiles, ::testing::ValuesIn(kQuietTileSets),
                         [](const ::testing::TestParamInfo<ParamSet>& p)
                         { return std::string(p.param.name); });

} // namespace
