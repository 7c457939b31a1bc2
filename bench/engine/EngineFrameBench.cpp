// What a frame of the look costs, next to a plain copy effect measured in the
// same run, all driven through plugMain by the stand-in host on this
// machine's GL (llvmpipe without a GPU). Reports; asserts nothing.
//
//   bench_engine [--frames N] [--sizes 640x360,1280x720] [--before DIR] [--cpu-only]
//
// Per size, one row per configuration: the full look, the look with each of
// its layers off in turn, every layer off (the engine alone, and the engine
// benchmark effect), debris on, the look and the engine alone with "Mask
// Source" Person (auto) (their difference is the person matte's cost) and
// the copy, each as the median ms of a frame
// (glFinish inside the timed region) and as that median over the copy's;
// then the same as CPU time of the whole process (the rasteriser's threads
// included), which other work on a shared machine disturbs far less than
// the wall clock.
// --before DIR adds the same rows for the NuvBrindlecast.so and
// nuv_bench_engine_fx.so found in DIR (an older build), so two builds are
// compared side by side in one run on one machine.
//
// Then the CPU cost of one plugMain(17) at 1920 x 1080 on the calling
// thread (CLOCK_THREAD_CPUTIME_ID: the GPU's threads excluded; the GPU is
// drained before each call), next to the copy's: what the copy costs is
// almost all driver and host. The driver's share comes from running those
// frames again in a child process on Mesa's no-op driver (GALLIUM_NOOP=1):
// what is left there is the module, framework, host and GL front end.
// --cpu-only skips the per-size rows and the first-frame figures, which come
// first: instantiation plus the first frame of the look at the first size
// (wall and CPU), while none of its programs is cached yet.
//
// With FX_PASS_TIMES set in the environment the engine prints its stage
// times every 30 frames on the standard error stream ("matte" is the person
// matte's).

#include "tools/host/EglContext.h"
#include "tools/host/HostGL.h"
#include "tools/host/Instance.h"
#include "tools/host/Module.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

std::unique_ptr<standin::HostTexture> Person(uint32_t w, uint32_t h, double shift)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const float d =
                std::hypot(float(x) - w * float(0.5 + shift), y - h * 0.5f) / (h * 0.35f);
            const float a = std::fmin(1.0f, std::fmax(0.0f, (1.0f - d) * 6.0f));
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(200 * a);
            p[1] = uint8_t(150 * a * (x % 64) / 64.0f);
            p[2] = uint8_t(90 * a);
            p[3] = uint8_t(255 * a);
        }
    return standin::HostTexture::FromRGBA8(px.data(), w, h);
}

using Settings = std::vector<std::pair<const char*, float>>;

void SetByName(const standin::Module& m, const standin::Instance& inst, const char* name,
               float value)
{
    const uint32_t count = m.ParamCount().value_or(0);
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* n = m.ParamName(i);
        if (n && std::strcmp(n, name) == 0) inst.SetParam(i, value);
    }
}

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU time of every thread of the process: the rasteriser's threads
// included, so a frame's work counts whatever else the machine is running.
double ProcessCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    if (v.empty()) return -1.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A moving input: a few pictures of the person at different places, cycled,
// so stabilisation, motion and physics have work to do as on stage.
struct Inputs
{
    std::vector<std::unique_ptr<standin::HostTexture>> frames;
    Inputs(uint32_t w, uint32_t h)
    {
        for (int i = 0; i < 8; ++i) frames.push_back(Person(w, h, 0.06 * std::sin(i * 0.785)));
    }
};

struct Timing
{
    double wallMs = -1.0;
    double cpuMs = -1.0;     // the calling thread, without the GPU's work
    double processMs = -1.0; // every thread, the GPU's work included
};

