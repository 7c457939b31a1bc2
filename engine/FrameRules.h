#pragma once
// The frame pipeline's size and timing rules as plain functions: no GL, no
// state beyond what the caller passes in. The pipeline calls them once per
// frame; tests check them as tables.

#include <optional>

namespace nuvfx
{

struct Size
{
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// Rounded to the nearest integer, halves away from zero.
int Nearest(double x);

// The person, motion and physics fields: 480 columns, rows matched to the
// instance viewport's aspect, at least 16. Viewport sides below 1 count as 1.
// A viewport so tall that the rows would pass `maxRows` (what the driver's
// largest texture leaves for the fields' targets) gets `maxRows` rows and
// fewer columns, the cells still square.
inline constexpr int kFieldColumns = 480;
inline constexpr int kGLMaxTextureSizeAtLeast = 16384; // every GL 4.1 driver offers this
Size FieldGrid(int viewportW, int viewportH, int maxRows = kGLMaxTextureSizeAtLeast);

// The tables pass's texture for a table of `table` size (columns x rows, as
// the effect asks): one texture as wide as the table up to
// kTablesBandColumns; a wider table is folded into bands of that many
// columns stacked upwards, as many as a texture of `maxSide` texels holds
// (columns past them read the last column). Sides below 1 count as 1.
inline constexpr int kTablesBandColumns = 4096;
struct TablesLayout
{
    Size texture;
    Size table; // what the texture holds, unfolded
    bool operator==(const TablesLayout&) const = default;
};
TablesLayout FoldTables(Size table, int maxSide = kGLMaxTextureSizeAtLeast);

// Render scale from the `Render_Scale` option (absent: automatic). Automatic
// keeps outputs up to the pixel count of 3840 x 2160 at full size and renders
// larger ones at that pixel count.
float RenderScale(std::optional<float> renderScaleParam, int outW, int outH);

struct RenderSize
{
    int width = 16;
    int height = 16;
    int rawHeight = 0; // nearest(h * s) before the 16-pixel minimum; the pre-pass rule uses it
};
RenderSize ScaledRenderSize(int outW, int outH, float s);

// Generic inertia low-passes once per frame when the render is this large.
inline constexpr long long kLargeOutputPixels = 4000000;

// Pre-pass size for a render of `render`: small renders get a full-size
// pre-pass, larger ones keep at least 720 rows, and the texel count is capped
// by the budget (never below 4096).
Size PrePassSize(float scale, double budget, const RenderSize& render);

// Memory and past-frame targets: a fraction of the output, at least 8 per
// side, capped at the pixel count of 1920 x 1080.
inline constexpr double kHistoryTexelCap = 2073600.0;
Size CappedServiceSize(int outW, int outH, float scale);

// Frame step from the host clock. `lastTime` < 0 means "no previous frame".
// Updates lastTime to t and answers dt in seconds.
double FrameStep(double t, double& lastTime);

// Per-60-Hz-frame persistence raised to the frame's length.
double PerFramePersistence(double per60, double dt);

// Counts bars from the host's bar phase: a drop by more than half a bar is a
// wrap. Answers bar count + phase (the shader's beat clock).
struct BarClock
{
    float count = 0.0f;
    float lastPhase = 0.0f;
    float Advance(float phase);
    float Peek(float phase) const { return count + phase; }
};

} // namespace nuvfx
