/*
 * Moves 8-bit RGBA pictures between files, alpha conventions and frame sizes. LoadImageFile and
 * SavePng open files through platform::OpenFile, so names are taken as UTF-8 and failures carry
 * the system's errno reason; stb_image does the decoding and stb_image_write the PNG encoding.
 * Premultiply, Unpremultiply and FlattenOver convert in place with rounded integer arithmetic.
 * PlaceImage resamples a picture into a new frame by mapping each frame pixel back into the source
 * and filtering bilinearly.
 */
#include "tools/render/Image.h"

#include "platform/FileAccess.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ffglrender
{

Image Image::Make(int w, int h)
{
    Image image;
    image.width = w;
    image.height = h;
    // Sizes are multiplied as size_t so a large w times h does not overflow int; the zero fill
    // makes the frame transparent black.
    image.rgba.assign(size_t(w) * size_t(h) * 4, 0);
    return image;
}

Image LoadImageFile(const std::string& path, std::string* error)
{
    // stb reads through FILE*; opening it here first gives the system's own
    // reason (missing, permission) instead of stb's generic one.
    FILE* f = platform::OpenFile(path, "rb");
    if (!f)
    {
        if (error) *error = std::strerror(errno);
        return {};
    }
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes stb expand grey or RGB files to RGBA; channels receives the
    // file's own count.
    stbi_uc* pixels = stbi_load_from_file(f, &w, &h, &channels, 4);
    // Closed right after decoding, whether or not decoding succeeded.
    std::fclose(f);
    if (!pixels)
    {
        if (error)
            *error = std::string("not a picture the tool can read (stb_image says: ") +
                     stbi_failure_reason() +
                     "); give a PNG, JPEG, TGA or BMP picture, a numbered sequence such as "
                     "frames/%04d.png, or a video clip (.mp4 .mov .mkv .webm .avi)";
        return {};
    }
    Image image;
    image.width = w;
    image.height = h;
    // Copies width times height times 4 bytes, then frees stb's buffer.
    image.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return image;
}

bool SavePng(const std::string& path, const Image& image, std::string* error)
{
    if (image.Empty())
    {
        if (error) *error = "empty picture";
        return false;
    }
    // Through our own stream, so that the name is opened as UTF-8 on every
    // system (stb's own fopen takes the ANSI code page on Windows).
    errno = 0;
    std::FILE* f = platform::OpenFile(path, "wb");
    if (!f)
    {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    // A short write sets the stream's error flag, checked below.
    auto write = [](void* context, void* data, int size)
    { std::fwrite(data, 1, size_t(size), static_cast<std::FILE*>(context)); };
    // Rows are packed tightly at width times 4 bytes; a zero result means the encoder failed.
    const int encoded = stbi_write_png_to_func(write, f, image.width, image.height, 4,
                                               image.rgba.data(), image.width * 4);
    const bool written = encoded && std::ferror(f) == 0;
    // The close always runs, and a failed final flush on close also counts as a failed write.
    const int closeStatus = std::fclose(f);
    if (!written || closeStatus != 0)
    {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

void Premultiply(Image& image)
{
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    {
        // Rounds c times a over 255: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        const unsigned a = image.rgba[i + 3];
        for (int c = 0; c < 3; ++c)
            image.rgba[i + c] = uint8_t((image.rgba[i + c] * a + 127) / 255);
    }
}

void Unpremultiply(Image& image)
{
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    {
        const unsigned a = image.rgba[i + 3];
        // Fully transparent pixels get black colour, which also keeps the division below off zero.
        if (a == 0)
        {
            image.rgba[i] = image.rgba[i + 1] = image.rgba[i + 2] = 0;
            continue;
        }
        for (int c = 0; c < 3; ++c)
            image.rgba[i + c] = uint8_t(std::min(255u, (image.rgba[i + c] * 255u + a / 2) / a));
    }
}

void FlattenOver(Image& image, const uint8_t background[3])
{
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    {
        // Adds the background weighted by the missing coverage: a clear black pixel over white
        // gives (255 * 255 + 127) / 255 = 255, and every pixel ends opaque.
        const unsigned inv = 255 - image.rgba[i + 3];
        for (int c = 0; c < 3; ++c)
            image.rgba[i + c] =
                uint8_t(std::min(255u, image.rgba[i + c] + (background[c] * inv + 127) / 255));
        image.rgba[i + 3] = 255;
    }
}

Image PlaceImage(const Image& src, int w, int h, Fit fit, const Placement& placement)
{
    Image out = Image::Make(w, h);
    if (src.Empty() || w <= 0 || h <= 0) return out;

    // Stretch keeps two scales, Contain the smaller and Cover the larger: a 100x50 source into
    // 200x200 gives 2 and 4, so Contain draws 200x100 and Cover 400x200 cut at the sides.
    double sx = double(w) / src.width, sy = double(h) / src.height;
    if (fit == Fit::Contain) sx = sy = std::min(sx, sy);
    if (fit == Fit::Cover) sx = sy = std::max(sx, sy);
    sx *= placement.scale;
    sy *= placement.scale;
    // A zero or negative scale leaves the frame fully transparent.
    if (sx <= 0 || sy <= 0) return out;

    // Inverse mapping: frame pixel centre -> source pixel coordinate.
    const double cx = w * 0.5 + placement.dx, cy = h * 0.5 + placement.dy;
    const double c = std::cos(placement.rotate), s = std::sin(placement.rotate);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const double fx = x + 0.5 - cx, fy = y + 0.5 - cy;
            // Turns the frame offset back by placement.rotate, so the picture appears turned by
            // that angle about the shifted centre.
            const double rx = c * fx + s * fy, ry = -s * fx + c * fy;
            // Source pixel centres sit at whole numbers, so the frame's centre lands on the source
            // centre, width / 2 - 0.5.
            const double u = rx / sx + src.width * 0.5 - 0.5;
            const double v = ry / sy + src.height * 0.5 - 0.5;
            // The picture's rectangle reaches half a pixel past the outer pixel centres; outside
            // it the frame pixel stays transparent.
            if (u < -0.5 || v < -0.5 || u > src.width - 0.5 || v > src.height - 0.5) continue;
            // Clamped to the picture's edge inside its rectangle and nothing
            // outside it: a cover fit must not fade at the frame's border.
            const double cu = std::clamp(u, 0.0, src.width - 1.0),
                         cv = std::clamp(v, 0.0, src.height - 1.0);
            const int x0 = int(std::floor(cu)), y0 = int(std::floor(cv));
            // The far corner is clamped to the last row and column, so edge pixels blend with
            // themselves.
            const int x1 = std::min(x0 + 1, src.width - 1), y1 = std::min(y0 + 1, src.height - 1);
            const double tx = cu - x0, ty = cv - y0;
            double acc[4] = {0, 0, 0, 0};
            const uint8_t* corners[4] = {src.Pixel(x0, y0), src.Pixel(x1, y0), src.Pixel(x0, y1),
                                         src.Pixel(x1, y1)};
            const double weights[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 4; ++k) acc[k] += weights[i] * corners[i][k];
            uint8_t* d = out.Pixel(x, y);
            // Each channel is rounded and clamped back into 0 to 255.
            for (int k = 0; k < 4; ++k) d[k] = uint8_t(std::clamp(std::lround(acc[k]), 0L, 255L));
        }
    }
    return out;
}

} // namespace ffglrender