// Median wall time (GPU included) and median calling-thread CPU time (GPU
// drained before each call) of `frames` frames after three warm-up frames.
Timing Measure(const standin::Module& m, const Settings& settings, uint32_t w, uint32_t h,
               const Inputs& in, int frames, bool cpuOnly = false)
{
    auto inst = standin::Instance::Create(m, {0, 0, w, h});
    auto target = standin::HostTarget::Create(w, h);
    if (!inst || !target) return {};
    for (const auto& [name, value] : settings) SetByName(m, *inst, name, value);
    std::vector<double> wall, cpu, process;
    double t = 0.0;
    for (int i = 0; i < frames + 3; ++i)
    {
        inst->SetTime(t += 1.0 / 60.0);
        const standin::HostTexture* input = in.frames[size_t(i) % in.frames.size()].get();
        glFinish();
        const auto t0 = std::chrono::steady_clock::now();
        const double p0 = ProcessCpuMs();
        const double c0 = ThreadCpuMs();
        const bool ok = standin::ProcessFrame(*inst, *target, {input}) == standin::kSuccess;
        const double c1 = ThreadCpuMs();
        if (!cpuOnly) glFinish();
        const auto t1 = std::chrono::steady_clock::now();
        const double p1 = ProcessCpuMs();
        if (!ok) return {};
        if (i < 3) continue;
        wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        cpu.push_back(c1 - c0);
        process.push_back(p1 - p0);
    }
    glFinish();
    return {Median(wall), Median(cpu), Median(process)};
}

// Wall and whole-process CPU time of creating an instance and drawing its
// first frame, GPU work waited for: what a host pays when a VJ drops the
// effect on a clip. Only meaningful for the first instance of a module in
// the context, before its programs are cached.
Timing FirstFrame(const standin::Module& m, uint32_t w, uint32_t h, const Inputs& in)
{
    auto target = standin::HostTarget::Create(w, h);
    if (!target) return {};
    glFinish();
    const auto t0 = std::chrono::steady_clock::now();
    const double p0 = ProcessCpuMs();
    auto inst = standin::Instance::Create(m, {0, 0, w, h});
    if (!inst) return {};
    inst->SetTime(1.0 / 60.0);
    const bool ok =
        standin::ProcessFrame(*inst, *target, {in.frames[0].get()}) == standin::kSuccess;
    glFinish();
    const auto t1 = std::chrono::steady_clock::now();
    const double p1 = ProcessCpuMs();
    if (!ok) return {};
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), -1.0, p1 - p0};
}

struct Config
{
    const char* label;
    Settings settings;
    bool engineBench = false; // the engine benchmark effect instead of the product
};

const Settings kAllLayersOff = {
    {"Cursors", 0.0f}, {"Windows", 0.0f}, {"Drag", 0.0f}, {"Blocks", 0.0f}};

const Settings kAllLayersOffPersonAuto = {
    {"Cursors", 0.0f}, {"Windows", 0.0f}, {"Drag", 0.0f}, {"Blocks", 0.0f}, {"Mask_Source", 2.0f}};

// The person matte's rows: the look and the engine alone with "Person (auto)";
// the matte's own cost is the engine's difference with and without it.
constexpr const char* kEngineAlone = "engine alone (every layer off)";
constexpr const char* kEngineAlonePerson = "engine alone, Person (auto)";

const Config kConfigs[] = {
    {"look, defaults", {}},
    {"look, Person (auto)", {{"Mask_Source", 2.0f}}},
    {"look, cursors off", {{"Cursors", 0.0f}}},
    {"look, windows off", {{"Windows", 0.0f}}},
    {"look, drag and blocks off", {{"Drag", 0.0f}, {"Blocks", 0.0f}}},
    {kEngineAlone, kAllLayersOff},
    {kEngineAlonePerson, kAllLayersOffPersonAuto},
    {"engine bench effect", {}, true},
    {"look, debris on (Auto)", {{"Material", 1.0f}, {"Debris", 0.35f}}},
};

struct Modules
{
    std::unique_ptr<standin::Module> product, engine;
};

std::unique_ptr<standin::Module> Load(const std::string& path)
{
    std::string error;
    auto m = standin::Module::Load(path, &error);
    if (!m)
    {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return nullptr;
    }
    m->Initialise();
    return m;
}

// The figures a no-op child reports back on its last line.
constexpr const char* kNoOpTag = "noop-look-ms";

