// Checks that push values and calls at the module the way a live show does:
// hostile parameter automation every frame, and seeded random sequences of
// well-formed calls in any order.

#include "tools/glprobe/GLCensus.h"
#include "tools/validate/HostFrame.h"
#include "tools/validate/Validator.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ffglvalidate
{
namespace
{

using namespace standin;

// %g gives the short form, such as 1e-40 for the subnormal, and nan or inf for those values.
std::string Describe(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string Describe(const std::string& text)
{
    // Long texts, such as the 4096-byte one, are reported by their length only.
    if (text.size() > 24) return "a text of " + std::to_string(text.size()) + " bytes";
    std::string shown = "\"";
    for (unsigned char ch : text)
    {
        // Printable ASCII shows as it is and any other byte as \xHH, so a newline inside a text
        // appears as \x0A.
        if (ch >= 0x20 && ch < 0x7F)
            shown += char(ch);
        else
        {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\x%02X", ch);
            shown += escape;
        }
    }
    return shown + "\"";
}

// Values no host should send and every host will: the module must survive
// them and keep its output valid.
float HostileNumber(std::mt19937_64& rng, const ParamFacts& p)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Besides NaN, the infinities, the float extremes, a subnormal and negative zero, the table
    // holds the parameter's own bounds, an element index three past the end, -1 and 2.7.
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            inf,
                            -inf,
                            1e30f,
                            -1e30f,
                            1e-40f, // subnormal
                            -0.0f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            p.minimum,
                            p.maximum,
                            float(p.elementCount) + 3.0f,
                            -1.0f,
                            2.7f};
    // Indexes 0 to 27 for the 14 values: the first half picks from the table, the second half an
    // in-range value.
    std::uniform_int_distribution<int> pick(0, 2 * int(std::size(values)) - 1);
    const int i = pick(rng);
    if (i < int(std::size(values))) return values[i];
    // Half the time an ordinary value, so the module also gets to render.
    std::uniform_real_distribution<float> inRange(p.minimum, p.maximum);
    // With a non-finite bound no uniform draw is possible, so 0.5 is used instead.
    return std::isfinite(p.minimum) && std::isfinite(p.maximum) ? inRange(rng) : 0.5f;
}

std::string HostileText(std::mt19937_64& rng)
{
    static const std::string texts[] = {
        "",
        std::string(4096, 'W'),
        "\xFF\xFE\xC3\x28 \xE2\x82 \xF0\x9F\x98",
        "line one|line two\nline three\r\nfour\rfive||",
        "{time} {date} %s %n %% {",
        "/nonexistent/folder/logo.png",
        "file:///nonexistent/logo.png",
        "/",
        "/tmp",
        "/dev/zero",
        "file:///dev/zero",
        "/dev/null",
        "C:\\Windows\\Fonts\\arial.ttf",
        "\t \t",
    };
    // The upper bound is inclusive, giving 15 outcomes: each of the 14 table texts, or random
    // bytes with odds of 1 in 15.
    std::uniform_int_distribution<int> pick(0, int(std::size(texts)));
    const int i = pick(rng);
    if (i < int(std::size(texts))) return texts[i];
    // Random bytes, no zero.
    std::uniform_int_distribution<int> length(1, 300), byte(1, 255);
    // Bytes run from 1 to 255, so c_str ends exactly at the text's own end.
    std::string text(std::size_t(length(rng)), ' ');
    for (char& ch : text) ch = char(byte(rng));
    return text;
}

// Reads back what the module now answers for a parameter: its value or text
// and its display text. A bad pointer shows as a crash or a sanitizer report.
void ReadBack(const Instance& instance, const ParamFacts& p, std::vector<std::string>* problems,
              const std::string& label)
{
    // Text answers are scanned up to 1 MiB for their terminating zero; reaching that cap means
    // none was found.
    if (IsTextType(p.type))
    {
        const char* text = instance.GetParamText(p.number);
        if (text && ::strnlen(text, 1 << 20) == (1u << 20))
            problems->push_back(label + ": code 9 answers a text without an end");
    }
    else
    {
        // The numeric value is only fetched, so that a fault inside the call shows up.
        instance.GetParamRaw(p.number);
    }
    const std::uint64_t display = instance.DisplayRaw(p.number);
    const char* displayText = TextFromResult(display);
    // A display answer that is neither kFail, nor 0, nor a text TextFromResult accepts is reported
    // with its raw number.
    if (display != kFail && display != 0 && !displayText)
        problems->push_back(label + ": code 7 answers " + std::to_string(display) +
                            ", not the address of a text");
    else if (displayText && ::strnlen(displayText, 1 << 20) == (1u << 20))
        problems->push_back(label + ": code 7 answers a text without an end");
}

// Drains the pending parameter events: count, then collect; a second count
// must then be 0.
void DrainEvents(const Instance& instance, std::uint32_t rows, std::vector<std::string>* problems,
                 const std::string& label)
{
    std::uint32_t pending = 0;
    // The first call passes no buffer and asks only for the count; an answer other than kSuccess
    // is taken to mean the call is unsupported.
    if (instance.ParamEvents(nullptr, 0, &pending) != kSuccess) return; // not supported
    // More pending events than parameters cannot be right, so collection stops there rather than
    // sizing a buffer by that number.
    if (pending > rows)
    {
        problems->push_back(label + ": code 46 reports " + std::to_string(pending) +
                            " pending events for " + std::to_string(rows) + " parameters");
        return;
    }
    std::vector<ParamEventRecord> events;
    // Collected with the count as capacity; each record's number must then be below rows.
    instance.ParamEvents(&events, pending);
    if (events.size() > pending)
        problems->push_back(label + ": code 46 wrote more records than the capacity");
    for (const ParamEventRecord& e : events)
        if (e.number >= rows)
            problems->push_back(label + ": code 46 reports an event for parameter " +
                                std::to_string(e.number) + ", which does not exist");
    std::uint32_t after = 0;
    instance.ParamEvents(nullptr, 0, &after);
    if (after != 0)
        problems->push_back(label + ": " + std::to_string(after) +
                            " events still pending after they were collected");
}

// The value a parameter holds in the automation run.
struct Setting
{
    // false leaves the parameter at its default on FindCulprits' fresh instances.
    bool set = false;
    // Used for number parameters; text holds the value for text parameters, as Apply chooses by
    // type.
    float value = 0.0f;
    std::string text;
};

void Apply(const Instance& instance, const ParamFacts& p, const Setting& s)
{
    if (IsTextType(p.type))
        instance.SetParamText(p.number, s.text.c_str());
    else
        instance.SetParam(p.number, s.value);
}

// After a frame with bad output: the smallest set of parameter values that
// still gives bad output on a fresh instance (everything else at its
// default), found by dropping one value at a time. Answers a short list for
// the report, or an empty text when the frame does not repeat that way (the
// fault then depends on the order of the values).
std::string FindCulprits(CheckContext& c, const std::vector<Setting>& settings,
                         const HostTexture& picture, HostTarget& target, const HostScene& scene)
{
    // Each trial builds a fresh instance of the target's size, applies only the set values in
    // c.params order, and renders up to 3 frames, stopping at the first problem.
    auto fails = [&](const std::vector<Setting>& trial)
    {
        std::unique_ptr<Instance> instance =
            Instance::Create(c.module, {0, 0, target.Width(), target.Height()});
        if (!instance) return false;
        for (const ParamFacts& p : c.params)
            if (trial[p.number].set) Apply(*instance, p, trial[p.number]);
        std::vector<std::string> problems;
        for (int f = 0; f < 3 && problems.empty(); ++f)
        {
            instance->SetTime(f / 60.0);
            FrameInput input;
            input.texture = &picture;
            CheckedFrame(*instance, target, scene, 0, input, true, "", &problems);
        }
        return !problems.empty();
    };
    // Indexed by parameter number, like settings.
    std::vector<Setting> trial = settings;
    // When the full set does not fail again on a fresh instance, there is nothing to shrink.
    if (!fails(trial)) return {};
    // One pass drops each set value in turn and keeps it out while the failure remains. Example:
    // with A, B and C set, if dropping A still fails, A stays out; if dropping B makes the frames
    // pass, B is restored; C is then tried the same way.
    for (const ParamFacts& p : c.params)
    {
        if (!trial[p.number].set) continue;
        trial[p.number].set = false;
        if (!fails(trial)) trial[p.number].set = true;
    }
    std::string culprits;
    for (const ParamFacts& p : c.params)
    {
        const Setting& s = trial[p.number];
        if (!s.set) continue;
        if (!culprits.empty()) culprits += ", ";
        culprits +=
            "\"" + p.name + "\" = " + (IsTextType(p.type) ? Describe(s.text) : Describe(s.value));
    }
    return culprits;
}

} // namespace

