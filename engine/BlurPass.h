#pragma once

namespace nuvfx
{

extern const char* const kBlurFS;

} // namespace nuvfx
