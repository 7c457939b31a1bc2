#pragma once

namespace nuvfx
{

extern const char* const kRevealFS;

} // namespace nuvfx
