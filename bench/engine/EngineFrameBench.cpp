// Frame cost of an effect on the engine and of the product module
// (NuvBrindlecast) against a plain copy effect, all driven through plugMain by the stand-in host on
// this machine's GL (llvmpipe in CI). Reports; asserts nothing.
//
//  frame/<effect>/<w>x<h>: wall time per frame including the GPU work
//      (glFinish inside the timed region).
//  cpu/<effect>/<w>x<h>: the CPU time of code 17 alone (the CPU column); the
//      GPU is drained with glFinish outside the timed region before each
//      call. On llvmpipe the Time column still holds rendering that the
//      driver does synchronously when a texture drawn this frame is read.

#include "tools/host/EglContext.h"
#include "tools/host/HostGL.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct Loaded
{
    const char* label;
    std::unique_ptr<standin::Module> module;
};

std::unique_ptr<standin::EglContext> gContext;
std::vector<Loaded> gModules;

std::unique_ptr<standin::HostTexture> Person(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const float d = std::hypot(x - w * 0.5f, y - h * 0.5f) / (h * 0.35f);
            const float a = std::fmin(1.0f, std::fmax(0.0f, (1.0f - d) * 6.0f));
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(200 * a);
            p[1] = uint8_t(150 * a * (x % 64) / 64.0f);
            p[2] = uint8_t(90 * a);
            p[3] = uint8_t(255 * a);
        }
    return standin::HostTexture::FromRGBA8(px.data(), w, h);
}

void SetParamByName(const standin::Module& m, const standin::Instance& inst, const char* name,
                    float value)
{
    const uint32_t count = m.ParamCount().value_or(0);
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* n = m.ParamName(i);
        if (n && std::strcmp(n, name) == 0) inst.SetParam(i, value);
    }
}

struct Session
{
    std::unique_ptr<standin::Instance> instance;
    std::unique_ptr<standin::HostTexture> input;
    std::unique_ptr<standin::HostTarget> target;
    double time = 0.0;

    Session(const standin::Module& m, uint32_t w, uint32_t h)
    {
        instance = standin::Instance::Create(m, {0, 0, w, h});
        if (!instance) return;
        // Stabilisation and the motion reveal run every frame, as on stage.
        SetParamByName(m, *instance, "Motion_Mode", 1.0f);
        input = Person(w, h);
        target = standin::HostTarget::Create(w, h);
        for (int i = 0; i < 3; ++i) Frame(); // programs, targets, warm-up
        glFinish();
    }
    bool Frame()
    {
        instance->SetTime(time += 1.0 / 60.0);
        return standin::ProcessFrame(*instance, *target, {input.get()}) == standin::kSuccess;
    }
};

void FrameWall(benchmark::State& state, const standin::Module* m, uint32_t w, uint32_t h)
{
    Session s(*m, w, h);
    if (!s.instance)
    {
        state.SkipWithError("instantiation failed");
        return;
    }
    for (auto _ : state)
    {
        if (!s.Frame()) state.SkipWithError("frame failed");
        glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void FrameCpu(benchmark::State& state, const standin::Module* m, uint32_t w, uint32_t h)
{
    Session s(*m, w, h);
    if (!s.instance)
    {
        state.SkipWithError("instantiation failed");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
        if (!s.Frame()) state.SkipWithError("frame failed");
    }
    glFinish();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string error;
    gContext = standin::EglContext::Create({}, &error);
    if (!gContext || !standin::LoadHostGL(&error))
    {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return 1;
    }
    for (auto [label, path] :
         {std::pair{"engine", NUV_BENCH_FX}, std::pair{"product", NUV_PRODUCT_FX},
          std::pair{"copy", NUV_COPY_FX}})
    {
        auto module = standin::Module::Load(path, &error);
        if (!module)
        {
            std::fprintf(stderr, "%s: %s\n", path, error.c_str());
            return 1;
        }
        module->Initialise();
        gModules.push_back({label, std::move(module)});
    }
    const std::pair<uint32_t, uint32_t> sizes[] = {{1280, 720}, {1920, 1080}};
    for (const auto& [w, h] : sizes)
    {
        for (const Loaded& l : gModules)
        {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            // A software rasteriser takes most of a second per engine frame:
            // a fixed count keeps the run short. The copy effect gets a time.
            const bool engine = std::strcmp(l.label, "copy") != 0;
            auto* wall =
                benchmark::RegisterBenchmark(("frame/" + std::string(l.label) + "/" + size).c_str(),
                                             FrameWall, l.module.get(), w, h);
            wall->Unit(benchmark::kMillisecond)->UseRealTime();
            auto* cpu =
                benchmark::RegisterBenchmark(("cpu/" + std::string(l.label) + "/" + size).c_str(),
                                             FrameCpu, l.module.get(), w, h);
            cpu->Unit(benchmark::kMillisecond);
            if (engine)
            {
                wall->Iterations(8);
                cpu->Iterations(8);
            }
            else
            {
                wall->MinTime(1.0);
                cpu->Iterations(200);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (Loaded& l : gModules) l.module->Deinitialise();
    gModules.clear();
    gContext.reset();
    return 0;
}
