#pragma once
// The vertex stage shared by every full-screen engine pass (all but the
// pre-pass and memory programs, which use the effect's own vertex stage).
// It reads the plug-in base's screen quad (position at location 0, texture
// coordinate at location 1) and hands `uv` (0..1 over the target) to the
// fragment stage untouched.

namespace nuvfx
{

extern const char* const kPassVS;

} // namespace nuvfx
