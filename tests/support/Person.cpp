/*
 * Draws the synthetic person picture as float texels or RGBA8 bytes, and counts pixels that break
 * the premultiplied-alpha rule. The byte form is built from the float picture, so both forms show
 * the same shape and colours.
 */
#include "tests/support/Person.h"

#include <cmath>
#include <sstream>

namespace probe
{

Image PersonImage(int width, int height, float shift, float coverage)
{
    Image img(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Samples at texel centres, so u and v run from 0.5/width up to just under 1.
            const float u = (x + 0.5f) / width, v = (y + 0.5f) / height;
            // Multiplying by width/height measures the horizontal offset in units of picture
            // height, so the head stays round on wide pictures; at 640x480 the factor is 4/3.
            const float dx = (u - shift - 0.5f) * width / height;
            // The head is an ellipse centred at v = 0.68: it reaches 0.12 horizontally and 0.15
            // vertically, since 0.12/0.8 = 0.15.
            const bool head = std::hypot(dx, (v - 0.68f) * 0.8f) < 0.12f;
            // The body spans a half-width of 0.25 in height units and covers the whole lower half
            // of the picture.
            const bool body = std::fabs(dx) < 0.25f && v < 0.5f;
            const float a = (head || body) ? coverage : 0.0f;
            // Each colour is multiplied by the alpha a, so the output is already premultiplied;
            // outside the shape everything is 0.
            img.at(x, y) = {(0.85f - 0.3f * v) * a, (0.45f + 0.4f * u) * a,
                            (0.3f + 0.5f * u * v) * a, a};
        }
    return img;
}

std::vector<std::uint8_t> PersonRGBA8(std::uint32_t width, std::uint32_t height, float shift,
                                      float coverage)
{
    const Image img = PersonImage(int(width), int(height), shift, coverage);
    std::vector<std::uint8_t> bytes(img.px.size() * 4);
    for (size_t i = 0; i < img.px.size(); ++i)
    {
        const Texel& t = img.px[i];
        const float c[4] = {t.r, t.g, t.b, t.a};
        // Rounds to the nearest byte rather than truncating, so 0.5 becomes 128.
        for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = std::uint8_t(std::lround(255.0f * c[k]));
    }
    return bytes;
}

namespace
{

bool Valid(const float* c, float tolerance)
{
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(c[k]) || c[k] < -tolerance || c[k] > 1.0f + tolerance) return false;
    // Under premultiplication no colour channel may exceed alpha (beyond the tolerance).
    return c[0] <= c[3] + tolerance && c[1] <= c[3] + tolerance && c[2] <= c[3] + tolerance;
}

int CountInvalid(const float* px, size_t count, float tolerance, std::string* first)
{
    int bad = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const float* c = px + i * 4;
        if (Valid(c, tolerance)) continue;
        // The post-increment counts every bad pixel but fills `first` only for the first one
        // found.
        if (bad++ == 0 && first)
        {
            std::ostringstream s;
            s << "pixel " << i << " = (" << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3]
              << ")";
            *first = s.str();
        }
    }
    return bad;
}

} // namespace

int InvalidPremultiplied(const std::vector<Vec4>& pixels, float tolerance, std::string* first)
{
    // An empty list passes null with a count of 0, so the loop never reads it.
    return CountInvalid(pixels.empty() ? nullptr : pixels[0].data(), pixels.size(), tolerance,
                        first);
}

int InvalidPremultiplied(const Image& image, float tolerance, std::string* first)
{
    // The texels are read as a flat float array, which holds only if Texel is exactly four packed
    // floats.
    static_assert(sizeof(Texel) == 4 * sizeof(float));
    return CountInvalid(image.px.empty() ? nullptr : &image.px[0].r, image.px.size(), tolerance,
                        first);
}

int InvalidPremultiplied(const std::vector<std::uint8_t>& rgba8)
{
    int bad = 0;
    // Compares exact bytes with no tolerance; any trailing group of fewer than four bytes is
    // skipped.
    for (size_t i = 0; i + 3 < rgba8.size(); i += 4)
        bad +=
            rgba8[i] > rgba8[i + 3] || rgba8[i + 1] > rgba8[i + 3] || rgba8[i + 2] > rgba8[i + 3];
    return bad;
}

} // namespace probe
