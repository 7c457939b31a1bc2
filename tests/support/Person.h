#pragma once
// The whole-frame tests' picture and their first check on any output.
//
// The person: a round head over a body on transparent black, premultiplied,
// its colour a gradient across the picture so that moved or magnified pieces
// differ from what lies below. Bottom row first, like every picture here.

#include "tests/support/Pictures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace probe
{

// `shift` moves the person right by that part of the width; `coverage`
// scales its alpha (and so, premultiplied, its colour).
Image PersonImage(int width, int height, float shift = 0.0f, float coverage = 1.0f);
std::vector<std::uint8_t> PersonRGBA8(std::uint32_t width, std::uint32_t height, float shift = 0.0f,
                                      float coverage = 1.0f);

// Pixels that are not valid premultiplied colour: a channel not finite or
// outside 0..1, or red, green or blue above alpha, each by more than
// `tolerance`. `first`, when given, describes the first such pixel.
int InvalidPremultiplied(const std::vector<Vec4>& pixels, float tolerance = 0.0f,
                         std::string* first = nullptr);
int InvalidPremultiplied(const Image& image, float tolerance = 0.0f, std::string* first = nullptr);
// The same for RGBA8 bytes, exactly.
int InvalidPremultiplied(const std::vector<std::uint8_t>& rgba8);

} // namespace probe
