#pragma once

namespace nuvfx
{

extern const char* const kInertiaFS;

} // namespace nuvfx
