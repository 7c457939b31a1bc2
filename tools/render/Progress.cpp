/*
 * Draws and erases a one-line progress bar on stderr. Update throttles redraws and passes the
 * counts to Format, which builds the text, and Finish clears the line. drawn_ records whether
 * there is a line to clear.
 */
#include "tools/render/Progress.h"

#include <algorithm>
#include <cstdio>

namespace ffglrender
{

ProgressBar::ProgressBar(long total, bool enabled, int columns)
    : total_(total), enabled_(enabled), columns_(columns)
{
    // start_ times the whole run, and last_ times the redraw throttle.
    start_ = last_ = std::chrono::steady_clock::now();
}

std::string ProgressBar::Format(long done, long total, double elapsed, int columns)
{
    char tail[96];
    const double fps = elapsed > 0 ? done / elapsed : 0.0;
    if (total > 0)
    {
        // Time left extrapolates the pace so far: 50 of 200 frames in 10 s gives 5.0 fps and 10 *
        // 150 / 50 = 30 s, shown as 0:30.
        const double left = done > 0 ? elapsed * double(total - done) / double(done) : 0.0;
        std::snprintf(tail, sizeof(tail), " %ld/%ld  %.1f fps  %d:%02d left", done, total, fps,
                      int(left) / 60, int(left) % 60);
    }
    else
    {
        std::snprintf(tail, sizeof(tail), " %ld frames  %.1f fps", done, fps);
    }
    std::string line;
    // The bar takes what the tail and the two brackets leave of columns - 1, at most 40. Below 10
    // it is left out and only the tail shows.
    const int barWidth = std::min(40, columns - 1 - int(std::string(tail).size()) - 2);
    if (total > 0 && barWidth >= 10)
    {
        const int filled =
            int(double(barWidth) * std::clamp(double(done) / double(total), 0.0, 1.0));
        line = "[" + std::string(size_t(filled), '#') +
               std::string(size_t(barWidth - filled), '.') + "]";
    }
    line += tail;
    // Never longer than columns - 1, so the last column stays empty.
    if (int(line.size()) > columns - 1) line.resize(size_t(std::max(0, columns - 1)));
    return line;
}

void ProgressBar::Update(long done)
{
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Redrawn at most every 100 ms, except for the first draw and the final frame, which always
    // show.
    if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done != total_) return;
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // The carriage return goes back to the start of the line, and ESC [K erases what a longer
    // earlier line left behind.
    std::fprintf(stderr, "\r%s\x1b[K", Format(done, total_, elapsed, columns_).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Finish()
{
    if (!enabled_ || !drawn_) return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    drawn_ = false;
}

} // namespace ffglrender
