/*
 * Times two host-facing paths of the effect registered in this binary, under Google Benchmark:
 * reading its parameter table through the entry points, and creating instances while an earlier
 * instance keeps its compiled program. The module wraps the in-process PlugMain and log callback,
 * so no library is loaded. Only the instantiation benchmark needs a GL context.
 */
#include "framework/Effect.h"
#include "framework/ParamOption.h"
#include "framework/ParamRange.h"
#include "host/PlugMain.h"
#include "host/PluginDescription.h"
#include "tools/host/EglContext.h"
#include "tools/host/HostGL.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{

// Thirty parameters of mixed kinds, about what an effect of this family has.
class BenchEffect : public ffglqs::Effect
{
public:
    BenchEffect()
    {
        // Each pass adds one parameter of each kind, so the table is ten triples in the order
        // range, option, plain, and index n % 3 gives the kind.
        for (int i = 0; i < 10; ++i)
        {
            AddParam(ffglqs::ParamRange::Create("Range_" + std::to_string(i), 0.5f, {0.0f, 10.0f}));
            AddParam(ffglqs::ParamOption::Create("Option_" + std::to_string(i),
                                                 {{"A", 0.0f}, {"B", 1.0f}, {"C", 2.0f}}));
            AddParam(ffglqs::Param::Create("Plain_" + std::to_string(i), 0.25f));
        }
        // Plain_0 is the plain parameter added in the first pass above.
        SetFragmentShader("void main() { fragColor = texture(inputTexture, i_uv) * Plain_0; }\n");
    }
};

PluginRegistration<BenchEffect> registration({"BNCH", "Bench Effect", "", "", 1, 0});

std::unique_ptr<standin::Module> Module()
{
    return standin::Module::FromEntryPoints(&nuvhost::PlugMain, &nuvhost::StoreLogCallback);
}

void BM_ReadParameterTable(benchmark::State& state)
{
    auto module = Module();
    for (auto _ : state)
    {
        // A failed count read gives zero, leaving the loop timing only the count call.
        const std::uint32_t count = module->ParamCount().value_or(0);
        for (std::uint32_t n = 0; n < count; ++n)
        {
            benchmark::DoNotOptimize(module->ParamName(n));
            benchmark::DoNotOptimize(module->ParamType(n));
            benchmark::DoNotOptimize(module->ParamDefault(n));
            benchmark::DoNotOptimize(module->Range(n));
        }
    }
}
BENCHMARK(BM_ReadParameterTable);

void BM_InstantiateWithSharedProgram(benchmark::State& state)
{
    std::string error;
    // The context lives until the function returns, so every timed instance is created on it.
    auto context = standin::EglContext::Create({}, &error);
    if (!context || !standin::LoadHostGL(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    auto module = Module();
    // Holds the program so every timed instance finds it in the cache.
    auto first = standin::Instance::Create(*module, {0, 0, 1920, 1080});
    if (!first)
    {
        state.SkipWithError("instantiation failed");
        return;
    }
    for (auto _ : state)
    {
        auto instance = standin::Instance::Create(*module, {0, 0, 1920, 1080});
        benchmark::DoNotOptimize(instance);
    }
}
BENCHMARK(BM_InstantiateWithSharedProgram)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
