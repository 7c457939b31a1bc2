#pragma once
// The preview's measurements: the module's frame call on the CPU and on the
// GPU (a timer query, read a frame late so that nothing waits for it), the
// window's frame rate, and the --bench figures.
//
// Thread: the window's GL thread, its context current for the query calls
// (CreateQueries, StartGpuTimer, EndFrame, ReleaseQueries, PrintBench).
// FrameStats owns its two query objects: made and deleted in that context.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ffglpreview
{

constexpr size_t kGraphLength = 120;

struct FrameStats
{
    using Clock = std::chrono::steady_clock;

    // The graphs: a ring of the last kGraphLength frames, next the oldest.
    std::array<float, kGraphLength> cpuMs{}, gpuMs{}, frameMs{};
    size_t next = 0;
    double fps = 0.0;
    float lastGpuMs = 0.0f, lastCpuMs = 0.0f;

    void CreateQueries();
    void ReleaseQueries();
    // Just before the module's frame: takes the last timed frame's GPU time if
    // it is ready, and starts timing this one unless its query is still
    // pending. Answers whether this frame is timed.
    bool StartGpuTimer();
    // Just after the module's frame: ends the timer that StartGpuTimer
    // started (timing: its answer) and adds the frame with its CPU time.
    void EndFrame(bool timing, float cpuMs);

private:
    void Push(float cpu);

    Clock::time_point last_ = Clock::now();
    uint32_t queries_[2] = {0, 0};
    bool queryUsed_[2] = {false, false};
    long queryFrame_ = 0;
};

// --bench: each frame's whole loop and the module's frame within it.
struct BenchTimes
{
    std::vector<double> loopMs, moduleMs;
};

// Prints the medians after the warm-up frames on standard output.
void PrintBench(const BenchTimes& bench, int renderW, int renderH);

} // namespace ffglpreview
