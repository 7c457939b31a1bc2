/*
 * Keeps the brand line texture. Create allocates a zero-filled single-channel texture with one
 * band per line. RenderLine redraws a band only when its font name or text differs from the
 * remembered key, and Release deletes the texture and forgets the keys. RenderBrandLine chooses
 * the pixel or TrueType renderer, and ShrinkToWidth box-averages a bitmap wider than the atlas
 * before it is copied into a band.
 */
#include "brand/LineAtlas.h"

#include "gl/ContextRecord.h"
#include "gl/KnownState.h"
#include "gl/ScopedPixelStore.h"
#include "gl/ScopedTextureBinding.h"
#include "text/PixelText.h"
#include "text/TrueTypeText.h"

#include <algorithm>
#include <cstring>

namespace nuv::brand
{

namespace
{

// Binds `texture` on the active unit with tightly packed rows and no pixel
// buffer, and puts the previous binding and pixel store back when the scope
// ends.
class ScopedUpload
{
public:
    explicit ScopedUpload(GLuint texture) : binding_(texture) {}

private:
    // Declared before the binding, so the pixel store is set before the texture is bound and
    // restored after the binding is put back.
    ffglex::ScopedPixelStore pixelStore_{1};
    ffglex::Scoped2DTextureBinding binding_;
};

// Separates the font name from the text in a row key, so font "A" with text "Bc" and font "AB"
// with text "c" give different keys.
constexpr char kKeySeparator = '\x1f';

} // namespace

void LineAtlas::Create(int width, int rowHeight, int rows)
{
    // Calling Create every frame with the same shape costs nothing, and the band keys survive.
    if (texture_ && width == width_ && rowHeight == rowHeight_ && rows == rows_) return;
    Release();
    width_ = std::max(width, 1);
    rowHeight_ = std::max(rowHeight, 1);
    // Zero rows is allowed, but the texture is still made one band tall so that glTexImage2D gets
    // a nonzero height.
    rows_ = std::max(rows, 0);
    uploads_ = 0;
    keys_.assign(std::size_t(rows_), std::string());
    widths_.assign(std::size_t(rows_), 0.0f);

    glGenTextures(1, &texture_);
    ScopedUpload upload(texture_);
    // Explicit zeros give a new texture defined, empty bands before any line is drawn.
    const std::vector<std::uint8_t> zeros(std::size_t(width_) * rowHeight_ * std::max(rows_, 1));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width_, rowHeight_ * std::max(rows_, 1), 0, GL_RED,
                 GL_UNSIGNED_BYTE, zeros.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

float LineAtlas::RenderLine(int row, const nuv::text::FontEntry& font, std::string_view text)
{
    // Also covers RenderLine before Create or after Release, when there is no texture.
    if (!texture_ || row < 0 || row >= rows_) return 0.0f;
    // Compared piece by piece: building the key first would allocate every
    // frame for a line that has not changed.
    const std::string_view kept = keys_[std::size_t(row)];
    const std::string_view name = font.displayName;
    // The key is compared as name, separator and text in place, so nothing is allocated for an
    // unchanged line.
    if (kept.size() == name.size() + 1 + text.size() && kept.substr(0, name.size()) == name &&
        kept[name.size()] == kKeySeparator && kept.substr(name.size() + 1) == text)
        return widths_[std::size_t(row)];
    std::string key;
    key.reserve(name.size() + 1 + text.size());
    key.append(name).push_back(kKeySeparator);
    key.append(text);

    // The whole band starts at zero, so a shorter or empty line wipes what the previous line left
    // there.
    std::vector<std::uint8_t> band(std::size_t(width_) * rowHeight_, 0);
    int lineWidth = 0;
    nuv::text::TextBitmap bitmap = ShrinkToWidth(RenderBrandLine(font, text, rowHeight_), width_);
    if (bitmap.width > 0 && bitmap.height > 0)
    {
        lineWidth = std::min(bitmap.width, width_);
        // A bitmap taller than the band keeps only its top rows.
        const int rowsToCopy = std::min(rowHeight_, bitmap.height);
        for (int y = 0; y < rowsToCopy; ++y)
            std::memcpy(&band[std::size_t(y) * width_],
                        &bitmap.bytes[std::size_t(y) * bitmap.width], std::size_t(lineWidth));
    }

    {
        ScopedUpload upload(texture_);
        // The full band is uploaded, not only the line's width, so the cleared part reaches the
        // texture as well.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row * rowHeight_, width_, rowHeight_, GL_RED,
                        GL_UNSIGNED_BYTE, band.data());
    }
    ++uploads_;
    keys_[std::size_t(row)] = std::move(key);
    widths_[std::size_t(row)] = float(lineWidth);
    return float(lineWidth);
}

void LineAtlas::Release()
{
    if (texture_ && ffglex::GLDeletesAllowed()) glDeleteTextures(1, &texture_);
    // Runs even when nothing was deleted, so the recorded GL state never names a deleted texture.
    ffglex::ForgetKnownState(); // a deleted object bound anywhere is unbound
    texture_ = 0;
    keys_.clear();
    widths_.clear();
}

nuv::text::TextBitmap RenderBrandLine(const nuv::text::FontEntry& font, std::string_view text,
                                      int rowHeight)
{
    nuv::text::TextBitmap bitmap;
    if (text.empty()) return bitmap;
    if (font.IsPixelFont()) return nuv::text::RenderPixelText(text, rowHeight);
    // At 82 % of a 64-texel band the TrueType size is int(52.48) = 52.
    if (!nuv::text::RenderTrueTypeText(font, text, int(rowHeight * 0.82), bitmap))
        return nuv::text::TextBitmap{};
    return bitmap;
}

nuv::text::TextBitmap ShrinkToWidth(const nuv::text::TextBitmap& in, int width)
{
    // Bitmaps that need no shrinking are returned as they are, along with a non-positive width or
    // an empty bitmap.
    if (in.width <= width || width <= 0 || in.height <= 0) return in;
    // For example, a 4096 x 64 bitmap shrunk to 2048 gives x = 0.5 and shrunk = 32 rows starting
    // at top = 16. Each output texel then averages a 2 x 2 source block.
    const double x = double(width) / double(in.width);
    const int shrunk = std::max(1, int(in.height * x));
    nuv::text::TextBitmap out;
    out.width = width;
    out.height = in.height;
    out.bytes.assign(std::size_t(out.width) * out.height, 0);
    const int top = (in.height - shrunk) / 2;
    // Source spans per output column, worked out once for all rows.
    std::vector<int> c0(static_cast<std::size_t>(width)), c1(static_cast<std::size_t>(width));
    for (int c = 0; c < width; ++c)
    {
        c0[c] = std::min(int(c / x), in.width);
        // Each column takes at least one source column, and both ends are clamped to the bitmap's
        // width.
        c1[c] = std::min(std::max(int((c + 1) / x), int(c / x) + 1), in.width);
    }
    for (int r = 0; r < shrunk; ++r)
    {
        const int r0 = std::min(int(r / x), in.height);
        // Rows follow the same rule, so the line keeps its aspect while the band's height is
        // unchanged.
        const int r1 = std::min(std::max(int((r + 1) / x), int(r / x) + 1), in.height);
        for (int c = 0; c < width; ++c)
        {
            unsigned sum = 0, count = 0;
            for (int sy = r0; sy < r1; ++sy)
                for (int sx = c0[c]; sx < c1[c]; ++sx)
                {
                    sum += in.bytes[std::size_t(sy) * in.width + sx];
                    ++count;
                }
            // An empty span, which can only happen after clamping, writes 0 instead of dividing by
            // zero.
            out.bytes[std::size_t(r + top) * width + c] = std::uint8_t(count ? sum / count : 0);
        }
    }
    return out;
}

} // namespace nuv::brand
