#pragma once

namespace nuvfx
{

extern const char* const kStabiliseFS;

} // namespace nuvfx