void CheckAutomation(CheckContext& c)
{
    const int frames = c.Scaled(10, 30, 60, 250, 600);
    std::vector<std::string> problems;
    HostScene scene;
    // A small 80x45 target keeps each frame cheap; the test picture is uploaded once and reused
    // for every frame.
    const std::uint32_t w = 80, h = 45;
    const std::vector<std::uint8_t> pixels = TestPicture(w, h);
    std::unique_ptr<HostTexture> picture = HostTexture::FromRGBA8(pixels.data(), w, h);
    std::unique_ptr<HostTarget> target = HostTarget::Create(w, h, true);
    std::unique_ptr<Instance> instance = Instance::Create(c.module, {0, 0, w, h});
    if (!instance)
    {
        c.Fail("code 18 failed");
        return;
    }
    const std::uint32_t rows = static_cast<std::uint32_t>(c.params.size());
    // One Setting per parameter number, kept across frames, so it holds the last value sent to
    // each parameter.
    std::vector<Setting> settings(rows);
    // Draws 0 to 3; a 0 skips the parameter, so about three in four parameters change on each
    // frame.
    std::uniform_int_distribution<int> coin(0, 3);
    int culpritSearches = 0;
    // The run stops early once 20 problems have gathered.
    for (int f = 0; f < frames && problems.size() < 20; ++f)
    {
        c.Progress(f, frames, "frames");
        for (const ParamFacts& p : c.params)
        {
            // Most parameters change every frame; some keep their value so
            // the module also sees steady state.
            if (coin(c.rng) == 0) continue;
            Setting& s = settings[p.number];
            s.set = true;
            std::string label = "frame " + std::to_string(f) + ", \"" + p.name + "\" = ";
            if (IsTextType(p.type))
            {
                s.text = HostileText(c.rng);
                label += Describe(s.text);
            }
            else
            {
                s.value = HostileNumber(c.rng, p);
                label += Describe(s.value);
            }
            Apply(*instance, p, s);
            // Each value is read back at once, so a bad answer is labelled with the value that was
            // just set.
            ReadBack(*instance, p, &problems, label);
        }
        // Element values of the instance's own table (code 37), where it has any.
        for (const ParamFacts& p : c.params)
            if (p.type == kTypeBuffer && p.elementCount > 0)
                instance->SetElementValue(p.number, std::uint32_t(c.rng() % p.elementCount),
                                          HostileNumber(c.rng, p));
        // Events are drained after every change of values and before the frame renders.
        DrainEvents(*instance, rows, &problems, "frame " + std::to_string(f));

        instance->SetTime(f / 60.0);
        FrameInput input;
        input.texture = picture.get();
        const std::string label = "frame " + std::to_string(f);
        const std::size_t before = problems.size();
        const std::uint64_t answer =
            CheckedFrame(*instance, *target, scene, f % 2, input, true, label, &problems);
        if (answer != kSuccess) problems.push_back(label + ": code 17 answers FF_FAIL");
        // Only the first bad frame gets a culprit search, because each search creates a fresh
        // instance per set value plus one.
        if (problems.size() > before && culpritSearches < 1)
        {
            ++culpritSearches;
            // settings holds the latest value of every parameter set so far, not only this frame's
            // changes.
            const std::string culprits = FindCulprits(c, settings, *picture, *target, scene);
            problems.push_back(
                label + ": " +
                (culprits.empty()
                     ? std::string("the values alone do not repeat it on a "
                                   "fresh instance")
                     : "these values alone repeat it on a fresh instance: " + culprits));
        }
    }

    // Back to the defaults: the module must render normally again.
    for (const ParamFacts& p : c.params)
    {
        if (IsTextType(p.type))
            instance->SetParamText(p.number, p.defaultText.c_str());
        else
            instance->SetParam(p.number, p.defaultValue);
    }
    FrameInput input;
    input.texture = picture.get();
    if (CheckedFrame(*instance, *target, scene, 0, input, true, "back at the defaults",
                     &problems) != kSuccess)
        problems.push_back("back at the defaults: code 17 answers FF_FAIL");
    instance->Deinstantiate();
    // Each collected problem becomes its own failure, reported after the instance is gone.
    for (const std::string& problem : problems) c.Fail(problem);
}

