// How well "Person (auto)" keys a person, on frames made here: the bundled
// sample's own cut-out (its alpha thresholded to a crisp edge) laid over
// plain, busy and backlit backgrounds drawn from fixed seeds at 1920 x 1080,
// keyed through the module's own pass (engine/PersonMattePass) on an EGL
// context, its mask read back and compared with the cut's alpha.
//
// Figures per frame (lengths in pixels, per pixel of the cut's outline):
//   band   pixels with 0.1 < mask < 0.9 near the outline, per outline pixel
//   halo   background pixels (outside the cut) with mask >= 0.1
//   eaten  person pixels (inside the cut) with mask < 0.9
//   error  mean distance between the mask's 0.5 outline and the cut's, both
//          ways (each outline's points to the other, averaged)
//   grid   share of the mask outline's bends that lie within half a pixel of
//          the network's cell lines (7.5 px apart at 1080p; an outline that
//          ignores the grid scores about 0.25)
//   IoU    mask >= 0.5 against the cut, for a person a quarter and an eighth
//          of the frame high
//
// Frames of set "tune" chose the parameters; set "held-out" never did.
//
// Run: bench_matte_quality [--plain] [--dump DIR] [--set tune|held-out]
// [--radius N] [--eps E] [--contrast K]. --plain keys with the network's mask
// as it leaves the network (the module before the guided step); --dump writes
// each frame and its mask as PNG; --set measures one set only; --cost times
// the matte at 1280 x 720 instead (see Cost), --pan and --move measure it on
// a slow pan and on a fast-moving cut instead (see Clip); the rest override
// the guided
// step's settings (the module's own by default).

#include "engine/PersonMattePass.h"
#include "gl/ScreenQuad.h"
#include "tests/support/Pictures.h"
#include "tools/render/Image.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kW = 1920, kH = 1080;
constexpr float kCell = 7.5f; // the network's cell at 1080p (1080 / 144)

struct Rgb
{
    float r = 0, g = 0, b = 0;
};

// Rows top first.
struct Frame
{
    std::vector<Rgb> colour = std::vector<Rgb>(size_t(kW) * kH);
    std::vector<float> alpha = std::vector<float>(size_t(kW) * kH, 0.0f);
};

// The sample, premultiplied floats, rows top first.
struct Cut
{
    int w = 0, h = 0;
    std::vector<float> rgba;
};

Cut LoadCut()
{
    std::string error;
    const ffglrender::Image img = ffglrender::LoadImageFile(SAMPLE_PICTURE, &error);
    if (img.Empty())
    {
        std::fprintf(stderr, "%s: %s\n", SAMPLE_PICTURE, error.c_str());
        std::exit(1);
    }
    Cut c{img.width, img.height, std::vector<float>(size_t(img.width) * img.height * 4)};
    for (int i = 0; i < img.width * img.height; ++i)
    {
        const float a = img.rgba[i * 4 + 3] / 255.0f;
        for (int k = 0; k < 3; ++k) c.rgba[i * 4 + k] = img.rgba[i * 4 + k] / 255.0f * a;
        c.rgba[i * 4 + 3] = a;
    }
    return c;
}

// Bilinear read of the premultiplied cut at continuous (u, v) in its pixels.
void SampleCut(const Cut& c, float u, float v, float out[4])
{
    u -= 0.5f;
    v -= 0.5f;
    const int x0 = int(std::floor(u)), y0 = int(std::floor(v));
    const float fx = u - x0, fy = v - y0;
    for (int k = 0; k < 4; ++k) out[k] = 0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
        {
            const int x = std::clamp(x0 + i, 0, c.w - 1), y = std::clamp(y0 + j, 0, c.h - 1);
            const float wgt = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            for (int k = 0; k < 4; ++k) out[k] += wgt * c.rgba[(size_t(y) * c.w + x) * 4 + k];
        }
}

enum class Backdrop
{
    Plain,
    Busy,
    Backlit
};

