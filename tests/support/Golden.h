#pragma once
// Comparing a frame with one stored from an earlier build. The stored
// pictures are raw RGBA8 bytes; NUV_GOLDEN_UPDATE=1 (any value but empty
// or 0) asks the tests to store what they draw instead of comparing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace probe
{

bool GoldenUpdating();

// Pixels of got with a channel more than 2/255 from want's, and the largest
// difference seen; pictures of different sizes compare over the shorter.
struct GoldenDifference
{
    std::size_t off = 0;
    int worst = 0;
};
GoldenDifference CompareRGBA8(const std::vector<std::uint8_t>& got,
                              const std::vector<std::uint8_t>& want);

} // namespace probe
