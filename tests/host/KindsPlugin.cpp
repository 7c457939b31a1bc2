// A test module with one parameter of every kind, built into its own FFGL
// module so the tests drive it exactly as a host would.
//
// Its fragment shader writes uniforms into the first output pixels (see
// kProbeShader) and the host's picture everywhere else, so uniform uploads
// are observed on the GPU. When NUV_TEST_JOURNAL names a file, the lifecycle
// calls are appended to it, one word a line. NUV_TEST_FAIL makes one step
// fail: "defaults-throw" (setting a numeric parameter throws), "init-throw"
// (Init throws after the program and quad are made), "init-fail" (Init
// answers FF_FAIL), "deinit-throw" (DeInitGL throws after releasing),
// "construct-throw" (the constructor throws, so no prototype can be made),
// "slow-query" (the short name takes 200 ms to answer, journalled as
// "query-begin" and "query-end", so a test can de-initialise meanwhile).

#include "framework/Effect.h"
#include "framework/ParamBool.h"
#include "framework/ParamEvent.h"
#include "framework/ParamFFT.h"
#include "framework/ParamFile.h"
#include "framework/ParamOption.h"
#include "framework/ParamRange.h"
#include "framework/ParamText.h"
#include "framework/ParamTrigger.h"
#include "host/PluginDescription.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace
{

using namespace ffglqs;

void Journal(const char* word)
{
    const char* path = std::getenv("NUV_TEST_JOURNAL");
    if (!path) return;
    if (FILE* file = std::fopen(path, "a"))
    {
        std::fprintf(file, "%s\n", word);
        std::fclose(file);
    }
}

bool Failing(const char* step)
{
    const char* fail = std::getenv("NUV_TEST_FAIL");
    return fail && std::strcmp(fail, step) == 0;
}

// Pixel 0: Tint; 1: Glow; 2: (Enabled, Pulse, Fire, 1); 3: (frame / 255,
// Amount, Size / 1000, 1); 4: (Mode / 5, Count / 10, Title, 1); from 8 on:
// the input picture.
const char* kProbeShader = R"GLSL(
void main()
{
    int x = int(gl_FragCoord.x);
    if (int(gl_FragCoord.y) == 0 && x < 8)
    {
        if (x == 0) fragColor = vec4(Tint, 1.0);
        else if (x == 1) fragColor = Glow;
        else if (x == 2) fragColor = vec4(Enabled ? 1.0 : 0.0, Pulse ? 1.0 : 0.0, Fire ? 1.0 : 0.0, 1.0);
        else if (x == 3) fragColor = vec4(float(frame) / 255.0, Amount, Size / 1000.0, 1.0);
        else if (x == 4) fragColor = vec4(Mode / 5.0, Count / 10.0, Title, 1.0);
        else fragColor = vec4(0.0);
        return;
    }
    fragColor = texture(inputTexture, i_uv);
}
)GLSL";

class KindsPlugin : public Effect
{
public:
    enum : FFUInt32
    {
        kAmount,
        kBig,
        kSize,
        kCount,
        kMode,
        kTitle,
        kLogo,
        kEnabled,
        kPulse,
        kFire,
        kSpectrum,
        kTint,
        kTintGreen,
        kTintBlue,
        kGlow,
        kGlowSaturation,
        kGlowBrightness,
        kGlowAlpha,
        kRaise,
    };

    KindsPlugin()
    {
        if (Failing("construct-throw")) throw std::runtime_error("cannot construct");
        AddParam(Param::Create("Amount", 0.5f));
        AddParam(Param::Create("Big", 250.0f));
        AddParam(ParamRange::Create("Size", 250.0f, {0.0f, 1000.0f}));
        AddParam(ParamRange::CreateInteger("Count", 3, {0.0f, 10.0f}));
        AddParam(
            ParamOption::Create("Mode", {{"Alpha", 10.0f}, {"Luma", 20.0f}, {"Full", 30.0f}}, 1));
        AddParam(ParamText::Create("Title", "Hello"));
        AddParam(ParamFile::Create("Logo", {"png", "jpg", "gif"}, "logo.png"));
        AddParam(ParamBool::Create("Enabled", true));
        AddParam(ParamEvent::Create("Pulse"));
        AddParam(ParamTrigger::Create("Fire"));
        AddParam(ParamFFT::Create("Spectrum", 16));
        AddRGBColorParam("Tint");
        AddHueColorParam("Glow");
        AddParam(Param::Create("Raise", 0.0f));
        SetParamGroup(kAmount, "Look");
        SetParamGroup(kSize, "Look");
        SetFragmentShader(kProbeShader);
    }
    ~KindsPlugin() override { Journal("destroy"); }

    FFResult SetFloatParameter(FFUInt32 number, float value) override
    {
        // Lets a test make the plug-in raise parameter events.
        if (Failing("defaults-throw")) throw std::runtime_error("no value for you");
        if (number == kRaise && value > 0.5f)
        {
            SetParamDisplayName(kAmount, "Amount Now", true);
            SetParamVisibility(kSize, false, true);
            RaiseParamEvents(kMode, FF_EVENT_FLAG_ELEMENTS);
        }
        return Effect::SetFloatParameter(number, value);
    }
    const char* GetShortName() override
    {
        if (!Failing("slow-query")) return Effect::GetShortName();
        Journal("query-begin");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const char* name = Effect::GetShortName();
        Journal("query-end");
        return name;
    }
    FFResult Connect() override
    {
        Journal("connect");
        return FF_SUCCESS;
    }
    FFResult Disconnect() override
    {
        Journal("disconnect");
        return FF_SUCCESS;
    }
    FFResult Init() override
    {
        if (Failing("init-throw")) throw std::runtime_error("init went wrong");
        return Failing("init-fail") ? FF_FAIL : FF_SUCCESS;
    }
    FFResult DeInitGL() override
    {
        Journal("deinitgl");
        const FFResult result = Effect::DeInitGL();
        if (Failing("deinit-throw")) throw std::runtime_error("deinit went wrong");
        return result;
    }
};

PluginRegistration<KindsPlugin> registration({"TK1", "Test Kinds", "", "", 3, 2});

} // namespace
