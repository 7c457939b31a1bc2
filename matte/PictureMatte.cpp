#include "matte/PictureMatte.h"

#include "matte/EmbeddedNetwork.h"

#include <algorithm>
#include <cmath>

namespace nuvmatte
{

PictureMatte::PictureMatte() : PictureMatte(PersonNetwork()) {}

PictureMatte::PictureMatte(const NetworkView& net)
    : net_(net), runner_(net), input_(net.tensors[net.input].Count())
{
}

void PictureMatte::Run(const uint8_t* rgba, int width, int height, float* alpha)
{
    if (width <= 0 || height <= 0) return;
    const Shape& is = net_.tensors[net_.input];
    // Each input pixel averages the picture's pixels under it, so a large
    // picture shrinks without aliasing; a smaller one is sampled nearest.
    const double sx = static_cast<double>(width) / is.w, sy = static_cast<double>(height) / is.h;
    for (int y = 0; y < is.h; ++y)
    {
        const int y0 = std::min(static_cast<int>(y * sy), height - 1);
        const int y1 =
            std::max(y0 + 1, std::min(static_cast<int>(std::ceil((y + 1) * sy)), height));
        for (int x = 0; x < is.w; ++x)
        {
            const int x0 = std::min(static_cast<int>(x * sx), width - 1);
            const int x1 =
                std::max(x0 + 1, std::min(static_cast<int>(std::ceil((x + 1) * sx)), width));
            float sum[3] = {0, 0, 0};
            for (int py = y0; py < y1; ++py)
                for (int px = x0; px < x1; ++px)
                {
                    const uint8_t* p = rgba + (static_cast<size_t>(py) * width + px) * 4;
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            const float scale = 1.0f / (255.0f * (y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3 && c < is.c; ++c)
                input_[(y * is.w + x) * is.c + c] = sum[c] * scale;
        }
    }
    const std::vector<float>& mask = runner_.Run(input_.data());
    const Shape& os = net_.tensors[net_.output];

    // Back to the picture's size, bilinear between the mask's pixel centres.
    const float fy = static_cast<float>(os.h) / height, fx = static_cast<float>(os.w) / width;
    for (int y = 0; y < height; ++y)
    {
        const float my = std::max(0.0f, (y + 0.5f) * fy - 0.5f);
        const int m0 = std::min(static_cast<int>(my), os.h - 1), m1 = std::min(m0 + 1, os.h - 1);
        const float ty = my - m0;
        for (int x = 0; x < width; ++x)
        {
            const float mx = std::max(0.0f, (x + 0.5f) * fx - 0.5f);
            const int n0 = std::min(static_cast<int>(mx), os.w - 1),
                      n1 = std::min(n0 + 1, os.w - 1);
            const float tx = mx - n0;
            const float* r0 = &mask[static_cast<size_t>(m0) * os.w * os.c];
            const float* r1 = &mask[static_cast<size_t>(m1) * os.w * os.c];
            const float top = r0[n0 * os.c] + (r0[n1 * os.c] - r0[n0 * os.c]) * tx;
            const float bottom = r1[n0 * os.c] + (r1[n1 * os.c] - r1[n0 * os.c]) * tx;
            const float v = top + (bottom - top) * ty;
            // A mask that is not a number (it cannot come from a finite
            // picture, but a matte must never poison a frame) counts as background.
            alpha[static_cast<size_t>(y) * width + x] =
                std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
        }
    }
}

} // namespace nuvmatte
