#pragma once

namespace nuvfx
{

extern const char* const kMaskFS;

} // namespace nuvfx
