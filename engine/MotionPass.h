#pragma once

namespace nuvfx
{

extern const char* const kMotionFS;

} // namespace nuvfx
