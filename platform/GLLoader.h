#pragma once
// Loads the OpenGL entry points beyond 1.1 (GLEW) for the context current on
// the calling thread. The dispatcher calls it once per process, at the first
// GL instantiation.
//
// Debian's GLEW is built for GLX: under an EGL context glewInit() answers
// GLEW_ERROR_NO_GLX_DISPLAY after it has already loaded every core entry
// point. That one answer is accepted when, and only when, an EGL context is
// current; anything else is a failure.

namespace platform
{

bool LoadGLEntryPoints();

} // namespace platform
