#pragma once

namespace nuvfx
{

extern const char* const kMaskSmoothFS;

} // namespace nuvfx
