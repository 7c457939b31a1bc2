/*
 * Reads the golden-update switch from the environment and measures how far an RGBA8 frame strays
 * from a stored one.
 */
#include "tests/support/Golden.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace probe
{

bool GoldenUpdating()
{
    const char* v = std::getenv("NUV_GOLDEN_UPDATE");
    // Unset, empty and exactly "0" mean off; any other text, even "false", turns updating on.
    return v && *v && std::string(v) != "0";
}

GoldenDifference CompareRGBA8(const std::vector<std::uint8_t>& got,
                              const std::vector<std::uint8_t>& want)
{
    GoldenDifference d;
    // Stops at the end of the shorter buffer; a trailing group of fewer than four bytes is
    // ignored.
    for (std::size_t p = 0; p + 3 < got.size() && p + 3 < want.size(); p += 4)
    {
        int m = 0;
        for (std::size_t c = 0; c < 4; ++c)
            m = std::max(m, std::abs(int(got[p + c]) - int(want[p + c])));
        d.worst = std::max(d.worst, m);
        // A pixel counts as off when its largest channel gap exceeds 2; for example,
        // (10,10,10,255) against (10,13,10,255) has a gap of 3 and adds one.
        if (m > 2) ++d.off;
    }
    return d;
}

} // namespace probe
