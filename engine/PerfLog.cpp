#include "engine/PerfLog.h"

#include "gl/ContextRecord.h"
#include "host/FFGL.h"
#include "host/HostLog.h"
#include "host/PluginDescription.h"
#include "platform/BrandFolders.h"
#include "platform/FileAccess.h"
#include "platform/FileStamp.h"
#include "platform/LocalTime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <memory>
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
    std::string marked; // the first brand folder holding "perf_on", or empty
    std::string first;  // the first brand folder, or empty when there is none
    double nextScan = 0.0;
    bool told = false; // the one line about a log that cannot be written
};
SharedSwitch gSwitch;

// Called with gSwitch.lock held.
void ScanSwitch(double now)
{
    gSwitch.nextScan = now + 3.0;
    gSwitch.marked.clear();
    const std::vector<std::string> folders = platform::BrandFolders();
    for (const std::string& f : folders)
    {
        if (platform::FileStamp(f + "perf_on") != 0)
        {
            gSwitch.marked = f;
            break;
        }
    }
    gSwitch.first = folders.empty() ? std::string() : folders.front();
}

// Called when perf.log cannot be opened. Asked for through the switch alone
// (byVariable), the log is wanted: the brand folder is made. Either way the
// user hears once where it would go.
std::FILE* OpenLogFailed(const std::string& folder, bool byVariable)
{
    if (byVariable && platform::MakeFolders(folder))
        if (std::FILE* f = platform::OpenFile(folder + "perf.log", "ab")) return f;
    bool tell = false;
    {
        std::lock_guard<std::mutex> hold(gSwitch.lock);
        tell = !gSwitch.told;
        gSwitch.told = true;
    }
    if (tell) nuvhost::LogToHost("the performance log cannot be written to " + folder + "perf.log");
    return nullptr;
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
    bool nowhere = false;
    {
        std::lock_guard<std::mutex> hold(gSwitch.lock);
        // A clock that went back far would otherwise hold the scan off for good.
        if (now >= gSwitch.nextScan || gSwitch.nextScan > now + 10.0) ScanSwitch(now);
        byVariable_ = variable_ && gSwitch.marked.empty();
        folder_ = byVariable_ ? gSwitch.first : gSwitch.marked;
        enabled = variable_ || !gSwitch.marked.empty();
        // Said once, after the lock is released: the host's log function is
        // not called under a lock.
        nowhere = byVariable_ && folder_.empty() && !gSwitch.told;
        if (nowhere) gSwitch.told = true;
    }
    if (nowhere)
        nuvhost::LogToHost("FX_PERF is set, but there is no documents folder to write perf.log in");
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
    if (folder_.empty()) return; // no documents folder: said once by the scan
    std::FILE* f = platform::OpenFile(folder_ + "perf.log", "ab");
    if (!f) f = OpenLogFailed(folder_, byVariable_);
    if (!f) return; // no permission loses this line only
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
    if (queriesMade_ && ffglex::GLDeletesAllowed())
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

// One set of queries per context record: a query object is never shared
// between contexts, and a host may draw in several.
constexpr int kStages = static_cast<int>(Stage::Count);
const char* const kStageNames[kStages] = {"stab", "fields", "hist",   "pre",    "state",
                                          "main", "blit",   "debris", "tables", "matte"};

struct PassTimes
{
    std::shared_ptr<ffglex::ContextRecord> record;
    GLuint queries[kStages] = {};
    bool begun[kStages] = {};
    int open = -1;
    double ms[kStages] = {};
    int ran[kStages] = {}; // frames of the window in which the stage ran
    int frames = 0;
};

struct PassTimesTable
{
    std::mutex lock;
    std::list<PassTimes> sets; // a list: callers keep a pointer for one call
};

PassTimesTable& Table()
{
    static PassTimesTable* table = new PassTimesTable; // outlives late tear-downs
    return *table;
}

// The record's tear-down: its queries go with it.
void DropPassTimes(ffglex::ContextRecord& record, bool deleteGL)
{
    PassTimesTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    for (auto it = table.sets.begin(); it != table.sets.end();)
    {
        if (it->record.get() != &record)
        {
            ++it;
            continue;
        }
        if (deleteGL) glDeleteQueries(kStages, it->queries);
        it = table.sets.erase(it);
    }
}

// The set of the current context, made on first use; null without a context.
// Only that context's thread uses the set it answers.
PassTimes* CurrentPassTimes()
{
    static const bool hooked = (ffglex::ContextRecord::AddTeardownHook(&DropPassTimes), true);
    (void)hooked;
    std::shared_ptr<ffglex::ContextRecord> record = ffglex::ContextRecord::Current();
    if (!record) return nullptr;
    PassTimesTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    for (PassTimes& set : table.sets)
        if (set.record == record) return &set;
    PassTimes& made = table.sets.emplace_back();
    made.record = std::move(record);
    glGenQueries(kStages, made.queries);
    return &made;
}

} // namespace

void PassMark(Stage stage)
{
    const int k = static_cast<int>(stage);
    if (k < 0 || k >= kStages) return;
    PassTimes* set = CurrentPassTimes();
    if (!set) return;
    if (set->open >= 0) glEndQuery(GL_TIME_ELAPSED);
    glBeginQuery(GL_TIME_ELAPSED, set->queries[k]);
    set->begun[k] = true;
    set->open = k;
}

void PassTimesFlush()
{
    PassTimes* set = CurrentPassTimes();
    if (!set) return;
    if (set->open >= 0) glEndQuery(GL_TIME_ELAPSED);
    set->open = -1;
    for (int k = 0; k < kStages; ++k)
    {
        if (!set->begun[k]) continue;
        GLuint64 ns = 0;
        glGetQueryObjectui64v(set->queries[k], GL_QUERY_RESULT, &ns);
        set->ms[k] += double(ns) / 1e6;
        ++set->ran[k];
        set->begun[k] = false;
    }
    if (++set->frames % 30 != 0) return;
    // A stage the frames skipped (the blit with nothing to stretch, debris
    // switched off) is left out rather than shown with another stage's time.
    char line[256] = "passes ms:";
    for (int k = 0; k < kStages; ++k)
    {
        if (set->ran[k] == 0) continue;
        const std::size_t used = std::strlen(line);
        std::snprintf(line + used, sizeof(line) - used, " %s %.3f", kStageNames[k],
                      set->ms[k] / set->ran[k]);
    }
    std::fprintf(stderr, "%s\n", line);
    std::fill(set->ms, set->ms + kStages, 0.0);
    std::fill(set->ran, set->ran + kStages, 0);
}

} // namespace nuvfx