void CheckRandomSequences(CheckContext& c)
{
    const int sequences = c.Scaled(1, 2, 3, 6, 8);
    const int steps = c.Scaled(60, 120, 160, 400, 600);
    // Three slots, each empty or holding one instance, so calls on several instances interleave.
    constexpr int kSlots = 3;
    const std::uint32_t w = 64, h = 64;
    std::vector<std::string> problems;
    HostScene scene;
    const std::vector<std::uint8_t> pixels = TestPicture(w, h);
    std::unique_ptr<HostTexture> picture = HostTexture::FromRGBA8(pixels.data(), w, h);
    std::unique_ptr<HostTarget> target = HostTarget::Create(w, h, true);
    const std::uint32_t rows = static_cast<std::uint32_t>(c.params.size());

    // Warm the module's process-wide caches before counting objects.
    if (std::unique_ptr<Instance> warm = Instance::Create(c.module, {0, 0, w, h}))
    {
        FrameInput input;
        input.texture = picture.get();
        CheckedFrame(*warm, *target, scene, 0, input, false, "warm-up", &problems);
    }
    // Taken after the warm-up instance has gone out of scope; it is compared with a new census at
    // the end.
    const glprobe::GLCensus before = glprobe::GLCensus::Take();

    for (int s = 0; s < sequences && problems.size() < 20; ++s)
    {
        std::unique_ptr<Instance> slots[kSlots];
        bool connected[kSlots] = {};
        double clock[kSlots] = {};
        // Each step picks a slot, an operation from 0 to 19 and, when there are parameters, one
        // parameter.
        for (int step = 0; step < steps && problems.size() < 20; ++step)
        {
            c.Progress(long(s) * steps + step, long(sequences) * steps, "steps");
            const int slot = int(c.rng() % kSlots);
            Instance* instance = slots[slot].get();
            const int op = int(c.rng() % 20);
            const std::string label = "sequence " + std::to_string(s) + ", step " +
                                      std::to_string(step) + ", slot " + std::to_string(slot) +
                                      ", operation " + std::to_string(op);
            const ParamFacts* param = rows ? &c.params[std::size_t(c.rng() % rows)] : nullptr;
            // For an empty slot, operations 0 to 11 (12 in 20) create an instance; the rest go to
            // the module with no instance.
            if (!instance)
            {
                // Calls for an instance that is not there: answered with a
                // failure, and nothing else happens.
                if (op < 12)
                {
                    // Viewport sides run from 8 to 64 pixels.
                    ViewportRecord viewport{0, 0, std::uint32_t(8 + c.rng() % 57),
                                            std::uint32_t(8 + c.rng() % 57)};
                    CheckedCall(label + ": code 18", &problems,
                                [&] { slots[slot] = Instance::Create(c.module, viewport); });
                    if (!slots[slot]) problems.push_back(label + ": code 18 failed");
                    // A new instance starts with its clock at 0.
                    connected[slot] = false;
                    clock[slot] = 0;
                }
                else if (param)
                {
                    SetParameterRecord record{param->number, ResultFromFloat(0.5f)};
                    if (c.module.CallWith(kSetParameter, &record, 0) != kFail)
                        problems.push_back(label + ": code 8 without an instance does not fail");
                    double t = 1.0;
                    if (c.module.CallWith(kSetTime, &t, 0) != kFail)
                        problems.push_back(label + ": code 20 without an instance does not fail");
                }
                continue;
            }
            switch (op)
            {
            case 0:
            case 1:
            case 2:
            case 3:
            {
                // Each frame advances that slot's clock by a 60th of a second.
                clock[slot] += 1.0 / 60.0;
                instance->SetTime(clock[slot]);
                FrameInput input;
                input.texture = picture.get();
                if (CheckedFrame(*instance, *target, scene, int(c.rng() % 2), input, op == 0,
                                 label + ": code 17", &problems) != kSuccess)
                    problems.push_back(label + ": code 17 answers FF_FAIL");
                connected[slot] = true;
                break;
            }
            case 4:
                if (param)
                {
                    if (IsTextType(param->type))
                        instance->SetParamText(param->number, HostileText(c.rng).c_str());
                    else
                    {
                        // Number parameters get an in-range value here, unlike in CheckAutomation.
                        std::uniform_real_distribution<float> v(param->minimum, param->maximum);
                        instance->SetParam(param->number, v(c.rng));
                    }
                }
                break;
            case 5:
                if (instance->Connect() != kSuccess)
                    problems.push_back(label + ": code 21 answers FF_FAIL");
                connected[slot] = true;
                break;
            case 6:
                if (instance->Disconnect() != kSuccess)
                    problems.push_back(label + ": code 22 answers FF_FAIL");
                connected[slot] = false;
                break;
            case 7:
                // The two values run from 60 to 179 and from 0 to 0.99.
                instance->SetBeatInfo(float(60 + c.rng() % 120), float(c.rng() % 100) / 100.0f);
                break;
            case 8:
                instance->SetHostInfo("ffglvalidate", (c.rng() % 2) ? "1.0" : "");
                break;
            case 9:
                instance->SetSampleRate(c.rng() % 2 ? 48000 : 44100);
                break;
            case 10:
            {
                ViewportRecord viewport{0, 0, std::uint32_t(8 + c.rng() % 57),
                                        std::uint32_t(8 + c.rng() % 57)};
                CheckedCall(label + ": code 23", &problems, [&] { instance->Resize(viewport); });
                break;
            }
            case 11:
                DrainEvents(*instance, rows, &problems, label);
                break;
            case 12:
                if (param) ReadBack(*instance, *param, &problems, label);
                break;
            case 13:
                if (param) instance->DisplayName(param->number, std::uint32_t(1 + c.rng() % 8));
                break;
            case 14:
                instance->InputStatus(std::uint32_t(c.rng() % 3));
                instance->EnableCapability(std::uint32_t(c.rng() % 20));
                break;
            case 15:
                if (param && param->elementCount)
                    instance->SetElementValue(
                        param->number, std::uint32_t(c.rng() % (param->elementCount + 1)), 0.25f);
                break;
            case 16:
                // Time may jump back, as when a host loops a clip.
                clock[slot] = double(c.rng() % 100) / 10.0;
                instance->SetTime(clock[slot]);
                break;
            // Operations 17 and 18 destroy the instance, so 2 in 20 steps on a filled slot empty
            // it.
            case 17:
            case 18:
                CheckedCall(label + ": code 19", &problems, [&] { instance->Deinstantiate(); });
                slots[slot].reset();
                break;
            default:
                // Plug-in level questions between instance calls.
                if (param)
                {
                    c.module.ParamName(param->number);
                    c.module.Range(param->number);
                    c.module.ElementCount(param->number, instance->Handle());
                    c.module.ParamVisible(param->number, instance->Handle());
                }
                break;
            }
        }
        // Instances still alive are destroyed, so no instance is left at the end of a sequence.
        for (std::unique_ptr<Instance>& instance : slots)
            if (instance)
                CheckedCall("end of sequence " + std::to_string(s) + ": code 19", &problems,
                            [&] { instance->Deinstantiate(); });
        (void)connected;
    }
    // With no instance left, the module may be initialised and deinitialised.
    if (c.module.Deinitialise() != kSuccess) problems.push_back("code 2 answers FF_FAIL");
    // Deinitialise then Initialise, so the module ends initialised again.
    if (c.module.Initialise() != kSuccess) problems.push_back("code 34 answers FF_FAIL");

    // GL objects counted now beyond the census taken after the warm-up are reported as left
    // behind.
    const std::string growth = glprobe::GLCensus::Take().GrowthSince(before);
    if (!growth.empty()) problems.push_back("the sequences left " + growth + " behind");
    for (const std::string& problem : problems) c.Fail(problem);
}

} // namespace ffglvalidate
