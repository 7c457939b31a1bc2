#pragma once
// The handle of the OpenGL context current on the calling thread.
//
// Used as a key by everything that shares GL objects between instances (the
// program cache, the output pool, the logo cache): objects made in one context
// are never handed to another. Call on the host's render thread. Returns null
// when no context is current. The handle is opaque; never dereference it.

namespace platform
{

void* CurrentGLContext();

// True when the current context was made through EGL (as opposed to GLX, WGL
// or CGL). The GL loader needs this to tell a harmless GLX-only complaint from
// a real failure.
bool CurrentContextIsEGL();

} // namespace platform