// The background: plain is a studio wall with a soft gradient; busy is a
// clutter of coloured boxes, discs and stripes; backlit is a dim room with a
// bright light straight behind the person's head (the person darkened).
void DrawBackground(Frame& f, Backdrop kind, unsigned seed, float lightX, float lightY)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u01(0.0f, 1.0f);
    const Rgb base{0.25f + 0.4f * u01(rng), 0.25f + 0.4f * u01(rng), 0.25f + 0.4f * u01(rng)};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            const float g = 0.85f + 0.3f * float(y) / kH;
            f.colour[size_t(y) * kW + x] = {base.r * g, base.g * g, base.b * g};
        }
    if (kind == Backdrop::Busy)
    {
        for (int n = 0; n < 220; ++n)
        {
            const Rgb c{u01(rng), u01(rng), u01(rng)};
            const int cx = int(u01(rng) * kW), cy = int(u01(rng) * kH);
            const int rx = 8 + int(u01(rng) * 110), ry = 8 + int(u01(rng) * 110);
            const bool disc = u01(rng) < 0.4f;
            const float stripe = u01(rng) < 0.3f ? 3.0f + 9.0f * u01(rng) : 0.0f;
            for (int y = std::max(0, cy - ry); y < std::min(kH, cy + ry); ++y)
                for (int x = std::max(0, cx - rx); x < std::min(kW, cx + rx); ++x)
                {
                    const float dx = float(x - cx) / rx, dy = float(y - cy) / ry;
                    if (disc && dx * dx + dy * dy > 1.0f) continue;
                    const float s =
                        stripe > 0 ? 0.6f + 0.4f * std::sin((x + y) * 3.14159f / stripe) : 1.0f;
                    f.colour[size_t(y) * kW + x] = {c.r * s, c.g * s, c.b * s};
                }
        }
    }
    if (kind == Backdrop::Backlit)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                Rgb& p = f.colour[size_t(y) * kW + x];
                const float dx = x - lightX, dy = y - lightY;
                const float glow = std::exp(-(dx * dx + dy * dy) / (2.0f * 380.0f * 380.0f));
                const float dim = 0.35f;
                p = {std::min(1.0f, p.r * dim + 1.1f * glow),
                     std::min(1.0f, p.g * dim + 1.05f * glow),
                     std::min(1.0f, p.b * dim + 0.95f * glow)};
            }
    }
}

// Lays the cut `height` pixels high with its top left at (left, top), its
// alpha thresholded at one half: the frame's alpha is the crisp cut.
void LayCut(Frame& f, const Cut& c, int height, int left, int top, float gain)
{
    const float scale = float(c.h) / height;
    const int width = int(std::lround(c.w / scale));
    for (int y = std::max(0, top); y < std::min(kH, top + height); ++y)
        for (int x = std::max(0, left); x < std::min(kW, left + width); ++x)
        {
            float s[4];
            SampleCut(c, (x - left + 0.5f) * scale, (y - top + 0.5f) * scale, s);
            if (s[3] < 0.5f) continue;
            const size_t i = size_t(y) * kW + x;
            f.colour[i] = {std::min(1.0f, s[0] / s[3] * gain), std::min(1.0f, s[1] / s[3] * gain),
                           std::min(1.0f, s[2] / s[3] * gain)};
            f.alpha[i] = 1.0f;
        }
}

struct Shot
{
    const char* name;
    const char* set;
    Backdrop kind;
    unsigned seed;
    int height, left, top; // the cut's placement
};

// Marching squares on a field at 0.5: ordered outlines, points in pixel
// units with pixel centres on whole numbers, rows top first.
struct Point
{
    float x, y;
};
using Outline = std::vector<Point>;

