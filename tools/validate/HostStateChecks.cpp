// Checks of what any call leaves in the host's context: no GL error pending
// and the host's state as it was after every function code, and frames that
// do not depend on the pixel buffers and pixel store values a host leaves
// bound while it streams video.

#include "tools/validate/HostFrame.h"
#include "tools/validate/Validator.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>

namespace ffglvalidate
{
namespace
{

using namespace standin;

void Report(CheckContext& c, const std::vector<std::string>& problems)
{
    for (const std::string& problem : problems) c.Fail(problem);
}

// The frames of two instances fed the same calls are compared loosely: a
// module may animate on its own clock, so a few pixels along moving edges may
// differ between two instances even a millisecond apart. An upload that
// failed or read the host's bytes changes far more than that.
std::string CompareFrames(const std::vector<std::uint8_t>& plain,
                          const std::vector<std::uint8_t>& streamed, std::uint32_t width)
{
    if (plain.size() != streamed.size()) return "the frames differ in size";
    std::size_t differing = 0, first = 0;
    int largest = 0;
    for (std::size_t i = 0; i + 3 < plain.size(); i += 4)
    {
        int worst = 0;
        for (int k = 0; k < 4; ++k)
            worst = std::max(worst, std::abs(plain[i + k] - streamed[i + k]));
        if (worst > 32 && differing++ == 0) first = i / 4;
        largest = std::max(largest, worst);
    }
    const std::size_t pixels = plain.size() / 4;
    if (differing * 100 <= pixels) return {};
    return std::to_string(differing) + " of " + std::to_string(pixels) +
           " pixels differ by more than 32/255 (largest " + std::to_string(largest) +
           "), first at (" + std::to_string(first % width) + ", " + std::to_string(first / width) +
           ")";
}

} // namespace

void CheckGLErrors(CheckContext& c)
{
    std::vector<std::string> problems;
    constexpr std::uint32_t w = 48, h = 32;
    HostScene scene;
    const std::vector<std::uint8_t> pixels = TestPicture(w, h);
    std::unique_ptr<HostTexture> picture = HostTexture::FromRGBA8(pixels.data(), w, h);
    std::unique_ptr<HostTarget> target = HostTarget::Create(w, h, true);
    FrameInput input;
    input.texture = picture.get();

    // Plug-in level codes first, with the host's state in place.
    scene.Apply(0, *target);
    for (std::uint32_t code : {kGetInfo, kGetExtendedInfo, kGetNumParameters, kInitialise})
        CheckedCall("code " + std::to_string(code), &problems, [&] { c.module.Call(code); });
    for (const ParamFacts& p : c.params)
        for (std::uint32_t code : {kGetParameterName, kGetParameterDefault, kGetParameterType})
            CheckedCall("code " + std::to_string(code) + " for parameter " +
                            std::to_string(p.number),
                        &problems, [&] { c.module.Call(code, p.number); });

    std::unique_ptr<Instance> instance;
    CheckedCall("code 18", &problems, [&] { instance = Instance::Create(c.module, {0, 0, w, h}); });
    if (!instance)
    {
        problems.push_back("code 18 failed");
        Report(c, problems);
        return;
    }
    const int frames = c.Scaled(2, 3, 4, 6, 10);
    for (int f = 0; f < frames; ++f)
    {
        const std::string at = " before frame " + std::to_string(f);
        scene.Apply(f % 2, *target);
        CheckedCall("code 20" + at, &problems, [&] { instance->SetTime(f / 30.0); });
        CheckedCall("code 38" + at, &problems, [&] { instance->SetBeatInfo(120.0f, f / 4.0f); });
        for (const ParamFacts& p : c.params)
        {
            const std::string which = " for parameter " + std::to_string(p.number) + at;
            CheckedCall("code 8" + which, &problems,
                        [&]
                        {
                            if (IsTextType(p.type))
                                instance->SetParamText(p.number, p.defaultText.c_str());
                            else
                                instance->SetParam(p.number, p.defaultValue);
                        });
            CheckedCall("code 9" + which, &problems, [&] { instance->GetParamRaw(p.number); });
            CheckedCall("code 7" + which, &problems, [&] { instance->DisplayRaw(p.number); });
            CheckedCall("code 51" + which, &problems, [&] { instance->DisplayName(p.number); });
            CheckedCall("code 45" + which, &problems,
                        [&] { c.module.ParamVisible(p.number, instance->Handle()); });
        }
        CheckedCall("code 46" + at, &problems, [&] { instance->ParamEvents(nullptr, 0); });
        CheckedCall("code 16" + at, &problems, [&] { instance->InputStatus(0); });
        if (f == 1)
        {
            CheckedCall("code 39", &problems, [&] { instance->SetHostInfo("ffglvalidate", "1"); });
            CheckedCall("code 40", &problems, [&] { instance->SetSampleRate(48000); });
            CheckedCall("code 23", &problems, [&] { instance->Resize({0, 0, w, h}); });
            CheckedCall("code 22", &problems, [&] { instance->Disconnect(); });
            CheckedCall("code 21", &problems, [&] { instance->Connect(); });
        }
        CheckedFrame(*instance, *target, scene, f % 2, input, false, "frame " + std::to_string(f),
                     &problems);
    }
    CheckedCall("code 19", &problems, [&] { instance->Deinstantiate(); });
    Report(c, problems);
}

void CheckHostPixelTransfer(CheckContext& c)
{
    std::vector<std::string> problems;
    constexpr std::uint32_t w = 64, h = 48;
    HostScene plainScene, streamingScene;
    HostPixelTransfer transfer;
    streamingScene.SetPixelTransfer(&transfer);
    const std::vector<std::uint8_t> pixels = TestPicture(w, h);
    std::unique_ptr<HostTexture> picture = HostTexture::FromRGBA8(pixels.data(), w, h);
    FrameInput input;
    input.texture = picture.get();

    // Three instances fed the same calls at the same host times: two with
    // plain host state, and one with the streaming host's state in place
    // during every call of its life, from code 18 to code 19. The frames of
    // the streamed one are held to the plain ones only when the two plain
    // ones agree: a module that animates on its own clock draws different
    // frames a few milliseconds apart, and then only the host's state and
    // pending errors are checked.
    struct Side
    {
        const HostScene* scene;
        const char* label;
        std::unique_ptr<HostTarget> target;
        std::unique_ptr<Instance> instance;
    };
    Side sides[3] = {
        {&plainScene, "plain host", HostTarget::Create(w, h), nullptr},
        {&plainScene, "plain host again", HostTarget::Create(w, h), nullptr},
        {&streamingScene, "host pixel buffers bound", HostTarget::Create(w, h), nullptr}};
    for (Side& side : sides)
    {
        side.scene->Apply(0, *side.target);
        CheckedCall(std::string(side.label) + ": code 18", &problems,
                    [&] {
                        side.instance = Instance::Create(c.module, {0, 0, w, h});
                    });
        if (!side.instance) problems.push_back(std::string(side.label) + ": code 18 failed");
    }
    const int frames = c.Scaled(2, 3, 4, 8, 16);
    for (int f = 0; f < frames && sides[0].instance && sides[1].instance && sides[2].instance; ++f)
    {
        std::vector<std::uint8_t> read[3];
        for (int s = 0; s < 3; ++s)
        {
            Side& side = sides[s];
            const std::string label = std::string(side.label) + ", frame " + std::to_string(f);
            side.scene->Apply(f % 2, *side.target);
            CheckedCall(label + ": code 20", &problems, [&] { side.instance->SetTime(f / 30.0); });
            for (const ParamFacts& p : c.params)
                CheckedCall(label + ": code 8", &problems,
                            [&]
                            {
                                if (IsTextType(p.type))
                                    side.instance->SetParamText(p.number, p.defaultText.c_str());
                                else
                                    side.instance->SetParam(p.number, p.defaultValue);
                            });
            if (f == 1)
                CheckedCall(label + ": code 23", &problems,
                            [&] {
                                side.instance->Resize({0, 0, w, h});
                            });
            const std::uint64_t answer = CheckedFrame(*side.instance, *side.target, *side.scene,
                                                      f % 2, input, false, label, &problems);
            if (answer != kSuccess) problems.push_back(label + ": code 17 answers FF_FAIL");
            read[s] = side.target->ReadRGBA8();
        }
        if (!CompareFrames(read[0], read[1], w).empty()) continue;
        const std::string diff = CompareFrames(read[0], read[2], w);
        if (!diff.empty())
            problems.push_back(
                "frame " + std::to_string(f) +
                " with the host's pixel buffers bound differs from the plain one: " + diff);
    }
    for (Side& side : sides)
    {
        side.scene->Apply(0, *side.target);
        if (side.instance)
            CheckedCall(std::string(side.label) + ": code 19", &problems,
                        [&] { side.instance->Deinstantiate(); });
    }
    // The checks after this one start from plain defaults.
    HostPixelTransfer::Clear();
    Report(c, problems);
}

} // namespace ffglvalidate
