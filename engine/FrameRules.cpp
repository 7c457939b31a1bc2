/*
 * Size and timing arithmetic for the frame pipeline. Every function works only from its arguments,
 * except FrameStep, which also updates the caller's lastTime, and BarClock, which keeps its bar
 * count and last phase between calls. RenderScale picks a scale, ScaledRenderSize applies it to
 * the output, and PrePassSize sizes the pre-pass from that RenderSize.
 */
#include "engine/FrameRules.h"

#include <algorithm>
#include <cmath>

namespace nuvfx
{

int Nearest(double x)
{
    return static_cast<int>(std::lround(x));
}

Size FieldGrid(int viewportW, int viewportH, int maxRows)
{
    const double w = std::max(1, viewportW);
    const double h = std::max(1, viewportH);
    maxRows = std::max(16, maxRows);
    const double rows = h * kFieldColumns / w;
    // With a 1920 x 1080 viewport, rows = 1080 * 480 / 1920 = 270, so the grid is 480 x 270.
    if (rows <= maxRows) return {kFieldColumns, std::max(16, Nearest(rows))};
    // With a 100 x 10000 viewport, rows would be 48000, so the grid becomes round(16384 * 100 /
    // 10000) = 164 columns by 16384 rows.
    return {std::clamp(Nearest(maxRows * w / h), 1, kFieldColumns), maxRows};
}

TablesLayout FoldTables(Size table, int maxSide)
{
    maxSide = std::max(1, maxSide);
    table.width = std::max(1, table.width);
    table.height = std::clamp(table.height, 1, maxSide);
    const int bandColumns = std::min(kTablesBandColumns, maxSide);
    // The band count is the table's width in bands, rounded up, limited by how many bands of
    // table.height rows fit in maxSide. A 10000 x 100 table needs 3 bands (163 would fit), giving
    // a 4096 x 300 texture.
    const int bands = std::min((table.width + bandColumns - 1) / bandColumns,
                               std::max(1, maxSide / table.height));
    // Columns beyond the bands that fit are dropped from the reported table.
    table.width = std::min(table.width, bands * bandColumns);
    return {{std::min(table.width, bandColumns), table.height * bands}, table};
}

float RenderScale(std::optional<float> renderScaleParam, int outW, int outH)
{
    if (renderScaleParam)
    {
        // The option is rounded, so 1.4 means 1. Values that round to anything other than 1, 2 or
        // 3 fall through to the automatic rule.
        switch (Nearest(*renderScaleParam))
        {
        case 1:
            return 1.0f;
        case 2:
            return 0.75f;
        case 3:
            return 0.5f;
        default:
            break;
        }
    }
    const double pixels = static_cast<double>(outW) * static_cast<double>(outH);
    if (pixels > 1.0)
    {
        const double s = std::sqrt(8294400.0 / pixels);
        // Below 0.92 only: 7680 x 4320 gives sqrt(0.25) = 0.5, but 4096 x 2160 gives about 0.968,
        // so it stays at 1.
        if (s < 0.92) return static_cast<float>(s);
    }
    return 1.0f;
}

RenderSize ScaledRenderSize(int outW, int outH, float s)
{
    RenderSize r;
    // The height is kept before the 16-pixel floor so PrePassSize can tell a genuinely small
    // render.
    r.rawHeight = Nearest(static_cast<double>(outH) * s);
    r.width = std::max(16, Nearest(static_cast<double>(outW) * s));
    r.height = std::max(16, r.rawHeight);
    return r;
}

namespace
{

// Shrinks w x h so that it holds at most `cap` texels, keeping the aspect.
void CapTexels(int& w, int& h, double cap)
{
    const double ratio = static_cast<double>(w) * static_cast<double>(h) / cap;
    if (ratio > 1.0)
    {
        const double k = 1.0 / std::sqrt(ratio);
        // Truncation keeps the product within the cap unless the 8-texel floor raises a side.
        w = std::max(8, static_cast<int>(w * k));
        h = std::max(8, static_cast<int>(h * k));
    }
}

} // namespace

Size PrePassSize(float scale, double budget, const RenderSize& render)
{
    double p = scale;
    if (render.rawHeight <= 720)
    {
        // A render of up to 720 rows gets a pre-pass at least as large as the render itself.
        if (p < 1.0) p = 1.0;
    }
    else if (render.height * p < 720.0)
    {
        // A 2160-row render at scale 0.25 would get 540 rows, so p becomes 1/3, which gives 720
        // rows.
        p = 720.0 / render.height;
    }
    Size s{std::max(8, Nearest(p * render.width)), std::max(8, Nearest(p * render.height))};
    CapTexels(s.width, s.height, std::max(4096.0, budget));
    return s;
}

Size CappedServiceSize(int outW, int outH, float scale)
{
    Size s{std::max(8, Nearest(static_cast<double>(outW) * scale)),
           std::max(8, Nearest(static_cast<double>(outH) * scale))};
    CapTexels(s.width, s.height, kHistoryTexelCap);
    return s;
}

double FrameStep(double t, double& lastTime)
{
    double dt = 1.0 / 60.0;
    // The step falls back to 1/60 s on the first frame or when the clock has not advanced. A 0.5 s
    // gap is clamped to 1/15 s.
    if (!(lastTime < 0.0) && lastTime < t) dt = std::clamp(t - lastTime, 1.0 / 240.0, 1.0 / 15.0);
    lastTime = t;
    return dt;
}

double PerFramePersistence(double per60, double dt)
{
    // With per60 = 0.9 and dt = 1/30, the result is 0.81, so the decay per second does not depend
    // on frame rate.
    return std::pow(per60, 60.0 * dt);
}

float BarClock::Advance(float phase)
{
    // A phase falling from 0.95 to 0.02 counts one bar. A small backward jitter does not.
    if (phase < lastPhase - 0.5f) count += 1.0f;
    lastPhase = phase;
    return count + phase;
}

} // namespace nuvfx