// Runs this benchmark's CPU part again in a child process with GALLIUM_NOOP=1
// added to the environment (no shell: the folder goes through as it is),
// shows its output and reads back its look figures (now, before; negative
// when absent). False when the child could not run.
bool RunNoOpChild(const std::string& beforeDir, double& nowMs, double& beforeMs)
{
    std::vector<std::string> args = {"/proc/self/exe", "--cpu-only", "--frames", "200"};
    if (!beforeDir.empty())
    {
        args.push_back("--before");
        args.push_back(beforeDir);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = {"GALLIUM_NOOP=1"};
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2] = {-1, -1};
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (spawned == 0)
    {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    }
    close(out[0]);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;

    nowMs = beforeMs = -1.0;
    const size_t tag = text.rfind(kNoOpTag);
    if (tag != std::string::npos)
    {
        std::sscanf(text.c_str() + tag + std::strlen(kNoOpTag), " %lf %lf", &nowMs, &beforeMs);
        text.erase(tag);
    }
    std::fputs(text.c_str(), stdout);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 5;
    std::vector<std::pair<uint32_t, uint32_t>> sizes = {{640, 360}, {1280, 720}};
    std::string beforeDir;
    bool cpuOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--cpu-only")
            cpuOnly = true;
        else if (a == "--frames" && i + 1 < argc)
            frames = std::max(1, std::atoi(argv[++i]));
        else if (a == "--before" && i + 1 < argc)
            beforeDir = argv[++i];
        else if (a == "--sizes" && i + 1 < argc)
        {
            sizes.clear();
            std::string list = argv[++i];
            size_t pos = 0;
            while (pos < list.size())
            {
                const size_t end = std::min(list.find(',', pos), list.size());
                unsigned w = 0, h = 0;
                if (std::sscanf(list.substr(pos, end - pos).c_str(), "%ux%u", &w, &h) == 2)
                    sizes.push_back({w, h});
                pos = end + 1;
            }
        }
        else
        {
            std::fprintf(stderr,
                         "usage: %s [--frames N] [--sizes WxH,...] [--before DIR] [--cpu-only]\n",
                         argv[0]);
            return 2;
        }
    }

    std::string error;
    auto context = standin::EglContext::Create({}, &error);
    if (!context || !standin::LoadHostGL(&error))
    {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        return 1;
    }
    Modules now{Load(NUV_PRODUCT_FX), Load(NUV_BENCH_FX)};
    auto copy = Load(NUV_COPY_FX);
    if (!now.product || !now.engine || !copy) return 1;
    Modules before;
    if (!beforeDir.empty())
    {
        before.product = Load(beforeDir + "/NuvBrindlecast.so");
        before.engine = Load(beforeDir + "/nuv_bench_engine_fx.so");
        if (!before.product || !before.engine) return 1;
    }

    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool noOp = std::getenv("GALLIUM_NOOP") != nullptr;
    if (cpuOnly && noOp)
        std::printf("\nThe same frames on Mesa's no-op driver (GALLIUM_NOOP=1, %s): every draw,\n"
                    "clear and wait does nothing; what is left is the module, the framework,\n"
                    "the host and the GL front end.\n",
                    renderer ? renderer : "?");
    else
        std::printf("bench_engine on %s, median of %d frames after 3 warm-up\n",
                    renderer ? renderer : "an unknown renderer", frames);
    if (!cpuOnly && !sizes.empty())
    {
        // First, while no instance of either build has cached a program.
        const auto [w, h] = sizes.front();
        const Inputs in(w, h);
        std::printf("\nInstantiation plus the first frame, %ux%u      wall ms   CPU ms\n", w, h);
        for (const Modules* set : {&before, &now})
        {
            if (!set->product) continue;
            const Timing t = FirstFrame(*set->product, w, h, in);
            std::printf("  %-40s %9.1f %8.1f\n",
                        beforeDir.empty() ? "look"
                        : set == &before  ? "look [before]"
                                          : "look [now]",
                        t.wallMs, t.processMs);
        }
    }
    if (cpuOnly) sizes.clear();
    for (const auto& [w, h] : sizes)
    {
        const Inputs in(w, h);
        // The copy is cheap and noisy: more frames, measured before and after.
        const Timing copyA = Measure(*copy, {}, w, h, in, 30);
        std::vector<std::pair<std::string, Timing>> rows;
        for (const Config& c : kConfigs)
        {
            for (const Modules* set : {&before, &now})
            {
                const standin::Module* m = c.engineBench ? set->engine.get() : set->product.get();
                if (!m) continue;
                std::string label = c.label;
                if (!beforeDir.empty()) label += set == &before ? " [before]" : " [now]";
                rows.push_back({label, Measure(*m, c.settings, w, h, in, frames)});
                std::fflush(stdout);
            }
        }
        const Timing copyB = Measure(*copy, {}, w, h, in, 30);
        const double copyMs = 0.5 * (copyA.wallMs + copyB.wallMs);
        const double copyCpu = 0.5 * (copyA.processMs + copyB.processMs);
        std::printf(
            "\n%ux%u                                   ms/frame   x copy   CPU ms   x copy\n", w,
            h);
        for (const auto& [label, t] : rows)
            std::printf("  %-40s %9.1f %8.1f %8.1f %8.1f\n", label.c_str(), t.wallMs,
                        t.wallMs / copyMs, t.processMs, t.processMs / copyCpu);
        std::printf("  %-40s %9.2f %8.1f %8.2f %8.1f\n", "copy", copyMs, 1.0, copyCpu, 1.0);
        {
            const Timing* without = nullptr;
            const Timing* with = nullptr;
            for (const auto& [label, t] : rows)
            {
                if (label == kEngineAlone) without = &t;
                if (label == kEngineAlonePerson) with = &t;
            }
            if (without && with)
                std::printf("  %-40s %9.1f %8.1f %8.1f %8.1f\n", "person matte (the difference)",
                            with->wallMs - without->wallMs,
                            (with->wallMs - without->wallMs) / copyMs,
                            with->processMs - without->processMs,
                            (with->processMs - without->processMs) / copyCpu);
        }
        if (!beforeDir.empty())
        {
            std::printf("  before / now, wall:");
            for (size_t i = 0; i + 1 < rows.size(); i += 2)
                std::printf(" %.2f", rows[i].second.wallMs / rows[i + 1].second.wallMs);
            std::printf("\n  before / now, CPU: ");
            for (size_t i = 0; i + 1 < rows.size(); i += 2)
                std::printf(" %.2f", rows[i].second.processMs / rows[i + 1].second.processMs);
            std::printf("  (in the order of the rows)\n");
        }
    }

    // CPU of the frame call on this thread at 1920 x 1080.
    double lookNow = -1.0, lookBefore = -1.0;
    {
        const uint32_t w = 1920, h = 1080;
        const Inputs in(w, h);
        const int n = std::max(frames, 10);
        const double copyCpu = Measure(*copy, {}, w, h, in, n).cpuMs;
        std::printf("\nplugMain(17) CPU on the calling thread, 1920x1080 (median of %d)\n", n);
        auto line = [&](const char* label, const standin::Module* m)
        {
            if (!m) return -1.0;
            const double ms = Measure(*m, {}, w, h, in, n).cpuMs;
            std::printf("  %-40s %7.3f ms  (%.3f ms more than the copy)\n", label, ms,
                        ms - copyCpu);
            return ms;
        };
        lookBefore = line("look [before]", before.product.get());
        lookNow = line(beforeDir.empty() ? "look" : "look [now]", now.product.get());
        std::printf("  %-40s %7.3f ms  (framework, host and driver for one draw)\n", "copy",
                    copyCpu);
    }

    // The driver's share: the same frames once more in a child process whose
    // Gallium driver is Mesa's no-op wrapper (GALLIUM_NOOP=1: every draw,
    // clear, flush and wait does nothing, while Mesa's GL front end still
    // checks and records every call). What is left is the module, the
    // framework, the stand-in host and the GL front end; the difference to
    // the figures above is llvmpipe's own work on the calling thread.
    if (noOp)
    {
        std::printf("%s %.6f %.6f\n", kNoOpTag, lookNow, lookBefore);
    }
    else
    {
        std::fflush(stdout);
        double noOpNow = -1.0, noOpBefore = -1.0;
        if (!RunNoOpChild(beforeDir, noOpNow, noOpBefore))
            std::printf("  (the no-op driver run failed: no driver share)\n");
        auto share = [](const char* label, double ms, double noOpMs)
        {
            if (ms <= 0.0 || noOpMs < 0.0) return;
            std::printf("  %-40s %5.1f %% of %.3f ms is the driver's (%.3f ms without it)\n", label,
                        100.0 * std::max(0.0, ms - noOpMs) / ms, ms, noOpMs);
        };
        std::printf("\nThe driver's share of the look's frame call, 1920x1080:\n");
        share("look [before]", lookBefore, noOpBefore);
        share(beforeDir.empty() ? "look" : "look [now]", lookNow, noOpNow);
    }

    for (auto* m : {now.product.get(), now.engine.get(), copy.get(), before.product.get(),
                    before.engine.get()})
        if (m) m->Deinitialise();
    return 0;
}
