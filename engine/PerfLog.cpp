#include "engine/PerfLog.h"

#include "host/FFGL.h"
#include "host/PluginDescription.h"
#include "platform/BrandFolders.h"
#include "platform/FileAccess.h"
#include "platform/FileStamp.h"
#include "platform/LocalTime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace nuvfx
{

namespace
{
double (*gTestClock)() = nullptr;
} // namespace

double PerfClockSeconds()
{
    if (gTestClock) return gTestClock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SetPerfClockForTests(double (*clock)())
{
    gTestClock = clock;
}

namespace
{

// The switch as the last scan found it; scanned at most every three seconds
// for all instances together. Instances in other GL contexts may render on
// other threads, so every read and write of it holds the lock.
struct SharedSwitch
{
    std::mutex lock;
    std::string folder;
    bool enabled = false;
    double nextScan = 0.0;
};
SharedSwitch gSwitch;

// Called with gSwitch.lock held.
void ScanSwitch(double now)
{
    gSwitch.nextScan = now + 3.0;
    gSwitch.enabled = std::getenv("FX_PERF") != nullptr;
    gSwitch.folder.clear();
    const std::vector<std::string> folders = platform::BrandFolders();
    for (const std::string& f : folders)
    {
        if (platform::FileStamp(f + "perf_on") != 0)
        {
            gSwitch.enabled = true;
            gSwitch.folder = f;
            break;
        }
    }
    if (gSwitch.enabled && gSwitch.folder.empty() && !folders.empty())
        gSwitch.folder = folders.front();
}

std::string PluginName()
{
    const PluginDescription* d = PluginDescription::Registered();
    if (!d) return {};
    const char* name = d->Info()->PluginName;
    return std::string(name, std::find(name, name + 16, '\0'));
}

} // namespace

void PerfLog::CheckSwitch(double now)
{
    nextCheck_ = now + 3.0;
    bool enabled = false;
    {
        std::lock_guard<std::mutex> hold(gSwitch.lock);
        // A clock that went back far would otherwise hold the scan off for good.
        if (now >= gSwitch.nextScan || gSwitch.nextScan > now + 10.0) ScanSwitch(now);
        folder_ = gSwitch.folder;
        enabled = gSwitch.enabled;
    }
    if (!enabled)
    {
        on_ = false;
        return;
    }
    if (!on_) ResetWindow(now);
    on_ = true;
}

void PerfLog::ResetWindow(double now)
{
    nextWrite_ = now + 5.0;
    windowStart_ = now;
    cpuCount_ = gpuCount_ = 0;
    cpuTotal_ = cpuMax_ = gpuTotal_ = gpuMax_ = 0.0;
}

void PerfLog::FrameBegin()
{
    const double now = PerfClockSeconds();
    if (now >= nextCheck_) CheckSwitch(now);
    if (!on_) return;
    frameStart_ = now;
    if (!queriesMade_)
    {
        glGenQueries(kSlots, start_);
        glGenQueries(kSlots, end_);
        std::fill(pending_, pending_ + kSlots, false);
        slot_ = 0;
        queriesMade_ = true;
    }
    for (int i = 0; i < kSlots; ++i)
    {
        if (!pending_[i]) continue;
        GLint available = 0;
        glGetQueryObjectiv(end_[i], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) continue;
        GLuint64 t0 = 0, t1 = 0;
        glGetQueryObjectui64v(start_[i], GL_QUERY_RESULT, &t0);
        glGetQueryObjectui64v(end_[i], GL_QUERY_RESULT, &t1);
        pending_[i] = false;
        if (t1 > t0)
        {
            const double ms = double(t1 - t0) / 1e6;
            ++gpuCount_;
            gpuTotal_ += ms;
            gpuMax_ = std::max(gpuMax_, ms);
        }
    }
    if (!pending_[slot_]) glQueryCounter(start_[slot_], GL_TIMESTAMP);
}

void PerfLog::FrameEnd(int outW, int outH, float scale)
{
    if (!on_) return;
    const double now = PerfClockSeconds();
    if (queriesMade_ && !pending_[slot_])
    {
        glQueryCounter(end_[slot_], GL_TIMESTAMP);
        pending_[slot_] = true;
        slot_ = (slot_ + 1) % kSlots;
    }
    const double ms = (now - frameStart_) * 1000.0;
    ++cpuCount_;
    cpuTotal_ += ms;
    cpuMax_ = std::max(cpuMax_, ms);
    if (now < nextWrite_) return;
    WriteLine(now, outW, outH, scale);
    ResetWindow(now);
}

void PerfLog::WriteLine(double now, int outW, int outH, float scale)
{
    std::FILE* f = platform::OpenFile(folder_ + "perf.log", "ab");
    if (!f) return; // a missing folder or no permission loses this line only
    std::tm local{};
    platform::LocalCalendarTime(local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
    const double fps = cpuCount_ / std::max(0.001, now - windowStart_);
    const double gpuAvg = gpuCount_ > 0 ? gpuTotal_ / gpuCount_ : -1.0;
    const double cpuAvg = cpuTotal_ / std::max(1, cpuCount_);
    std::fprintf(f,
                 "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu "
                 "%5.2f ms (max %5.2f)\n",
                 stamp, PluginName().c_str(), outW, outH, double(scale) * 100.0, fps, gpuAvg,
                 gpuMax_, cpuAvg, cpuMax_);
    std::fclose(f);
}

void PerfLog::Release()
{
    if (queriesMade_)
    {
        glDeleteQueries(kSlots, start_);
        glDeleteQueries(kSlots, end_);
    }
    std::fill(start_, start_ + kSlots, 0u);
    std::fill(end_, end_ + kSlots, 0u);
    std::fill(pending_, pending_ + kSlots, false);
    queriesMade_ = false;
    slot_ = 0;
}

// ------------------------------------------------------------- pass times

namespace
{

struct PassTimes
{
    bool enabled = std::getenv("FX_PASS_TIMES") != nullptr;
    bool made = false;
    GLuint queries[9] = {};
    bool begun[9] = {};
    int open = -1;
    double ms[9] = {};
    int frames = 0;
};
PassTimes gPasses; // read at library load; lives for the process

} // namespace

bool PassTimesEnabled()
{
    return gPasses.enabled;
}

void PassMark(int k)
{
    if (!gPasses.enabled || k < 0 || k > 8) return;
    if (!gPasses.made)
    {
        glGenQueries(9, gPasses.queries);
        gPasses.made = true;
    }
    if (gPasses.open >= 0) glEndQuery(GL_TIME_ELAPSED);
    glBeginQuery(GL_TIME_ELAPSED, gPasses.queries[k]);
    gPasses.begun[k] = true;
    gPasses.open = k;
}

void PassTimesFlush()
{
    if (!gPasses.enabled) return;
    if (gPasses.open >= 0) glEndQuery(GL_TIME_ELAPSED);
    gPasses.open = -1;
    for (int k = 0; k < 9; ++k)
    {
        if (!gPasses.begun[k]) continue;
        GLuint64 ns = 0;
        glGetQueryObjectui64v(gPasses.queries[k], GL_QUERY_RESULT, &ns);
        gPasses.ms[k] += double(ns) / 1e6;
        gPasses.begun[k] = false;
    }
    if (++gPasses.frames % 30 != 0) return;
    const double* m = gPasses.ms;
    std::fprintf(stderr,
                 "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit "
                 "%.3f debris %.3f tables %.3f\n",
                 m[0] / 30, m[1] / 30, m[2] / 30, m[3] / 30, m[4] / 30, m[5] / 30, m[6] / 30,
                 m[7] / 30, m[8] / 30);
    std::fill(gPasses.ms, gPasses.ms + 9, 0.0);
}

} // namespace nuvfx
