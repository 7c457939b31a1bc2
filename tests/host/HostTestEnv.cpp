/*
 * Helpers for the host tests: one loads a module and reports why it failed, the other builds a
 * byte pattern whose neighbouring pixels differ.
 */
#include "HostTestEnv.h"

namespace hosttest
{

std::unique_ptr<standin::Module> LoadModule(const char* path)
{
    std::string error;
    auto module = standin::Module::Load(path, &error);
    // ADD_FAILURE does not stop the test, so callers still check the null result with ASSERT_TRUE.
    if (!module) ADD_FAILURE() << error;
    return module;
}

std::vector<std::uint8_t> TestPattern(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
        {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
            // Each channel wraps modulo 256; for example, x = 40, y = 0 gives 280, which stores
            // 24.
            p[0] = std::uint8_t(x * 7 + y * 13);
            p[1] = std::uint8_t(x * 31 + y);
            p[2] = std::uint8_t(y * 29 + x * 3);
            p[3] = std::uint8_t(255 - x - y);
        }
    return pixels;
}

} // namespace hosttest