std::vector<Outline> Outlines(const std::vector<float>& f, int w, int h)
{
    auto at = [&](int x, int y) { return f[size_t(y) * w + x]; };
    // Edge ids: 2 * (y * w + x) the edge to the right of (x, y), + 1 the one below.
    auto cross = [&](int id)
    {
        const int p = id / 2, x = p % w, y = p / w;
        const float a = at(x, y);
        const float b = id % 2 ? at(x, y + 1) : at(x + 1, y);
        float t = (0.5f - a) / (b - a);
        t = std::clamp(t, 0.0f, 1.0f);
        return id % 2 ? Point{float(x), y + t} : Point{x + t, float(y)};
    };
    std::vector<int> link(size_t(w) * h * 2 * 2, -1); // two neighbours per crossed edge
    auto join = [&](int e0, int e1)
    {
        for (int k = 0; k < 2; ++k)
        {
            int* l = &link[size_t(e0) * 2];
            if (l[0] < 0)
            {
                l[0] = e1;
            }
            else
            {
                l[1] = e1;
            }
            std::swap(e0, e1);
        }
    };
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x)
        {
            const bool a = at(x, y) >= 0.5f, b = at(x + 1, y) >= 0.5f, c = at(x + 1, y + 1) >= 0.5f,
                       d = at(x, y + 1) >= 0.5f;
            const int top = 2 * (y * w + x), left = top + 1, right = 2 * (y * w + x + 1) + 1,
                      bottom = 2 * ((y + 1) * w + x);
            std::vector<int> e;
            if (a != b) e.push_back(top);
            if (b != c) e.push_back(right);
            if (c != d) e.push_back(bottom);
            if (d != a) e.push_back(left);
            if (e.size() == 2)
            {
                join(e[0], e[1]);
            }
            else if (e.size() == 4)
            {
                // Saddle: the centre's value decides which corners connect.
                const bool centre =
                    (at(x, y) + at(x + 1, y) + at(x + 1, y + 1) + at(x, y + 1)) * 0.25f >= 0.5f;
                if (centre == a)
                {
                    join(top, right);
                    join(bottom, left);
                }
                else
                {
                    join(top, left);
                    join(right, bottom);
                }
            }
        }
    std::vector<Outline> out;
    std::vector<char> seen(link.size() / 2, 0);
    auto walk = [&](int start, Outline& o)
    {
        int prev = -1, cur = start;
        while (cur >= 0 && !seen[cur])
        {
            seen[cur] = 1;
            o.push_back(cross(cur));
            const int* l = &link[size_t(cur) * 2];
            const int next = l[0] != prev ? l[0] : l[1];
            prev = cur;
            cur = next;
        }
    };
    // Open outlines (ending at the frame's border) first, from an end.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t id = 0; id < seen.size(); ++id)
        {
            const int* l = &link[id * 2];
            if (seen[id] || l[0] < 0) continue;
            if (pass == 0 && l[1] >= 0) continue;
            Outline o;
            walk(int(id), o);
            if (o.size() > 1) out.push_back(std::move(o));
        }
    return out;
}

float Length(const std::vector<Outline>& outlines)
{
    double len = 0;
    for (const Outline& o : outlines)
        for (size_t i = 1; i < o.size(); ++i)
            len += std::hypot(o[i].x - o[i - 1].x, o[i].y - o[i - 1].y);
    return float(len);
}

// Bends: points where the outline turns by more than 20 degrees between the
// 3 px before and the 3 px after, the sharpest within 2 px.
// Answers (bends, bends on the network's cell lines).
std::pair<int, int> Bends(const std::vector<Outline>& outlines)
{
    int bends = 0, onGrid = 0;
    for (const Outline& o : outlines)
    {
        const int n = int(o.size());
        if (n < 12) continue;
        std::vector<float> arc(n, 0.0f), turn(n, 0.0f);
        for (int i = 1; i < n; ++i)
            arc[i] = arc[i - 1] + std::hypot(o[i].x - o[i - 1].x, o[i].y - o[i - 1].y);
        int j = 0, k = 0;
        for (int i = 0; i < n; ++i)
        {
            while (j < i && arc[i] - arc[j + 1] >= 3.0f) ++j;
            while (k < n - 1 && arc[k] - arc[i] < 3.0f) ++k;
            if (arc[i] - arc[j] < 3.0f || arc[k] - arc[i] < 3.0f) continue;
            const float ax = o[i].x - o[j].x, ay = o[i].y - o[j].y;
            const float bx = o[k].x - o[i].x, by = o[k].y - o[i].y;
            const float c = (ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by));
            turn[i] = std::acos(std::clamp(c, -1.0f, 1.0f));
        }
        const float minTurn = 20.0f * 3.14159265f / 180.0f;
        for (int i = 0; i < n; ++i)
        {
            if (turn[i] < minTurn) continue;
            bool peak = true;
            for (int m = i - 1; m >= 0 && arc[i] - arc[m] <= 2.0f && peak; --m)
                peak = turn[m] <= turn[i];
            for (int m = i + 1; m < n && arc[m] - arc[i] <= 2.0f && peak; ++m)
                peak = turn[m] < turn[i];
            if (!peak) continue;
            ++bends;
            // Cell lines: the network's texel centres, where its bilinear
            // mask changes slope; continuous coordinates are pixel + 0.5.
            auto off = [](float p)
            {
                const float r = p + 0.5f - 0.5f * kCell;
                return std::fabs(r - std::round(r / kCell) * kCell);
            };
            if (std::min(off(o[i].x), off(o[i].y)) <= 0.5f) ++onGrid;
        }
    }
    return {bends, onGrid};
}

