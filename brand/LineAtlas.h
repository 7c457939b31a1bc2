#pragma once
// LineAtlas: the brand text texture. One single-channel texture holds every
// brand line, one horizontal band per line; the shader reads a line's band
// through brandRow (brand kit of the shader library).
//
// Band i covers texel rows rowHeight * i to rowHeight * (i + 1) - 1; a line's
// bitmap sits at the band's left edge, its top row in the band's first row,
// and everything else in the band is 0. The red channel holds coverage.
//
// Each band remembers the font and text it last drew (its row key), so an
// unchanged line costs one string comparison and no GL work.
//
// Who calls: the brand layer, once per frame, on the render thread with the
// instance's context current. The atlas owns its texture and gives it back in
// Release (GL tear-down); the destructor deletes nothing.

#include "text/FontEntry.h"
#include "text/TextBitmap.h"

#include <GL/glew.h>

#include <string>
#include <string_view>
#include <vector>

namespace nuv::brand
{

class LineAtlas
{
public:
    // Makes the texture (all zero) unless one of exactly this shape exists;
    // a new texture forgets every band's key.
    void Create(int width, int rowHeight, int rows);

    // Draws `text` in `font` into band `row` and answers the line's width in
    // texels (at most the atlas width; 0 for an empty text or a failed render,
    // which clear the band). A line wider than the atlas is shrunk to fit. A
    // row outside the atlas answers 0 and changes nothing; an unchanged font
    // and text answer the remembered width without drawing.
    float RenderLine(int row, const nuv::text::FontEntry& font, std::string_view text);

    // Deletes the texture and forgets the bands.
    void Release();

    GLuint Texture() const { return texture_; }
    int Width() const { return width_; }
    int RowHeight() const { return rowHeight_; }
    int Rows() const { return rows_; }
    // Bands drawn (uploaded) since the texture was made; for tests.
    int Uploads() const { return uploads_; }

private:
    GLuint texture_ = 0;
    int width_ = 0;
    int rowHeight_ = 0;
    int rows_ = 0;
    int uploads_ = 0;
    std::vector<std::string> keys_;
    std::vector<float> widths_;
};

// A line's bitmap as the atlas draws it for `text` in `font` with bands of
// rowHeight texels: the TrueType renderer at 82 % of the band height, or the
// pixel font filling it. Empty (0 x 0) for an empty text or a failed render.
nuv::text::TextBitmap RenderBrandLine(const nuv::text::FontEntry& font, std::string_view text,
                                      int rowHeight);

// A bitmap wider than `width` shrunk to exactly `width` columns by box
// averaging, keeping its height: the shrunk rows are centred vertically in it
// and the rows above and below are 0. A bitmap no wider is returned as is.
nuv::text::TextBitmap ShrinkToWidth(const nuv::text::TextBitmap& in, int width);

} // namespace nuv::brand
