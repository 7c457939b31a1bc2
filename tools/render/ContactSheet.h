#pragma once
// A contact sheet: a few frames of a render side by side on one picture, over
// a grey checkerboard so transparent parts show as such.

#include "tools/render/Image.h"

#include <vector>

namespace ffglrender
{

// Which of count frames to keep for a sheet of n: spread evenly, first and
// last included.
std::vector<long> SheetFrameIndices(long count, int n);

// Scales a straight-alpha frame down to a thumbnail thumbWidth wide.
Image MakeThumbnail(const Image& straight, int thumbWidth);

// Lays thumbnails out in rows of columns with a gap; the result is opaque.
Image MakeContactSheet(const std::vector<Image>& thumbnails, int columns, int gap = 6);

} // namespace ffglrender