// Mean distance from each point of `from` to the nearest point of `to`.
float MeanDistance(const std::vector<Outline>& from, const std::vector<Outline>& to, int w = kW,
                   int h = kH)
{
    // Points of `to` bucketed in 32-px cells; a search widens ring by ring.
    constexpr int kB = 32;
    const int bw = (w + kB - 1) / kB, bh = (h + kB - 1) / kB;
    std::vector<std::vector<Point>> buckets(size_t(bw) * bh);
    for (const Outline& o : to)
        for (const Point& p : o)
            buckets[size_t(std::clamp(int(p.y) / kB, 0, bh - 1)) * bw +
                    std::clamp(int(p.x) / kB, 0, bw - 1)]
                .push_back(p);
    double sum = 0;
    size_t count = 0;
    for (const Outline& o : from)
        for (const Point& p : o)
        {
            const int cx = std::clamp(int(p.x) / kB, 0, bw - 1),
                      cy = std::clamp(int(p.y) / kB, 0, bh - 1);
            float best = 1e30f;
            for (int ring = 0; ring < std::max(bw, bh); ++ring)
            {
                for (int y = cy - ring; y <= cy + ring; ++y)
                    for (int x = cx - ring; x <= cx + ring; ++x)
                    {
                        if (x < 0 || y < 0 || x >= bw || y >= bh) continue;
                        if (std::max(std::abs(x - cx), std::abs(y - cy)) != ring) continue;
                        for (const Point& q : buckets[size_t(y) * bw + x])
                            best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
                    }
                // Everything beyond this ring is at least ring * kB away.
                if (best <= ring * kB) break;
            }
            if (best < 1e30f)
            {
                sum += best;
                ++count;
            }
        }
    return count ? float(sum / count) : 0.0f;
}

// Chamfer distance to the cut's outline, for the band and halo's reach.
std::vector<float> OutlineDistance(const std::vector<float>& alpha, int w = kW, int h = kH)
{
    std::vector<float> d(alpha.size(), 1e9f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const bool in = alpha[size_t(y) * w + x] >= 0.5f;
            const bool edge = (x + 1 < w && (alpha[size_t(y) * w + x + 1] >= 0.5f) != in) ||
                              (x > 0 && (alpha[size_t(y) * w + x - 1] >= 0.5f) != in) ||
                              (y + 1 < h && (alpha[size_t(y + 1) * w + x] >= 0.5f) != in) ||
                              (y > 0 && (alpha[size_t(y - 1) * w + x] >= 0.5f) != in);
            if (edge) d[size_t(y) * w + x] = 0.5f;
        }
    const float s2 = 1.41421356f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            float& v = d[size_t(y) * w + x];
            if (x > 0) v = std::min(v, d[size_t(y) * w + x - 1] + 1);
            if (y > 0) v = std::min(v, d[size_t(y - 1) * w + x] + 1);
            if (x > 0 && y > 0) v = std::min(v, d[size_t(y - 1) * w + x - 1] + s2);
            if (x + 1 < w && y > 0) v = std::min(v, d[size_t(y - 1) * w + x + 1] + s2);
        }
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x)
        {
            float& v = d[size_t(y) * w + x];
            if (x + 1 < w) v = std::min(v, d[size_t(y) * w + x + 1] + 1);
            if (y + 1 < h) v = std::min(v, d[size_t(y + 1) * w + x] + 1);
            if (x + 1 < w && y + 1 < h) v = std::min(v, d[size_t(y + 1) * w + x + 1] + s2);
            if (x > 0 && y + 1 < h) v = std::min(v, d[size_t(y + 1) * w + x - 1] + s2);
        }
    return d;
}

