#pragma once

namespace nuvfx
{

extern const char* const kCopyFS;

} // namespace nuvfx
