#pragma once
// Plain 8-bit RGBA pictures as the render tool moves them around: rows top to
// bottom, four bytes per pixel. Whether the colour is straight or
// premultiplied is the caller's to know; files hold straight alpha, GL
// textures premultiplied.

#include <cstdint>
#include <string>
#include <vector>

namespace ffglrender
{

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height * 4 bytes

    bool Empty() const { return width <= 0 || height <= 0; }
    uint8_t* Pixel(int x, int y) { return rgba.data() + (size_t(y) * width + x) * 4; }
    const uint8_t* Pixel(int x, int y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
    static Image Make(int w, int h); // transparent black
};

// Decodes PNG, JPEG, TGA, BMP (and whatever else stb_image reads) into
// straight RGBA. Pictures without alpha come back opaque. On failure returns
// an empty image and says why in *error.
Image LoadImageFile(const std::string& path, std::string* error);

// Writes straight RGBA as PNG. Returns false and says why in *error.
bool SavePng(const std::string& path, const Image& image, std::string* error);

void Premultiply(Image& image);
void Unpremultiply(Image& image);

// Premultiplied RGBA laid over an opaque colour: the result is opaque.
void FlattenOver(Image& premultiplied, const uint8_t background[3]);

enum class Fit
{
    Contain, // whole picture visible, transparent borders
    Cover,   // fills the frame, edges cut
    Stretch, // fills the frame, aspect ignored
};

// Where a picture is drawn inside a frame: a scale and an offset in frame
// pixels, applied around the frame's centre after the fit.
struct Placement
{
    double scale = 1.0;
    double dx = 0.0;     // pixels, + right
    double dy = 0.0;     // pixels, + down
    double rotate = 0.0; // radians, clockwise on screen
};

// Draws a premultiplied picture into a new w x h premultiplied frame with
// bilinear filtering. Outside the picture the frame stays transparent.
Image PlaceImage(const Image& src, int w, int h, Fit fit, const Placement& placement = {});

} // namespace ffglrender
