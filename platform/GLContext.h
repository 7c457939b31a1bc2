#pragma once
// The handle of the OpenGL context current on the calling thread.
//
// A handle alone does not identify a context for long: a host that destroys
// one may get the same handle for the next. gl/ContextRecord pairs it with a
// marker object of its own; nothing else keys GL objects by it. Call on the
// host's render thread. Returns null when no context is current. The handle
// is opaque; never dereference it.

namespace platform
{

void* CurrentGLContext();

// True when the current context was made through EGL (as opposed to GLX, WGL
// or CGL). The GL loader needs this to tell a harmless GLX-only complaint from
// a real failure.
bool CurrentContextIsEGL();

} // namespace platform