struct Figures
{
    float band = 0, halo = 0, eaten = 0, error = 0, grid = 0, iou = 0;
    int bends = 0;
};

Figures Measure(const std::vector<float>& mask, const std::vector<float>& alpha)
{
    Figures f;
    const std::vector<Outline> cut = Outlines(alpha, kW, kH);
    const std::vector<Outline> got = Outlines(mask, kW, kH);
    const float len = std::max(1.0f, Length(cut));
    const std::vector<float> dist = OutlineDistance(alpha);
    size_t band = 0, halo = 0, eaten = 0, inter = 0, uni = 0;
    for (size_t i = 0; i < mask.size(); ++i)
    {
        const bool in = alpha[i] >= 0.5f;
        const float m = mask[i];
        inter += in && m >= 0.5f;
        uni += in || m >= 0.5f;
        if (dist[i] > 40.0f) continue;
        band += m > 0.1f && m < 0.9f;
        halo += !in && m >= 0.1f;
        eaten += in && m < 0.9f;
    }
    f.band = band / len;
    f.halo = halo / len;
    f.eaten = eaten / len;
    f.error = 0.5f * (MeanDistance(got, cut) + MeanDistance(cut, got));
    const auto [bends, onGrid] = Bends(got);
    f.bends = bends;
    f.grid = bends ? float(onGrid) / bends : 0.0f;
    f.iou = uni ? float(inter) / uni : 0.0f;
    return f;
}

void Dump(const std::string& dir, const std::string& name, const Frame& frame,
          const std::vector<float>& mask)
{
    ffglrender::Image pic = ffglrender::Image::Make(kW, kH), m = ffglrender::Image::Make(kW, kH);
    for (size_t i = 0; i < mask.size(); ++i)
    {
        const Rgb& c = frame.colour[i];
        const uint8_t v = uint8_t(std::lround(std::clamp(mask[i], 0.0f, 1.0f) * 255));
        const uint8_t px[4] = {uint8_t(c.r * 255 + 0.5f), uint8_t(c.g * 255 + 0.5f),
                               uint8_t(c.b * 255 + 0.5f), 255};
        std::memcpy(pic.rgba.data() + i * 4, px, 4);
        const uint8_t mv[4] = {v, v, v, 255};
        std::memcpy(m.rgba.data() + i * 4, mv, 4);
    }
    std::string error;
    if (!ffglrender::SavePng(dir + "/" + name + ".png", pic, &error) ||
        !ffglrender::SavePng(dir + "/" + name + "-mask.png", m, &error))
        std::fprintf(stderr, "%s\n", error.c_str());
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The matte's cost at 1280 x 720 with the guided step off and on, frames
// alternating so that other work on the machine weighs on both alike, next
// to a plain copy of the picture in the same run: median wall ms of a frame
// (glFinish inside) and median process CPU ms (the rasteriser's threads
// included).
int Cost(nuvfx::PersonMattePass& pass, const ffglex::ScreenQuad& quad, const Cut& cut)
{
    constexpr int w = 1280, h = 720, frames = 15;
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            float s[4];
            SampleCut(cut, (x - 300) * cut.w / 700.0f, (h - 1 - y) * cut.h / 700.0f, s);
            uint8_t* p = &pixels[(size_t(y) * w + x) * 4];
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(255 * (s[k] + 0.4f * (1 - s[3])) + 0.5f);
            p[3] = 255;
        }
    GLuint tex[2] = {}, fbo[2] = {};
    glGenTextures(2, tex);
    glGenFramebuffers(2, fbo);
    for (int i = 0; i < 2; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, tex[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[i], 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const ffglex::TextureInfo info{w, h, w, h, tex[0]};
    std::vector<double> wall[3], cpu[3];
    double t = 1.0;
    for (int f = -3; f < frames; ++f)
        for (int k = 0; k < 3; ++k)
        {
            glFinish();
            const auto w0 = std::chrono::steady_clock::now();
            const std::clock_t c0 = std::clock();
            if (k == 2)
            {
                glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo[0]);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[1]);
                glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
            }
            else
            {
                pass.SetGuided(k == 1);
                pass.Apply(quad, info, t);
                t += 1.0;
            }
            glFinish();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0)
                    .count();
            const double cms = 1000.0 * double(std::clock() - c0) / CLOCKS_PER_SEC;
            if (f < 0) continue;
            wall[k].push_back(ms);
            cpu[k].push_back(cms);
        }
    const char* const names[3] = {"matte, network mask stretched", "matte, guided step", "copy"};
    const double copyWall = Median(wall[2]), copyCpu = Median(cpu[2]);
    std::printf("1280x720, median of %d frames  wall ms   x copy   CPU ms   x copy\n", frames);
    for (int k = 0; k < 3; ++k)
        std::printf("  %-30s %8.2f %8.1f %8.2f %8.1f\n", names[k], Median(wall[k]),
                    Median(wall[k]) / copyWall, Median(cpu[k]), Median(cpu[k]) / copyCpu);
    std::printf("  guided / stretched: wall %.2f, CPU %.2f\n", Median(wall[1]) / Median(wall[0]),
                Median(cpu[1]) / Median(cpu[0]));
    glDeleteFramebuffers(2, fbo);
    glDeleteTextures(2, tex);
    pass.Release();
    return 0;
}

