/*
 * Builds a contact sheet in three steps. SheetFrameIndices picks which frames to show,
 * MakeThumbnail box-filters each one down, and MakeContactSheet lays the thumbnails on a grid of
 * equal cells, compositing each over a checkerboard into an opaque picture.
 */
#include "tools/render/ContactSheet.h"

#include <algorithm>
#include <cmath>

namespace ffglrender
{

std::vector<long> SheetFrameIndices(long count, int n)
{
    std::vector<long> out;
    if (count <= 0 || n <= 0) return out;
    // One frame asked for, or only one available: the last frame.
    if (n == 1 || count == 1) return {count - 1};
    for (int i = 0; i < n; ++i)
    {
        // Rounds evenly spaced positions; count 10 with n 4 gives 0, 3, 6, 9. When count is below
        // n, neighbours round alike and repeats are dropped: count 3 with n 5 gives 0, 1, 2.
        const long idx = std::lround(double(i) * double(count - 1) / double(n - 1));
        if (out.empty() || out.back() != idx) out.push_back(idx);
    }
    return out;
}

Image MakeThumbnail(const Image& straight, int thumbWidth)
{
    if (straight.Empty()) return {};
    const int w = std::max(1, std::min(thumbWidth, straight.width));
    // The height keeps the aspect; a picture narrower than thumbWidth keeps its own width and is
    // never enlarged.
    const int h = std::max(1, int(std::lround(double(straight.height) * w / straight.width)));
    Image pm = straight;
    // Averaging premultiplied values keeps the colour of transparent pixels from bleeding into
    // opaque ones; the result is converted back to straight alpha at the end.
    Premultiply(pm);
    // Box filter: every source pixel counts once, so thin cursors survive.
    Image out = Image::Make(w, h);
    for (int y = 0; y < h; ++y)
    {
        // Each output row averages source rows y0 up to y1; 360 rows down to 90 gives rows 4y to
        // 4y+3. At least one row is always taken.
        const int y0 = y * straight.height / h,
                  y1 = std::max(y0 + 1, (y + 1) * straight.height / h);
        for (int x = 0; x < w; ++x)
        {
            const int x0 = x * straight.width / w,
                      x1 = std::max(x0 + 1, (x + 1) * straight.width / w);
            double acc[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int k = 0; k < 4; ++k) acc[k] += pm.Pixel(sx, sy)[k];
            const double n = double((y1 - y0) * (x1 - x0));
            for (int k = 0; k < 4; ++k) out.Pixel(x, y)[k] = uint8_t(std::lround(acc[k] / n));
        }
    }
    Unpremultiply(out);
    return out;
}

Image MakeContactSheet(const std::vector<Image>& thumbs, int columns, int gap)
{
    if (thumbs.empty() || columns <= 0) return {};
    int cellW = 0, cellH = 0;
    for (const Image& t : thumbs)
    {
        cellW = std::max(cellW, t.width);
        cellH = std::max(cellH, t.height);
    }
    const int cols = std::min<int>(columns, int(thumbs.size()));
    const int rows = (int(thumbs.size()) + cols - 1) / cols;
    // Cells are the largest thumbnail's size, with a gap around and between them: five 160x90
    // thumbnails in 3 columns with gap 6 give 3*160+4*6 = 504 by 2*90+3*6 = 198.
    Image sheet = Image::Make(cols * cellW + (cols + 1) * gap, rows * cellH + (rows + 1) * gap);
    for (size_t i = 0; i < sheet.rgba.size(); i += 4)
    {
        sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = 32;
        sheet.rgba[i + 3] = 255;
    }
    for (size_t i = 0; i < thumbs.size(); ++i)
    {
        const Image& t = thumbs[i];
        const int ox = gap + int(i % size_t(cols)) * (cellW + gap);
        const int oy = gap + int(i / size_t(cols)) * (cellH + gap);
        for (int y = 0; y < t.height; ++y)
        {
            for (int x = 0; x < t.width; ++x)
            {
                const uint8_t* s = t.Pixel(x, y);
                // 8-pixel checks, counted from each thumbnail's own corner.
                const uint8_t check = ((x / 8 + y / 8) % 2) ? 150 : 105;
                uint8_t* d = sheet.Pixel(ox + x, oy + y);
                for (int k = 0; k < 3; ++k)
                    d[k] = uint8_t((s[k] * s[3] + check * (255 - s[3]) + 127) / 255);
                d[3] = 255;
            }
        }
    }
    return sheet;
}

} // namespace ffglrender
