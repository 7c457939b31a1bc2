#pragma once
// A one-line progress bar on standard error for long renders. Drawn only when
// enabled (the caller enables it when stderr is a terminal), at most ten
// times a second, and erased when the render ends so it never mixes with
// what follows.

#include <chrono>
#include <string>

namespace ffglrender
{

class ProgressBar
{
public:
    ProgressBar(long total, bool enabled, int columns);
    void Update(long done);
    void Finish(); // erases the bar

    // The text of the bar for done of total frames after elapsed seconds,
    // fitted into columns. Exposed for tests.
    static std::string Format(long done, long total, double elapsed, int columns);

private:
    long total_;
    bool enabled_;
    int columns_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

} // namespace ffglrender
