#pragma once

namespace nuvfx
{

extern const char* const kBlitFS;

} // namespace nuvfx
