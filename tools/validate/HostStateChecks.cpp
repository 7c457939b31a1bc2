// Checks of what any call leaves in the host's context: no GL error pending
// and the host's state as it was after every function code, and frames that
// do not depend on the pixel buffers and pixel store values a host leaves
// bound while it streams video. Both run with every parameter at its default
// and then under each option of each option parameter.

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

void SetDefault(const Instance& instance, const ParamFacts& p)
{
    if (IsTextType(p.type))
        instance.SetParamText(p.number, p.defaultText.c_str());
    else
        instance.SetParam(p.number, p.defaultValue);
}

// Puts a sweep setting in place on an instance whose parameters are at their
// defaults (the defaults setting changes nothing).
void ApplySetting(const Instance& instance, const SweepSetting& setting)
{
    if (setting.param) instance.SetParam(setting.param->number, setting.value);
}

// A frame with the host's pixel buffers bound is held to a plain one loosely
// (a few pixels may round differently); an upload that failed or read the
// host's bytes changes far more than that.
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
            CheckedCall("code 8" + which, &problems, [&] { SetDefault(*instance, p); });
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

    // Each option in turn on the same instance, as a VJ picks them: the
    // option's own set-up (often on the first frame that uses it) must keep
    // the host's state too, and so must going back to the default.
    const std::vector<SweepSetting> settings = SettingsToSweep(c.params);
    const int optionFrames = c.Scaled(1, 2, 2, 3, 4);
    double time = frames / 30.0;
    for (std::size_t i = 1; i < settings.size(); ++i)
    {
        const SweepSetting& setting = settings[i];
        c.Progress(long(i), long(settings.size() - 1), "options");
        scene.Apply(int(i % 2), *target);
        CheckedCall("with " + setting.label + ": code 8", &problems,
                    [&] { ApplySetting(*instance, setting); });
        for (int f = 0; f < optionFrames; ++f)
        {
            time += 1.0 / 30.0;
            instance->SetTime(time);
            CheckedFrame(*instance, *target, scene, (int(i) + f) % 2, input, false,
                         "with " + setting.label + ", frame " + std::to_string(f), &problems);
        }
        scene.Apply(0, *target);
        CheckedCall("back from " + setting.label + ": code 8", &problems,
                    [&] { SetDefault(*instance, *setting.param); });
    }
    CheckedCall("code 19", &problems, [&] { instance->Deinstantiate(); });
    Report(c, problems);
}

