#pragma once
// Two opt-in diagnostics of the frame pipeline.
//
// The performance log: when the instance's perf switch is on (FX_PERF,
// framework/Diagnostics.h) or a file
// "perf_on" sits in a brand folder, each instance appends one line every five
// seconds to "perf.log" in that folder (with only the variable, the first
// brand folder, made when it is missing; a log that still cannot be written
// is said once through the host's log): its output size, render scale, frame rate, and the average
// and worst CPU and GPU time of its frames. GPU time comes from timestamp
// queries in four slots read without waiting, so the CPU never stalls on
// them. Off, it costs a clock read per frame and a file check every three
// seconds; no query is made.
//
// Pass times: with the instance's pass-times switch on (FX_PASS_TIMES), the GPU time
// of the pipeline's ten stages, averaged over the frames of a 30-frame
// window of all instances of one context in which each ran, goes to the
// standard error stream; a stage that ran in none of them is left out of the
// line. It waits for every query at the end of each frame: a diagnostic mode
// for a separate run, not for a show.
//
// Caller: the frame pipeline, on the host's render thread with the
// instance's GL context current. The log's queries belong to the instance
// and are deleted in Release (unless a ForgetGLScope says the context is
// gone). The pass-time queries belong to the context record
// (gl/ContextRecord.h) they were made under, one set per context, and go
// with that record.

#include <GL/glew.h>

#include <string>

namespace nuvfx
{

class PerfLog
{
public:
    // The instance's perf switch; before the first frame.
    void SetVariable(bool on) { variable_ = on; }
    // At the start of Render, after the output viewport is saved.
    void FrameBegin();
    // At the end of a successful Render: output size and render scale.
    void FrameEnd(int outW, int outH, float scale);
    // GL tear-down: deletes the queries; the switch and the stats stay.
    void Release();

    bool On() const { return on_; }
    const std::string& Folder() const { return folder_; }
    bool QueriesMade() const { return queriesMade_; }

private:
    void CheckSwitch(double now);
    void ResetWindow(double now);
    void WriteLine(double now, int outW, int outH, float scale);

    static constexpr int kSlots = 4;
    bool variable_ = false;
    bool byVariable_ = false; // on through the switch alone: the folder is made
    bool on_ = false;
    std::string folder_;
    double nextCheck_ = 0.0;
    bool queriesMade_ = false;
    GLuint start_[kSlots] = {};
    GLuint end_[kSlots] = {};
    bool pending_[kSlots] = {};
    int slot_ = 0;
    double nextWrite_ = 0.0, windowStart_ = 0.0, frameStart_ = 0.0;
    int cpuCount_ = 0;
    double cpuTotal_ = 0.0, cpuMax_ = 0.0;
    int gpuCount_ = 0;
    double gpuTotal_ = 0.0, gpuMax_ = 0.0;
};

// The pipeline's timed stages, in the order the pass-times line prints them
// (the tables pass runs between the pre-pass and the state pass, the person
// matte first of all).
enum class Stage : int
{
    Stabilise,
    Fields,
    History,
    Pre,
    State,
    Main,
    Blit,
    Debris,
    Tables,
    Matte,
    Count
};

// Pass times, one set per context. PassMark(stage) as the stage starts, only
// when it runs; PassTimesFlush at the end of each frame. Called only by a
// pipeline whose pass-times switch is on.
void PassMark(Stage stage);
void PassTimesFlush();

// Seconds on the monotonic clock the diagnostics use.
double PerfClockSeconds();
// Tests put a clock of their own in its place (nullptr puts the monotonic
// clock back), so the log's three- and five-second windows pass at once.
// Render thread only, while no frame is running.
void SetPerfClockForTests(double (*clock)());

} // namespace nuvfx