// Clips on a plain wall at 1280 x 720 with fresh sensor noise (sigma 2/255)
// on every frame. A camera pan: the window moves one pixel right per frame
// (the content one pixel left) over 48 frames; per frame against the one
// before, moved by the pan: the mean distance between the two masks' 0.5
// outlines (edge jitter), and the share of pixels within 10 px of the cut's
// outline whose side of 0.5 changed (flips). A moving cut: the cut-out
// crosses the still wall at 20 px per frame over 16 frames; per frame the
// mean outline error against where the cut is now (a mask that lags behind
// the motion shows here).
int Clip(nuvfx::PersonMattePass& pass, const ffglex::ScreenQuad& quad, const Cut& cut, bool pan)
{
    constexpr int w = 1280, h = 720, size = 600;
    const int frames = pan ? 48 : 16, panStep = pan ? 1 : 0, cutStep = pan ? 0 : 20;
    const int left = pan ? 340 : 200;
    const int bigW = w + frames * panStep;
    std::vector<Rgb> wall(size_t(bigW) * h), cutColour(size_t(size) * size);
    std::vector<float> cutAlpha(size_t(size) * size);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < bigW; ++x)
        {
            const float g = 0.9f + 0.2f * float(y) / h + 0.05f * std::sin(x * 0.01f);
            wall[size_t(y) * bigW + x] = {0.42f * g, 0.5f * g, 0.58f * g};
        }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float sm[4];
            SampleCut(cut, (x + 0.5f) * cut.w / size, (y + 0.5f) * cut.h / size, sm);
            if (sm[3] < 0.5f) continue;
            cutColour[size_t(y) * size + x] = {sm[0] / sm[3], sm[1] / sm[3], sm[2] / sm[3]};
            cutAlpha[size_t(y) * size + x] = 1.0f;
        }
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glGenFramebuffers(1, &fbo);
    std::mt19937 rng(77);
    std::normal_distribution<float> noise(0.0f, 2.0f / 255.0f);
    std::vector<uint8_t> upload(size_t(w) * h * 4);
    std::vector<float> back(size_t(w) * h * 4), mask(size_t(w) * h), prev, alpha(size_t(w) * h);
    std::vector<Outline> prevOutline;
    double jitter = 0, flips = 0, error = 0;
    int pairs = 0;
    for (int t = 0; t < frames; ++t)
    {
        const int cutLeft = left - t * panStep + t * cutStep, cutTop = h - size;
        for (int y = 0; y < h; ++y) // rows top first
            for (int x = 0; x < w; ++x)
            {
                Rgb c = wall[size_t(y) * bigW + x + t * panStep];
                float a = 0.0f;
                const int cx = x - cutLeft, cy = y - cutTop;
                if (cx >= 0 && cx < size && cy >= 0 && cutAlpha[size_t(cy) * size + cx] > 0.0f)
                {
                    c = cutColour[size_t(cy) * size + cx];
                    a = 1.0f;
                }
                alpha[size_t(y) * w + x] = a;
                uint8_t* p = &upload[(size_t(h - 1 - y) * w + x) * 4];
                const float v[3] = {c.r, c.g, c.b};
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(std::clamp(v[k] + noise(rng), 0.0f, 1.0f) * 255 + 0.5f);
                p[3] = 255;
            }
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, upload.data());
        const ffglex::TextureInfo info{w, h, w, h, tex};
        const ffglex::TextureInfo& keyed = pass.Apply(quad, info, 1.0 + t);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               keyed.Handle, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, back.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                mask[size_t(y) * w + x] = back[(size_t(h - 1 - y) * w + x) * 4 + 3];
        std::vector<Outline> outline = Outlines(mask, w, h);
        if (!pan)
        {
            const std::vector<Outline> truth = Outlines(alpha, w, h);
            error +=
                0.5 * (MeanDistance(outline, truth, w, h) + MeanDistance(truth, outline, w, h));
        }
        else if (t > 0)
        {
            // The previous frame moved with the content: one pixel left.
            for (Outline& o : prevOutline)
                for (Point& q : o) q.x -= 1.0f;
            jitter += 0.5 * (MeanDistance(outline, prevOutline, w, h) +
                             MeanDistance(prevOutline, outline, w, h));
            const std::vector<float> dist = OutlineDistance(alpha, w, h);
            size_t band = 0, changed = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x + 1 < w; ++x)
                {
                    const size_t i = size_t(y) * w + x;
                    if (dist[i] > 10.0f) continue;
                    ++band;
                    changed += (mask[i] >= 0.5f) != (prev[i + 1] >= 0.5f);
                }
            flips += band ? double(changed) / band : 0.0;
            ++pairs;
        }
        prev = mask;
        prevOutline = std::move(outline);
    }
    if (pan)
        std::printf("pan 1 px/frame with noise, 1280x720, %d frames: edge jitter %.2f px/frame, "
                    "flips %.2f %% of the edge band\n",
                    frames, jitter / pairs, 100.0 * flips / pairs);
    else
        std::printf("cut moving 20 px/frame with noise, 1280x720, %d frames: outline error "
                    "%.2f px\n",
                    frames, error / frames);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    pass.Release();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool plain = false, cost = false, pan = false, move = false;
    std::string dump, only;
    nuvmatte::GuidedSettings guided;
    for (int i = 1; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--plain"))
            plain = true;
        else if (!std::strcmp(argv[i], "--dump") && i + 1 < argc)
            dump = argv[++i];
        else if (!std::strcmp(argv[i], "--cost"))
            cost = true;
        else if (!std::strcmp(argv[i], "--pan"))
            pan = true;
        else if (!std::strcmp(argv[i], "--move"))
            move = true;
        else if (!std::strcmp(argv[i], "--steady") && i + 1 < argc)
            guided.steady = float(std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--motion") && i + 1 < argc)
            guided.motion = float(std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--set") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--radius") && i + 1 < argc)
            guided.radius = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--grid") && i + 2 < argc)
        {
            guided.gridW = std::atoi(argv[++i]);
            guided.gridH = std::atoi(argv[++i]);
        }
        else if (!std::strcmp(argv[i], "--eps") && i + 1 < argc)
            guided.eps = float(std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--contrast") && i + 1 < argc)
            guided.contrast = float(std::atof(argv[++i]));
        else
        {
            std::fprintf(stderr,
                         "usage: %s [--plain] [--dump DIR] [--set tune|held-out] [--radius N] "
                         "[--eps E] [--contrast K] [--steady S] [--motion M] [--cost] [--pan] "
                         "[--move]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!probe::EnsureContext())
    {
        std::fprintf(stderr, "no GL context\n");
        return 1;
    }
    const Cut cut = LoadCut();
    ffglex::ScreenQuad quad;
    quad.Initialise();
    nuvfx::PersonMattePass pass;
    pass.SetGuided(!plain);
    pass.Guided().SetSettings(guided);
    if (cost) return Cost(pass, quad, cut);
    if (pan || move) return Clip(pass, quad, cut, pan);

    // The cut at 1000 px fills the frame's height the way a presenter does;
    // the small ones stand in the room's middle distance.
    const Shot shots[] = {
        {"plain", "tune", Backdrop::Plain, 11, 1000, 700, 80},
        {"busy", "tune", Backdrop::Busy, 12, 1000, 700, 80},
        {"backlit", "tune", Backdrop::Backlit, 13, 1000, 700, 80},
        {"plain-2", "held-out", Backdrop::Plain, 21, 900, 260, 180},
        {"busy-2", "held-out", Backdrop::Busy, 22, 900, 1000, 180},
        {"backlit-2", "held-out", Backdrop::Backlit, 23, 900, 260, 180},
        {"quarter, busy", "tune", Backdrop::Busy, 31, 270, 1200, 560},
        {"eighth, busy", "tune", Backdrop::Busy, 32, 135, 500, 700},
        {"quarter, plain-2", "held-out", Backdrop::Plain, 41, 270, 300, 600},
        {"eighth, busy-2", "held-out", Backdrop::Busy, 42, 135, 1400, 620},
        {"eighth, plain-2", "held-out", Backdrop::Plain, 43, 135, 900, 650},
    };

    GLuint tex = 0, readFbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenFramebuffers(1, &readFbo);
    std::vector<uint8_t> upload(size_t(kW) * kH * 4);
    std::vector<float> back(size_t(kW) * kH * 4), mask(size_t(kW) * kH);

    std::printf("%-18s %-9s %6s %6s %6s %6s %6s %6s %6s\n", "frame", "set", "band", "halo", "eaten",
                "error", "grid", "bends", "IoU");
    double t = 1.0;
    for (const Shot& s : shots)
    {
        if (!only.empty() && only != s.set) continue;
        Frame f;
        const int width = int(std::lround(cut.w * float(s.height) / cut.h));
        DrawBackground(f, s.kind, s.seed, s.left + width * 0.5f, s.top + s.height * 0.25f);
        LayCut(f, cut, s.height, s.left, s.top, s.kind == Backdrop::Backlit ? 0.55f : 1.0f);
        for (int y = 0; y < kH; ++y) // bottom row first
            for (int x = 0; x < kW; ++x)
            {
                const Rgb& c = f.colour[size_t(kH - 1 - y) * kW + x];
                uint8_t* p = &upload[(size_t(y) * kW + x) * 4];
                p[0] = uint8_t(c.r * 255 + 0.5f);
                p[1] = uint8_t(c.g * 255 + 0.5f);
                p[2] = uint8_t(c.b * 255 + 0.5f);
                p[3] = 255;
            }
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     upload.data());
        const ffglex::TextureInfo info{kW, kH, kW, kH, tex};
        pass.Guided().ForgetHistory(); // unrelated stills, not a clip
        const ffglex::TextureInfo& keyed = pass.Apply(quad, info, t);
        t += 1.0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               keyed.Handle, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_FLOAT, back.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                mask[size_t(y) * kW + x] = back[(size_t(kH - 1 - y) * kW + x) * 4 + 3];
        const Figures fig = Measure(mask, f.alpha);
        std::printf("%-18s %-9s %6.2f %6.2f %6.2f %6.2f %6.2f %6d %6.3f\n", s.name, s.set, fig.band,
                    fig.halo, fig.eaten, fig.error, fig.grid, fig.bends, fig.iou);
        std::fflush(stdout);
        if (!dump.empty())
        {
            std::string name = s.name;
            std::replace(name.begin(), name.end(), ' ', '_');
            name.erase(std::remove(name.begin(), name.end(), ','), name.end());
            Dump(dump, name, f, mask);
        }
    }
    pass.Release();
    quad.Release();
    glDeleteFramebuffers(1, &readFbo);
    glDeleteTextures(1, &tex);
    return pass.Failed() ? 1 : 0;
}