namespace
{

// One setting of the pixel-transfer check: three instances fed the same calls
// at the same host times, the one with the streaming host's state in place
// during every call of its life (code 18 to code 19) between two with plain
// host state. The two plain ones tell whether the module's frames are a
// function of the host's calls at all: a module that animates on its own
// clock draws different frames a few milliseconds apart, and then only the
// host's state, pending errors and answers are checked. With the streamed
// instance run between them, a clock that moves in steps cannot agree for
// the plain pair and differ for the one in the middle. Without withPlain only
// the streamed instance runs (its state and errors are still checked). Answers
// whether the frames were compared.
bool CompareUnderTransfer(CheckContext& c, const SweepSetting& setting, int frames, bool withPlain,
                          const HostTexture& picture, const HostScene& plainScene,
                          const HostScene& streamingScene, std::vector<std::string>* problems)
{
    constexpr std::uint32_t w = 64, h = 48;
    FrameInput input;
    input.texture = &picture;
    const std::string prefix = setting.param ? "with " + setting.label + ", " : std::string();
    struct Side
    {
        const HostScene* scene;
        const char* label;
        std::unique_ptr<HostTarget> target;
        std::unique_ptr<Instance> instance;
    };
    Side sides[3] = {
        {&plainScene, "plain host", HostTarget::Create(w, h), nullptr},
        {&streamingScene, "host pixel buffers bound", HostTarget::Create(w, h), nullptr},
        {&plainScene, "plain host again", HostTarget::Create(w, h), nullptr}};
    const int first = withPlain ? 0 : 1, last = withPlain ? 2 : 1;
    for (int s = first; s <= last; ++s)
    {
        Side& side = sides[s];
        side.scene->Apply(0, *side.target);
        const std::string label = prefix + side.label;
        CheckedCall(label + ": code 18", problems,
                    [&] {
                        side.instance = Instance::Create(c.module, {0, 0, w, h});
                    });
        if (!side.instance)
            problems->push_back(label + ": code 18 failed");
        else
            CheckedCall(label + ": code 8", problems,
                        [&] { ApplySetting(*side.instance, setting); });
    }
    bool agree = true;
    std::vector<std::string> differences;
    auto allMade = [&]
    {
        for (int s = first; s <= last; ++s)
            if (!sides[s].instance) return false;
        return true;
    };
    for (int f = 0; f < frames && allMade(); ++f)
    {
        std::vector<std::uint8_t> read[3];
        for (int s = first; s <= last; ++s)
        {
            Side& side = sides[s];
            const std::string label = prefix + side.label + ", frame " + std::to_string(f);
            side.scene->Apply(f % 2, *side.target);
            CheckedCall(label + ": code 20", problems, [&] { side.instance->SetTime(f / 30.0); });
            if (!setting.param)
                for (const ParamFacts& p : c.params)
                    CheckedCall(label + ": code 8", problems,
                                [&] { SetDefault(*side.instance, p); });
            if (f == 1)
                CheckedCall(label + ": code 23", problems,
                            [&] {
                                side.instance->Resize({0, 0, w, h});
                            });
            const std::uint64_t answer = CheckedFrame(*side.instance, *side.target, *side.scene,
                                                      f % 2, input, false, label, problems);
            if (answer != kSuccess) problems->push_back(label + ": code 17 answers FF_FAIL");
            if (withPlain) read[s] = side.target->ReadRGBA8();
        }
        if (!withPlain) continue;
        agree = agree && read[0] == read[2];
        const std::string diff = CompareFrames(read[0], read[1], w);
        if (!diff.empty())
            differences.push_back(prefix + "frame " + std::to_string(f) +
                                  " with the host's pixel buffers bound differs from the plain "
                                  "one: " +
                                  diff);
    }
    for (Side& side : sides)
    {
        side.scene->Apply(0, *side.target);
        if (side.instance)
            CheckedCall(prefix + side.label + ": code 19", problems,
                        [&] { side.instance->Deinstantiate(); });
    }
    if (withPlain && agree)
        problems->insert(problems->end(), differences.begin(), differences.end());
    return withPlain && agree;
}

} // namespace

void CheckHostPixelTransfer(CheckContext& c)
{
    std::vector<std::string> problems;
    constexpr std::uint32_t w = 64, h = 48;
    HostScene plainScene, streamingScene;
    HostPixelTransfer transfer;
    streamingScene.SetPixelTransfer(&transfer);
    const std::vector<std::uint8_t> pixels = TestPicture(w, h);
    std::unique_ptr<HostTexture> picture = HostTexture::FromRGBA8(pixels.data(), w, h);

    // When the defaults already show frames that change between identical
    // runs, the options run with the streamed instance alone: its state and
    // errors are all that can be held to.
    const std::vector<SweepSetting> settings = SettingsToSweep(c.params);
    std::vector<std::string> notCompared;
    bool defaultsCompared = true;
    for (std::size_t i = 0; i < settings.size(); ++i)
    {
        c.Progress(long(i), long(settings.size()), "settings");
        const int frames = i == 0 ? c.Scaled(2, 3, 4, 8, 16) : c.Scaled(1, 2, 2, 3, 4);
        const bool compared = CompareUnderTransfer(c, settings[i], frames, defaultsCompared,
                                                   *picture, plainScene, streamingScene, &problems);
        if (!compared) notCompared.push_back(settings[i].label);
        if (i == 0) defaultsCompared = compared;
    }
    if (notCompared.size() == settings.size())
        c.Note("frames not compared: they change between identical runs");
    else if (!notCompared.empty())
    {
        std::string which;
        for (std::size_t i = 0; i < notCompared.size() && i < 4; ++i)
            which += (i ? ", " : "") + notCompared[i];
        if (notCompared.size() > 4) which += ", ...";
        c.Note("frames not compared for " + std::to_string(notCompared.size()) + " of " +
               std::to_string(settings.size()) + " settings (" + which +
               "): they change between identical runs");
    }
    // The checks after this one start from plain defaults.
    HostPixelTransfer::Clear();
    Report(c, problems);
}

} // namespace ffglvalidate
