#pragma once

namespace nuvfx
{

extern const char* const kPhysicsFS;

} // namespace nuvfx
