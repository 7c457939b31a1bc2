// Feeds arbitrary bytes to the logo decoder as a whole logo file and checks
// the picture it answers: either nothing, or a picture of at most 2048 texels
// a side whose colour never exceeds its alpha.

#include "brand/LogoPicture.h"

#include <cstdint>
#include <cstdlib>

// A few bytes of BMP or TGA can declare a picture of 64 million pixels that
// then decodes (as zeros past the end) and is reduced: correct, but a second
// or more under the sanitizers. The module's limit is tested by the unit
// tests; here pictures stay small so that a minute covers many inputs.
constexpr std::uint64_t kFuzzMaxPixels = 1u << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nuv::brand::LogoPicture picture;
    if (!nuv::brand::DecodeLogo(data, size, picture, kFuzzMaxPixels))
    {
        if (picture.width != 0 || picture.height != 0 || !picture.rgba.empty()) std::abort();
        return 0;
    }
    const int side = nuv::brand::kMaxLogoSide;
    if (picture.width < 1 || picture.width > side || picture.height < 1 || picture.height > side)
        std::abort();
    if (picture.rgba.size() != std::size_t(picture.width) * picture.height * 4) std::abort();
    if (!(picture.aspect > 0.0f)) std::abort();
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
        if (picture.rgba[i] > picture.rgba[i + 3] || picture.rgba[i + 1] > picture.rgba[i + 3] ||
            picture.rgba[i + 2] > picture.rgba[i + 3])
            std::abort();
    return 0;
}
