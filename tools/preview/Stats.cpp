/*
 * Times the module's frame with two GL timer queries taken in turn, so one can be read back while
 * the other runs. StartGpuTimer chooses a query by the low bit of the frame counter and EndFrame
 * ends it and advances the counter, so each pair must wrap one module frame. Push then writes the
 * CPU, GPU and whole-frame times into the graph rings. PrintBench reduces the --bench series to
 * medians.
 */
#include "tools/preview/Stats.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace ffglpreview
{

void FrameStats::CreateQueries()
{
    glGenQueries(2, queries_);
}

void FrameStats::ReleaseQueries()
{
    glDeleteQueries(2, queries_);
}

bool FrameStats::StartGpuTimer()
{
    // q alternates 0, 1, 0, ... as queryFrame_ counts frames.
    const int q = int(queryFrame_ & 1);
    // Last frame's GPU time: read only once it is there, so nothing waits.
    const int other = q ^ 1;
    if (queryUsed_[other])
    {
        GLint available = 0;
        glGetQueryObjectiv(queries_[other], GL_QUERY_RESULT_AVAILABLE, &available);
        if (available)
        {
            GLuint64 ns = 0;
            glGetQueryObjectui64v(queries_[other], GL_QUERY_RESULT, &ns);
            lastGpuMs = float(double(ns) / 1e6);
            queryUsed_[other] = false;
        }
    }
    // When this frame's query still holds an unread result from two frames back, the frame goes
    // untimed rather than reusing a pending query, and lastGpuMs keeps its older value.
    const bool timing = !queryUsed_[q];
    if (timing) glBeginQuery(GL_TIME_ELAPSED, queries_[q]);
    return timing;
}

void FrameStats::EndFrame(bool timing, float cpu)
{
    if (timing)
    {
        glEndQuery(GL_TIME_ELAPSED);
        // Marked only when it was begun, so the next StartGpuTimer reads this one back as its
        // other query.
        queryUsed_[queryFrame_ & 1] = true;
    }
    ++queryFrame_;
    Push(cpu);
}

void FrameStats::Push(float cpu)
{
    const auto now = Clock::now();
    const float frame = std::chrono::duration<float, std::milli>(now - last_).count();
    last_ = now;
    // The first frame takes the raw rate; later frames blend 10 % of the new one in: at 30 fps, a
    // 20 ms frame gives 27 + 5 = 32. The 0.01 ms floor keeps a zero interval from dividing by
    // zero.
    fps = fps <= 0 ? 1000.0 / std::max(0.01f, frame)
                   : fps * 0.9 + 0.1 * 1000.0 / std::max(0.01f, frame);
    cpuMs[next] = lastCpuMs = cpu;
    frameMs[next] = frame;
    // The GPU time recorded is the latest one read back, which belongs to an earlier frame.
    gpuMs[next] = lastGpuMs;
    next = (next + 1) % kGraphLength;
}

namespace
{

double Median(std::vector<double> v, size_t skip)
{
    // skip drops the warm-up frames; with no more frames than that, the median is 0.
    if (v.size() <= skip) return 0.0;
    v.erase(v.begin(), v.begin() + long(skip));
    std::sort(v.begin(), v.end());
    // With an even count this takes the upper middle value: of four values, index 2.
    return v[v.size() / 2];
}

} // namespace

void PrintBench(const BenchTimes& bench, int renderW, int renderH)
{
    // The first frames build programs and fill caches: not the steady loop.
    const size_t frames = std::min(bench.loopMs.size(), bench.moduleMs.size());
    // Ten warm-up frames, or half the run when it is shorter than 20: 12 frames give 6.
    const size_t warmup = std::min<size_t>(10, frames / 2);
    // The preview's own work is told frame by frame (loop minus the module's
    // frame inside it), so a slow moment of a shared machine counts once.
    std::vector<double> own;
    for (size_t i = 0; i < frames; ++i) own.push_back(bench.loopMs[i] - bench.moduleMs[i]);
    const double loop = Median(bench.loopMs, warmup);
    const double module = Median(bench.moduleMs, warmup);
    const double added = Median(own, warmup);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("preview bench %dx%d, %zu frames after %zu warm-up, on %s\n", renderW, renderH,
                frames - warmup, warmup, renderer ? renderer : "an unknown renderer");
    std::printf("  module frame      median %8.2f ms\n", module);
    std::printf("  preview loop      median %8.2f ms\n", loop);
    std::printf("  preview's own work median %7.2f ms\n", added);
    // With no module time measured, the percentage is left out rather than divided by zero.
    if (module > 0)
        std::printf("  the preview adds %.1f %% to the module's frame\n", 100.0 * added / module);
}

} // namespace ffglpreview
